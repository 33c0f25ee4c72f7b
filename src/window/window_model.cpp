#include "window/window_model.h"

#include "config/settings_store.h"
#include "config/station_settings.h"
#include "core/cmd_options.h"
#include "pipeline/handle_sentence.h"
#include "platform/paths.h"
#include "serial/port_texts.h"
#include "window/height_limits.h"
#include "window/version_file.h"
#include "window/view_text.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

namespace tolvanic {

namespace {

// A list as the view shows it: its texts in UTF-8.
DropDownModel shownList(const DropDownModel &list)
{
    DropDownModel shown = list;
    for (std::string &entry : shown.entries)
        entry = latin1ToUtf8(entry);
    shown.text = latin1ToUtf8(list.text);
    return shown;
}

std::string joined(const std::vector<std::string> &lines, std::string_view between)
{
    std::string out;
    for (const std::string &line : lines)
        out += (out.empty() ? "" : std::string(between)) + line;
    return out;
}

std::string currentFolder()
{
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::current_path(ec);
    return ec ? std::string() : here.string() + '/';
}

} // namespace

WindowModel::WindowModel(WindowSetup setup, WindowView &view, PortControl &port, const Clock &clock)
    : m_setup(std::move(setup)), m_view(view), m_port(port), m_clock(clock), m_state(CoreOptions{}, clock),
      m_hint(m_setup.hintHoldMs)
{
    m_ports = std::make_unique<PortSelection>(port, m_lines, m_state.display,
                                              [this](int n) { return PortPresent(m_setup.portMap, n); });
    m_state.display.setChangeHandler([this](Field f, const std::string &t) { m_view.showField(f, latin1ToUtf8(t)); });
    m_capture.setViewHandler([this](RawCapture::ViewChange c, const std::string &line) {
        if (c == RawCapture::ViewChange::Cleared)
            m_view.clearRawData();
        else
            m_view.appendRawData(latin1ToUtf8(line));
    });
    m_ports->onModelChanged = [this] {
        showLists();
        showHint();
    };
    m_ports->onReceiverReset = [this] { receiverReset(); };
    m_lines.setRawSentenceHandler([this](const std::string &s) {
        if (onSentence)
            onSentence(s);
        m_capture.recordSentence(s, boxTicked(WindowBox::ShowData), boxTicked(WindowBox::StartupCapture));
    });
    m_lines.setCrOnlyHandler([this] {
        m_hint.crOnlyLineEnds();
        showHint();
    });
    m_lines.setDecodeHandler([this](const std::string &s) {
        m_hint.lineArrived(s, m_state.options.anyGnss, nowMs());
        showHint();
        m_staleness.lineArrived(nowMs());
        LineResult failure = handleSentence(m_state, s);
        showStale();
        if (failure)
            throw TolvanicError(failure->message);
    });
    m_devicesPresent = presentDevices(m_setup.portMap);
}

WindowModel::~WindowModel()
{
    forgetPort();
}

// No read, loss or retry of the port may reach a model that is closed or gone; the view may
// let the port go once the model is closed.
void WindowModel::forgetPort()
{
    if (!m_followed)
        return;
    m_followed->setSink(nullptr);
    m_followed->setReports({});
    m_followed->setReopen({});
    m_followed = nullptr;
}

void WindowModel::followPort(link::PortLink &port, std::function<void(bool lit)> showLight)
{
    m_followed = &port;
    port.setSink(this);
    link::PortLink::Reports reports;
    reports.sourceLost = [this] { sourceLost(); };
    reports.lossReported = [this](const std::string &message) { lossReported(message); };
    reports.sourceBack = [this](const std::string &) { sourceBack(); };
    reports.otherDevice = [this](const std::string &device) { otherDeviceAtPort(device); };
    reports.notice = [this](const std::string &message) { noticeReported(message); };
    reports.receiveLight = std::move(showLight);
    port.setReports(std::move(reports));
    port.setReopen([this] { reopenPort(); });
}

void WindowModel::create()
{
    if (m_setup.storage) {
        m_settings = std::make_unique<SettingsStore>(*m_setup.storage);
        m_stationSettings = std::make_unique<SettingsStore>(*m_setup.storage, kStationSection);
    }
    m_state.options = CoreOptions::make(BuildCmdOptions(m_setup.parameters), separatorFor(m_setup.decimalSeparator, '.'),
                                        separatorFor(m_setup.timeSeparator, ':'));
    setBox(WindowBox::AnyGnss, m_state.options.anyGnss);
    m_view.setCaption(m_setup.caption);
    m_ports->portList.clear();
    m_ports->baudList.clear();
    showLists();
    m_ports->setUpSerialLink();
    setBox(WindowBox::ShowData, true);
    m_view.clearRawData();
}

// Each step reports its own error and the later steps still run: a version file that cannot be
// written must not keep the stored settings from loading, or closing would save the defaults
// over them.
void WindowModel::activate()
{
    const auto unreadable = [this](const SettingsError &e) { reportError(e.what()); };
    const std::array<std::function<void()>, 16> steps = {
        [this] { m_lines.clearDataSeen(); },
        [this] { m_state.avg = AveragingAccumulators{}; },
        [this] { m_view.placeWindow({150, 150, kWindowWidth}); },
        [this] { setBox(WindowBox::ShowData, false); },
        [this] { m_state.LastGrid.clear(); },
        [this] { setBox(WindowBox::SavePosn, false); },
        [this] { setBox(WindowBox::StartupCapture, false); },
        [this] {
            m_appDir = currentFolder();
            m_log = std::make_unique<PositionLogFile>(m_appDir);
            m_state.log = m_log.get();
        },
        [this] {
            m_limitsSet = true;
            m_view.setHeightLimits(kCollapsedHeight, kExpandedHeight);
        },
        [this] { WriteVersionFile(m_appDir, m_setup.versionText); },
        [this] { m_ports->storedPort = 0; },
        [this, &unreadable] {
            if (m_settings && !m_state.options.noSettings())
                applyStoredSettings(LoadSettings(*m_settings, unreadable));
        },
        [this, &unreadable] {
            if (m_stationSettings && !m_state.options.noSettings())
                applyStation(LoadStationSettings(*m_stationSettings, unreadable));
        },
        [this] { m_ports->validateStoredPort(); },
        [this] { m_view.showDataArea(boxTicked(WindowBox::ShowData)); },
        [this] { m_capture.openFile(m_appDir); },
    };
    for (const auto &step : steps)
        guard(step);
}

// The loaded settings onto the window, in the order they were stored. Setting a box runs its
// handler only when its state changes; setting a list's text runs nothing.
void WindowModel::applyStoredSettings(const StoredSettings &v)
{
    m_view.placeWindow({v.left, v.top, v.width});
    m_ports->portList.text = utf8ToLatin1(v.portText);
    showLists();
    setBox(WindowBox::ShowData, v.showData);
    m_ports->storedPort = v.storedPort;
    m_ports->storedPortText = utf8ToLatin1(v.portText);
    m_ports->baudList.text = utf8ToLatin1(v.baudText);
    showLists();
    m_state.LastGrid = v.lastGrid;
    setBox(WindowBox::SavePosn, v.savePosn);
    setBox(WindowBox::StartupCapture, v.logStart);
    if (boxTicked(WindowBox::StartupCapture)) {
        // The last start's capture goes at once: this start's is written from the first line.
        std::error_code ec;
        const std::filesystem::path old = std::filesystem::current_path(ec) / kCaptureFileName;
        if (!ec && !std::filesystem::is_directory(std::filesystem::symlink_status(old, ec)))
            std::filesystem::remove(old, ec);
    }
    // /GN ticks the box whatever was stored.
    setBox(WindowBox::AnyGnss, v.anyGnss || m_state.options.has("/GN"));
    m_view.keepOnScreen();
}

SavedWindowState WindowModel::savedState() const
{
    const WindowPlace place = m_view.windowPlace();
    SavedWindowState s;
    s.left = place.left;
    s.top = place.top;
    s.width = place.width;
    s.portText = m_view.portListText();
    s.comNumber = m_port.comNumber();
    s.showData = boxTicked(WindowBox::ShowData);
    s.baudText = m_view.baudListText();
    s.savePosn = boxTicked(WindowBox::SavePosn);
    s.lastGrid = m_state.LastGrid;
    s.anyGnss = boxTicked(WindowBox::AnyGnss);
    return s;
}

void WindowModel::close(CloseCause cause)
{
    if (cause == CloseCause::System)
        m_userAtClose = false;
    if (m_closed)
        return;
    m_closed = true;
    m_view.stopTimers();
    guard([this] { m_capture.closeFile(); });
    if (m_settings)
        guard([this] { SaveSettings(*m_settings, savedState()); });
    m_settings.reset();
    m_stationSettings.reset();
    if (m_port.isOpen())
        guard([this] { m_port.setOpen(false); });
    forgetPort();
    m_view.endWindow();
}

// While the window closes the program ends right after, so a box that does not block would go
// unseen: the message goes to standard error, where a session's log keeps it, and waits in a box
// for the user who asked to close. When the system asked, no one may be there to answer, and a
// box that waits would keep the program from ending.
void WindowModel::reportError(const std::string &message)
{
    const std::string text = messageToUtf8(message);
    if (!m_closed) {
        m_view.showError(text);
        return;
    }
    std::fprintf(stderr, "tolvanic: %s\n", text.c_str());
    std::fflush(stderr);
    if (m_userAtClose)
        m_view.showErrorAndWait(text);
}

void WindowModel::setBox(WindowBox box, bool ticked)
{
    if (boxTicked(box) == ticked)
        return;
    m_boxes[static_cast<std::size_t>(box)] = ticked;
    m_view.setBox(box, ticked);
    boxChanged(box, ticked);
}

void WindowModel::boxToggled(WindowBox box, bool ticked)
{
    if (m_closed)
        return;
    setBox(box, ticked);
}

void WindowModel::boxChanged(WindowBox box, bool ticked)
{
    switch (box) {
    case WindowBox::ShowData:
        guard([this, ticked] { m_view.showDataArea(ticked); });
        showStationLine();
        break;
    case WindowBox::SavePosn:
        break; // only stored with the settings
    case WindowBox::StartupCapture:
        // Ticking is remembered; unticking is not.
        guard([this, ticked] {
            if (m_settings)
                rememberCaptureTicked(ticked, *m_settings);
        });
        break;
    case WindowBox::AnyGnss:
        // From the next line on; what is shown stays.
        m_state.options.anyGnss = ticked;
        m_hint.anyGnssChanged();
        showHint();
        showStale();
        break;
    }
}

void WindowModel::portPicked(int index)
{
    if (m_closed)
        return;
    m_ports->portList.select(index);
    guard([this] { m_ports->portChosen(); });
}

void WindowModel::baudPicked(int index)
{
    if (m_closed)
        return;
    m_ports->baudList.select(index);
    guard([this] { m_ports->baudChosen(); });
}

void WindowModel::typed(DropDownModel &list, const std::string &text)
{
    list.text = text;
    const auto it = std::find(list.entries.begin(), list.entries.end(), list.text);
    list.selectedIndex = it == list.entries.end() ? -1 : static_cast<int>(it - list.entries.begin());
}

void WindowModel::portTyped(const std::string &text)
{
    if (m_closed)
        return;
    typed(m_ports->portList, utf8ToLatin1(text));
    guard([this] { m_ports->portChosen(); });
}

void WindowModel::baudTyped(const std::string &text)
{
    if (m_closed)
        return;
    typed(m_ports->baudList, utf8ToLatin1(text));
    guard([this] { m_ports->baudChosen(); });
}

void WindowModel::rescan()
{
    if (!m_closed)
        guard([this] { m_ports->rescan(); });
}

void WindowModel::forgetGrid()
{
    guard([this] {
        if (!m_settings)
            return;
        StoredGridSetting grid(*m_settings);
        forgetLastGrid(m_state, grid);
    });
}

void WindowModel::openLog()
{
    if (m_appDir.empty())
        return;
    const std::string path = pathInFolder(m_appDir, kPositionLogName);
    std::error_code ec;
    if (std::filesystem::exists(path, ec))
        m_view.openWithViewer(path);
}

void WindowModel::timerFired(WindowTimer timer)
{
    switch (timer) {
    case WindowTimer::Seconds: secondTick(); break;
    case WindowTimer::Activity: activityTick(); break;
    case WindowTimer::DeviceWatch: deviceWatchTick(); break;
    }
}

void WindowModel::secondTick()
{
    if (m_closed)
        return;
    guard([this] {
        if (m_capture.secondTick(m_state.display))
            setBox(WindowBox::StartupCapture, false);
    });
    m_hint.tick(nowMs());
    showStale();
}

void WindowModel::activityTick()
{
    if (!m_closed)
        guard([this] { m_ports->activityTick(); });
}

void WindowModel::deviceWatchTick()
{
    if (m_closed)
        return;
    std::vector<bool> present = presentDevices(m_setup.portMap);
    if (present == m_devicesPresent)
        return;
    m_devicesPresent = std::move(present);
    guard([this] { m_ports->followDevices(); });
}

void WindowModel::gpsdAddressChanged()
{
    if (!m_closed)
        guard([this] { m_ports->followDevices(); });
}

void WindowModel::gpsdAnswered()
{
    if (!m_closed)
        guard([this] { m_ports->gpsdAnswered(); });
}

// Received bytes into the line assembly, each line's errors to the box; the hint hears of each
// run of bytes once it has gone in, before the line it ends goes out.
void WindowModel::bytesReceived(std::string_view bytes, std::function<bool()> stillCurrent)
{
    const LineDelivery delivery{[this](std::exception_ptr error) { afterLine(error); }, [this](std::string_view) { bytesArrived(); },
                                std::move(stillCurrent)};
    m_lines.appendBytes(bytes, delivery);
}

void WindowModel::portBytes(const std::optional<PortRead> &stamp, std::string_view bytes,
                            const std::function<bool()> &stillCurrent)
{
    if (stamp)
        readStamped(*stamp);
    bytesReceived(bytes, stillCurrent);
}

void WindowModel::bytesArrived()
{
    m_hint.bytesArrived(nowMs());
    showHint();
    // The receiver is heard again: a box that said it was missing would now mislead.
    if (!m_noticeMessage.empty())
        m_view.dismissError(std::exchange(m_noticeMessage, {}));
}

void WindowModel::afterLine(std::exception_ptr error)
{
    if (onLineHandled)
        guard([this] { onLineHandled(m_state); });
    if (error)
        guard([&error] { std::rethrow_exception(error); });
    // Reported after the decoder has had the sentence: a full disk must not stop reception.
    if (std::optional<FileError> e = m_capture.takeWriteError())
        reportError(e->what());
}

// The half line the source left behind must not be glued to the first line after it is back.
void WindowModel::sourceLost() { m_lines.discardPartialLine(); }

void WindowModel::lossReported(const std::string &message)
{
    m_lossMessage = messageToUtf8(message);
    reportError(message);
}

void WindowModel::sourceBack()
{
    m_view.dismissError(std::exchange(m_lossMessage, {}));
    // Reopened: a device that came back mute is as silent as a new one.
    m_openSeen = false;
    showHint();
}

void WindowModel::otherDeviceAtPort(const std::string &device)
{
    m_otherDevice = device;
    showHint();
}

void WindowModel::noticeReported(const std::string &message)
{
    m_noticeMessage = messageToUtf8(message);
    reportError(message);
}

void WindowModel::applyStation(const StationConfig &config)
{
    if (configureStation) {
        const std::string problem = configureStation(config);
        if (!problem.empty())
            reportError(problem);
    }
    showStationLine();
}

void WindowModel::stationDialogConfirmed(const StationConfig &config)
{
    if (m_closed)
        return;
    applyStation(config);
    guard([this, &config] {
        if (m_stationSettings)
            SaveStationSettings(*m_stationSettings, config);
    });
}

void WindowModel::stationStateChanged() { showStationLine(); }

// The line stands below the raw data, so it shows only with them, and only while a program is on.
void WindowModel::showStationLine()
{
    if (m_closed)
        return;
    StationLine line;
    if (stationStates)
        line.states = stationStates();
    line.tip = joined(line.states, "\n");
    line.buttonTip = line.states.empty() ? "Station programs: none" : line.tip;
    line.text = joined(line.states, "    ");
    line.shown = !line.states.empty() && boxTicked(WindowBox::ShowData);
    m_stationLine = std::move(line);
    m_view.showStationLine(m_stationLine);
}

void WindowModel::viewLaidOut()
{
    if (m_closed)
        return;
    if (m_hintRoom != 0)
        m_view.showHint(m_hintShown, m_hintRoom);
    if (m_limitsSet)
        m_view.setHeightLimits(kCollapsedHeight, kExpandedHeight);
    m_view.showDataArea(boxTicked(WindowBox::ShowData));
    m_view.showStationLine(m_stationLine);
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        const auto field = static_cast<Field>(i);
        m_view.showField(field, latin1ToUtf8(m_state.display.get(field)));
    }
}

