#pragma once
// What a view of the window does when the window model asks: it draws and places, and decides
// nothing. The Qt window implements it; a Win32 window is the second.
#include "core/display_fields.h"
#include "serial/port_selection.h"

#include <string>

namespace tolvanic {

// The window's check boxes by what they switch.
enum class WindowBox { ShowData, SavePosn, StartupCapture, AnyGnss };

struct WindowPlace {
    int left = 0;
    int top = 0;
    int width = 0;
};

class WindowView {
public:
    virtual ~WindowView() = default;

    // A text in the core's 8-bit (Latin-1) form.
    virtual void showField(Field field, const std::string &text) = 0;
    // Entries, selection, text, activity colour and whether the baud list may be used.
    virtual void showLists(const DropDownModel &ports, const DropDownModel &bauds) = 0;
    // Only reflects the model's state: a view reports the user's own clicks back as events.
    virtual void setBox(WindowBox box, bool ticked) = 0;
    // Time, date and locator drawn grey (stale) or in their own colours; their texts stay.
    virtual void showStale(bool stale) = 0;
    // The hint line; empty hides it. UTF-8.
    virtual void showHint(const std::string &text) = 0;
    // An error box for `message` (bytes as the system gave them), following ErrorRules; and
    // the box of a problem that is over, closed.
    virtual void showError(const std::string &message) = 0;
    virtual void dismissError(const std::string &message) = 0;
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
};

} // namespace tolvanic
