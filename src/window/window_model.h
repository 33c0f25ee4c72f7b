#pragma once
// What the window decides, for every view of it: the order of activation, the stored settings
// going onto the window and back, what a line does to the raw data and the capture, the ticks
// of its timers, its check boxes and buttons, the hint line's precedence, and the order of
// closing. A view draws what the model tells it (WindowView) and hands its controls' events
// over by intent. Std only.
#include "config/settings_persistence.h"
#include "config/settings_storage.h"
#include "core/clock.h"
#include "core/gps_state.h"
#include "link/port_sink.h"
#include "pipeline/receiver_hint.h"
#include "pipeline/staleness.h"
#include "position/position_log.h"
#include "serial/com_port_map.h"
#include "serial/line_assembly.h"
#include "serial/port_control.h"
#include "serial/port_selection.h"
#include "station/station_config.h"
#include "window/raw_capture.h"
#include "window/window_view.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tolvanic {

class SettingsStore;

struct WindowSetup {
    std::vector<std::string> parameters; // the command line after the program
    SettingsStorage *storage = nullptr;  // where the settings are kept; the view's, outlives the model
    ComPortMap portMap;
    std::string caption;
    std::string versionText;
    char decimalSeparator = '.';
    char timeSeparator = ':';
    // How long the receiver hint waits for its evidence; tests shorten it.
    std::int64_t hintHoldMs = ReceiverHint::kDefaultHoldMs;
};

class WindowModel final : public link::PortSink {
public:
    WindowModel(WindowSetup setup, WindowView &view, PortControl &port, const Clock &clock);
    ~WindowModel() override;
    WindowModel(const WindowModel &) = delete;
    WindowModel &operator=(const WindowModel &) = delete;

    // The window is made: options, caption, empty lists, the serial link set up.
    void create();
    // The window is shown the first time: the stored settings onto it, the files opened.
    void activate();
    // Saves what the window shows and closes the capture; the model is inert afterwards.
    void close();

    // The user's acts, as a view reports them. A box reported in the state the model already
    // has is the echo of setBox and does nothing.
    void boxToggled(WindowBox box, bool ticked);
    void portPicked(int index);
    void baudPicked(int index);
    // A text typed into a list (8-bit, as the lists show it).
    void portTyped(const std::string &text);
    void baudTyped(const std::string &text);
    void rescan();
    void forgetGrid();
    void openLog();
    void clearRawData() { m_capture.clearView(); }

    // The view's timers.
    void secondTick();   // the capture's seconds and the stale values' count
    void activityTick(); // the port list's colour
    void deviceWatchTick(); // a stat of each COM port's device: the list follows a plug or unplug

    // The source's events. `stillCurrent` says whether the bytes still belong to the opening
    // that read them (a handler may close or reopen the port).
    void bytesReceived(std::string_view bytes, std::function<bool()> stillCurrent);
    // A read from the port link: its stamp for the clock check, then its bytes.
    void portBytes(const std::optional<PortRead> &stamp, std::string_view bytes,
                   const std::function<bool()> &stillCurrent) override;
    void sourceLost();
    void lossReported(const std::string &message);
    void sourceBack();
    // After a loss, another device at the lost one's port (its name), or none any more (empty):
    // the hint line says so while the port stays shut.
    void otherDeviceAtPort(const std::string &device);
    void noticeReported(const std::string &message);
    // gpsd's address became known or moved: the list is built again.
    void gpsdAddressChanged();
    // gpsd's answer to the question whether it has a receiver changed: the list offers it or not.
    void gpsdAnswered();

    // The station programs' settings: handed to the view's links when loaded, stored when the
    // dialog is confirmed.
    std::function<void(const StationConfig &)> onStationSettings;
    void saveStationSettings(const StationConfig &config);
    // After every received line, whether or not it decoded.
    std::function<void(const GpsState &)> onLineHandled;
    // Every received line as the decoder gets it, before it is decoded: for the sentence share.
    // gpsd's own reports never come here, only the receiver's lines it relays.
    std::function<void(const std::string &)> onSentence;

    bool boxTicked(WindowBox box) const { return m_boxes[static_cast<std::size_t>(box)]; }
    GpsState &state() { return m_state; }
    LineAssembly &lines() { return m_lines; }
    RawCapture &capture() { return m_capture; }
    ReceiverHint &hint() { return m_hint; }
    // What the time, date and locator on show are worth now.
    StaleKind staleKind() const;
    PortSelection *ports() { return m_ports.get(); }
    const std::string &appDir() const { return m_appDir; }
    const ComPortMap &portMap() const { return m_setup.portMap; }
    // Runs `step`; an error that escapes it goes to the view's error box.
    template <class Step>
    bool guard(Step &&step)
    {
        try {
            std::forward<Step>(step)();
            return true;
        } catch (const std::exception &e) {
            m_view.showError(e.what());
        } catch (...) {
            m_view.showError("Unknown error");
        }
        return false;
    }

private:
    void setBox(WindowBox box, bool ticked);
    void boxChanged(WindowBox box, bool ticked);
    void applyStoredSettings(const StoredSettings &stored);
    SavedWindowState savedState() const;
    void showLists();
    void showHint();
    // Greys or colours the values as they are now, and the hint line with them.
    void showStale();
    std::string hintLine() const;
    std::string shownPortName() const; // as the hint line names it, in UTF-8
    void followOpening();
    void receiverReset();
    void afterLine(std::exception_ptr error);
    void bytesArrived();
    void typed(DropDownModel &list, const std::string &text);
    std::int64_t nowMs() const { return m_clock.steadyMilliseconds(); }

    WindowSetup m_setup;
    WindowView &m_view;
    PortControl &m_port;
    const Clock &m_clock;
    GpsState m_state;
    LineAssembly m_lines;
    RawCapture m_capture;
    ReceiverHint m_hint;
    Staleness m_staleness;
    bool m_staleShown = false;
    std::unique_ptr<PortSelection> m_ports;
    std::unique_ptr<SettingsStore> m_settings;        // [Belwyn]
    std::unique_ptr<SettingsStore> m_stationSettings; // [Station]
    std::unique_ptr<PositionLogFile> m_log;
    std::vector<bool> m_devicesPresent;
    std::array<bool, 4> m_boxes{}; // as the form draws them: none ticked
    std::string m_appDir;
    std::string m_hintShown;
    bool m_openSeen = false; // the port was open (and not gpsd) when the hint line was last shown
    std::string m_lossMessage;   // the box of the loss under way, closed when the source is back
    std::string m_noticeMessage; // the box that says gpsd has no receiver, closed when one is heard
    std::string m_otherDevice;   // standing at the lost device's port, left shut
    bool m_closed = false;
};

} // namespace tolvanic