void WindowModel::showLists()
{
    if (!m_closed)
        m_view.showLists(shownList(m_ports->portList), shownList(m_ports->baudList));
}

void WindowModel::receiverReset()
{
    m_state.combinedTalkerSeen = false;
    m_state.fixVoid = false;
    m_hint.portChanged();
    m_openSeen = false; // what opens next is another opening
    m_staleness.portChanged();
    showHint();
    showStale();
}

StaleKind WindowModel::staleKind() const
{
    return m_staleness.kind(m_state.options.anyGnss && m_state.fixVoid, nowMs());
}

// As the list shows it: the chosen entry, or the text typed into it.
std::string WindowModel::shownPortName() const
{
    const DropDownModel &ports = m_ports->portList;
    const bool chosen = ports.selectedIndex >= 0 && static_cast<std::size_t>(ports.selectedIndex) < ports.entries.size();
    return latin1ToUtf8(chosen ? ports.entries[static_cast<std::size_t>(ports.selectedIndex)] : ports.text);
}

// A port that will not open says why in the same line, as does a lost device's port where
// another device stands now; with none chosen, the line says what to do first; the receiver's
// hints need one open. A receiver gone silent outranks what it said before; a void fix is the
// least news, as the receiver still talks.
std::string WindowModel::hintLine() const
{
    const std::string &refusal = m_ports->openRefusal();
    if (!refusal.empty())
        return refusal;
    if (!m_otherDevice.empty())
        return otherDeviceHint(shownPortName(), m_otherDevice);
    const DropDownModel &ports = m_ports->portList;
    if (!m_port.isOpen() && ports.selectedIndex < 0 && ports.text.empty())
        return ports.entries.empty() ? "No serial ports found: plug the receiver in, then press ReScan"
                                     : "Choose the receiver's port under Com Port";
    const StaleKind stale = staleKind();
    const std::string portName = shownPortName();
    if (stale == StaleKind::NoData)
        return staleText(stale, portName, m_staleness.quietSeconds(nowMs()));
    std::string receiver = hintText(m_hint, m_port.baud(), portName, HintWording::Window);
    if (receiver.empty() && stale == StaleKind::NoFix)
        return staleText(stale, portName, 0);
    return receiver;
}

void WindowModel::showStale()
{
    if (m_closed)
        return;
    const bool stale = staleKind() != StaleKind::Fresh;
    if (stale != m_staleShown) {
        m_staleShown = stale;
        m_view.showStale(stale);
    }
    showHint();
}

// As the list shows it: the chosen entry, or the text typed into it.
// The port's openings, as the model sees them whenever the hint line may change: a port that
// sends nothing from its opening on is said to. gpsd says for itself when it has no receiver.
void WindowModel::followOpening()
{
    const bool open = m_port.isOpen() && shownPortName() != kGpsdEntry;
    if (open == m_openSeen)
        return;
    m_openSeen = open;
    if (open)
        m_hint.portOpened(nowMs());
    else
        m_hint.portClosed();
}

void WindowModel::showHint()
{
    if (m_closed)
        return;
    followOpening();
    std::string text = hintLine();
    if (text == m_hintShown)
        return;
    m_hintShown = std::move(text);
    m_hintRoom = m_hintShown.empty() ? 0 : kHintRoom;
    m_view.showHint(m_hintShown, m_hintRoom);
}

} // namespace tolvanic
