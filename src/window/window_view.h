#pragma once
// What a view of the window does when the window model asks: it draws and places, and decides
// nothing. The Qt window implements it; a Win32 window is the second. Every text that crosses
// here, either way, is UTF-8.
#include "core/display_fields.h"
#include "serial/port_selection.h"

#include <string>
#include <vector>

namespace tolvanic {

// The window's check boxes by what they switch.
enum class WindowBox { ShowData, SavePosn, StartupCapture, AnyGnss };

// The station programs' state line below the raw data, and the tool-tips that tell it whole.
// UTF-8.
struct StationLine {
    std::vector<std::string> states; // one line per program that is on, for the dialog too
    std::string buttonTip;           // of the station programs' button
    std::string text;                // the states side by side
    std::string tip;                 // the states one below the other
    bool shown = false;              // a program is on and the GPS data are shown

    bool operator==(const StationLine &) const = default;
};

struct WindowPlace {
    int left = 0;
    int top = 0;
    int width = 0;
};

class WindowView {
public:
    virtual ~WindowView() = default;

    virtual void showField(Field field, const std::string &text) = 0;
    // Entries, selection, text, activity colour and whether the baud list may be used.
    virtual void showLists(const DropDownModel &ports, const DropDownModel &bauds) = 0;
    // Only reflects the model's state: a view reports the user's own clicks back as events.
    virtual void setBox(WindowBox box, bool ticked) = 0;
    // Time, date and locator drawn grey (stale) or in their own colours; their texts stay.
    virtual void showStale(bool stale) = 0;
    // The hint line; empty hides it. The controls below it stand `room` pixels (at 96 dpi)
    // lower than the form places them.
    virtual void showHint(const std::string &text, int room) = 0;
    // An error box for `message` that does not block, following ErrorRules; and the box of a
    // problem that is over, closed.
    virtual void showError(const std::string &message) = 0;
    virtual void dismissError(const std::string &message) = 0;
    // An error box that returns when the user has answered it: while the window closes.
    virtual void showErrorAndWait(const std::string &message) = 0;
    virtual void showStationLine(const StationLine &line) = 0;
    virtual void clearRawData() = 0;
    virtual void appendRawData(const std::string &line) = 0;
    // The two display modes: with the raw data and the full fix, or the strip of time, date,
    // locator and the lists.
    virtual void showDataArea(bool expanded) = 0;
    virtual void setHeightLimits(int minimum, int maximum) = 0;
    // The frame's top-left corner on the screen and the window's width.
    virtual void placeWindow(const WindowPlace &place) = 0;
    virtual WindowPlace windowPlace() const = 0;
    // What the port and baud lists show now (UTF-8), which is what closing stores.
    virtual std::string portListText() const = 0;
    virtual std::string baudListText() const = 0;
    // Moves the window onto the screens it would otherwise miss.
    virtual void keepOnScreen() = 0;
    virtual void setCaption(const std::string &caption) = 0;
    virtual void openWithViewer(const std::string &path) = 0;
    // The window's closing, in the model's order: first its timers stop, last the window goes
    // (its dialogs with it) and the program's loop ends.
    virtual void stopTimers() = 0;
    virtual void endWindow() = 0;
};

} // namespace tolvanic
