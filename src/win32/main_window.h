#pragma once
// The one window as Win32 draws it, without a toolkit: built from the form table at the screen's
// dpi, it draws what the window model tells it (WindowView) and hands the controls' events and
// its timers' ticks to the model, which decides. The hidden application window beside it is
// what a second start finds and wakes.
#include "core/clock.h"
#include "link/port_link.h"
#include "link/station_links.h"
#include "link/win32/event_loop.h"
#include "link/win32/win32_links.h"
#include "win32/error_boxes.h"
#include "win32/registry_storage.h"
#include "window/form_scale.h"
#include "window/height_limits.h"
#include "window/window_model.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>

namespace tolvanic::win32 {

class FormControls;
class StationDialog;

class MainWindow final : private WindowView {
public:
    static constexpr const wchar_t *kWindowClass = L"TForm1";

    MainWindow(std::vector<std::string> parameters, EventLoop &loop);
    ~MainWindow() override;
    MainWindow(const MainWindow &) = delete;
    MainWindow &operator=(const MainWindow &) = delete;

    // Shows the window the first time and activates the model: the stored settings onto it.
    void show(int showCommand);

private:
    // WindowView
    void showField(Field field, const std::string &text) override;
    void showLists(const DropDownModel &ports, const DropDownModel &bauds) override;
    void setBox(WindowBox box, bool ticked) override;
    void showStale(bool stale) override;
    void showHint(const std::string &text, int room) override;
    void showError(const std::string &message) override;
    void dismissError(const std::string &message) override;
    void showErrorAndWait(const std::string &message) override;
    void showStationLine(const StationLine &line) override;
    void clearRawData() override;
    void appendRawData(const std::string &line) override;
    void showDataArea(bool expanded) override;
    void setHeightLimits(int minimum, int maximum) override;
    void placeWindow(const WindowPlace &place) override;
    WindowPlace windowPlace() const override;
    std::string portListText() const override;
    std::string baudListText() const override;
    void keepOnScreen() override;
    void setCaption(const std::string &caption) override;
    void openWithViewer(const std::string &path) override;
    void stopTimers() override;
    void endWindow() override;

    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK applicationProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);

    void createWindows();
    void createStationControls();
    void bindPort();
    void bindStation();
    // A link's state changed: the model words the station line (none yet while the links start).
    void stationStateChanged();
    void startTimers();

    void command(int id, int code, HWND control);
    void boxClicked(int id);
    void drawItem(const DRAWITEMSTRUCT &item);
    void drawLabel(const DRAWITEMSTRUCT &item, std::size_t row);
    void drawLight(const DRAWITEMSTRUCT &item);
    HBRUSH editColour(HDC dc, HWND edit);
    void limitSize(MINMAXINFO &info) const;
    void comeForward();

    void openStationDialog();

    // The control of a form row by its name; null when the form has none.
    HWND control(std::string_view name) const;
    RECT clientRect(HWND control) const;
    bool refreshList(HWND combo, const DropDownModel &model);
    void setClientHeight(int height);
    SIZE frameExtra() const;
    int px(int design) const { return m_form.scaled(design); }

    EventLoop &m_loop;
    link::win32::Win32Links m_links;
    link::StationLinks m_station;
    std::vector<std::string> m_parameters;
    ScaledForm m_form{mainForm(), kDesignDpi};
    HWND m_application = nullptr;
    HWND m_window = nullptr;
    std::unique_ptr<FormControls> m_ui;
    std::map<std::size_t, std::wstring> m_shownText; // a fitted label's cut text, by row
    HWND m_stationButton = nullptr;
    HWND m_stationState = nullptr;
    HFONT m_smallFont = nullptr;
    HBRUSH m_activeBrush = nullptr;
    std::map<HWND, bool> m_active; // a list's edit field drawn in the activity colour
    std::unique_ptr<ErrorBoxes> m_errors;
    StationDialog *m_stationDialog = nullptr;
    StationLine m_stationLine; // as the model last told it

    SystemClock m_clock;
    RegistryStorage m_storage;
    link::PortLink m_port;
    std::unique_ptr<WindowModel> m_model;
    std::vector<int> m_timers;
    HeightLimits m_limits;
    bool m_stale = false;
    bool m_lit = false;
    int m_hintRoom = 0; // design pixels the controls below the hint stand lower
    bool m_updatingLists = false;
    bool m_activated = false;
    bool m_closed = false;
};

} // namespace tolvanic::win32
