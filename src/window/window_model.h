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
#include "link/port_link.h"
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

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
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
    // The locale's separators as the system names them (UTF-8); the model decides what of them
    // the values can carry.
    std::string decimalSeparator = ".";
    std::string timeSeparator = ":";
    // How long the receiver hint waits for its evidence; tests shorten it.
    std::int64_t hintHoldMs = ReceiverHint::kDefaultHoldMs;
};

// The window's timers: what each ticks, and how often.
enum class WindowTimer { Seconds, Activity, DeviceWatch };

struct TimerPeriod {
    WindowTimer timer;
    int periodMs;
};

inline constexpr std::array<TimerPeriod, 3> kWindowTimers = {{
    {WindowTimer::Seconds, 1000},     // the capture's seconds and the stale values' count
    {WindowTimer::Activity, 2000},    // the port list's colour
    {WindowTimer::DeviceWatch, 2000}, // a stat of each COM port's device, no opening
}};

// Who asked the window to close: the user, who can answer a box, or the system (a stop signal,
// the end of the session), where no one may be there to.
enum class CloseCause { User, System };

// The controls below the hint line move down this far (pixels at 96 dpi) while it shows: its two
// lines less the gap above the data area.
inline constexpr int kHintRoom = 24;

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
    // The window closes, in this order: the timers stop, the capture is closed, what the window
    // shows is saved, the port is closed, the window ends. The model is inert afterwards. An
    // error from here on is written to standard error, and with the user there also waits in a
    // box for the user's answer, as the program ends right after; the system asking again
    // while the user's closing is under way lets no further box wait.
    void close(CloseCause cause = CloseCause::User);

    // The user's acts, as a view reports them. A box reported in the state the model already
    // has is the echo of setBox and does nothing.
    void boxToggled(WindowBox box, bool ticked);
    void portPicked(int index);
    void baudPicked(int index);
    // A text typed into a list.
    void portTyped(const std::string &text);
    void baudTyped(const std::string &text);
    void rescan();
    void forgetGrid();
    void openLog();
    void clearRawData() { m_capture.clearView(); }

    // The view's timers, as kWindowTimers schedules them.
    void timerFired(WindowTimer timer);
    void secondTick();   // the capture's seconds and the stale values' count
    void activityTick(); // the port list's colour
    void deviceWatchTick(); // a stat of each COM port's device: the list follows a plug or unplug

    // The source's events. `stillCurrent` says whether the bytes still belong to the opening
    // that read them (a handler may close or reopen the port).
    void bytesReceived(std::string_view bytes, std::function<bool()> stillCurrent);
    // A read from the port link: its stamp for the clock check, then its bytes.
    void portBytes(const std::optional<PortRead> &stamp, std::string_view bytes,
                   const std::function<bool()> &stillCurrent) override;
    // A read's stamp, for the moment the sentence's burst began to arrive.
    void readStamped(const PortRead &read) { m_state.burst.bytesRead(read); }
    // The retry after a loss opens the port again.
    void reopenPort() { m_ports->reopen(); }
    // The port link's reads come here, its losses and returns are handled here and the retry
    // opens the port the model's way; only the receive light is the view's to draw. Until the
    // model ends.
    void followPort(link::PortLink &port, std::function<void(bool lit)> showLight);
    // Whether gpsd has a receiver, as the probe last heard.
    void setGpsdAnswers(std::function<std::optional<bool>()> answers) { m_ports->gpsdAnswers = std::move(answers); }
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

    // The station programs' links, as the view keeps them: they take settings and say what keeps
    // them from working (empty: nothing), and tell how they are doing, a UTF-8 line per program
    // that is on. Settings go to them when loaded and when the dialog is confirmed.
    std::function<std::string(const StationConfig &)> configureStation;
    std::function<std::vector<std::string>()> stationStates;
    // The links' state changed: the state line follows.
    void stationStateChanged();
    // The dialog's OK with usable values: applied to the links, then stored.
    void stationDialogConfirmed(const StationConfig &config);
    // After every received line, whether or not it decoded.
    std::function<void(const GpsState &)> onLineHandled;
    // Every received line as the decoder gets it, before it is decoded: for the sentence share.
    // gpsd's own reports never come here, only the receiver's lines it relays.
    std::function<void(const std::string &)> onSentence;

    // The view has placed its controls anew (the window moved to a screen of another dpi):
    // everything that depends on their places is told again.
    void viewLaidOut();

    bool boxTicked(WindowBox box) const { return m_boxes[static_cast<std::size_t>(box)]; }
    // What the time, date and locator on show are worth now.
    StaleKind staleKind() const;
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
            reportError(e.what());
        } catch (...) {
            reportError("Unknown error");
        }
        return false;
    }
    // `message` (UTF-8, else the bytes are taken as Latin-1) to the user, by the rule of the
    // moment: a box that does not block, or while closing the closing's rule.
    void reportError(const std::string &message);

private:
    void forgetPort();
    friend struct WindowModelAccess; // the tests' way to the run's state
    void showStationLine();
    void applyStation(const StationConfig &config);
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
    int m_hintRoom = 0;          // as the view was last told
    bool m_limitsSet = false;    // the view has had the height limits
    StationLine m_stationLine;
    bool m_closed = false;
    link::PortLink *m_followed = nullptr; // let go when the model closes or ends
    bool m_userAtClose = true;
};

} // namespace tolvanic
