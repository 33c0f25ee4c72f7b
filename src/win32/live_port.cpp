/*
 * Reads one COM port on the caller's event loop until the stop event, and lists the ports present.
 * runLivePort checks the options, opens the port and hands it to LiveReception, which has the loop
 * watch the port's read event; service() then leads to the port's callbacks, and the bytes go into
 * the session's line assembly. A loss stops the watching and starts a retry timer that drives
 * ReopenOnLoss until the port is back. The port and the session must outlive the reception, since
 * its callbacks refer to both.
 */
#include "win32/live_port.h"

#include "cli/cli_options.h"
#include "cli/console_message.h"
#include "cli/console_session.h"
#include "cli/live_messages.h"
#include "core/errors.h"
#include "core/terminal_text.h"
#include "platform/stop_signals.h"
#include "serial/com_port_map.h"
#include "serial/device_identity.h"
#include "serial/port_texts.h"
#include "serial/reopen_on_loss.h"
#include "win32/com_port_control.h"
#include "link/win32/event_loop.h"

#include <optional>

namespace tolvanic::win32 {

namespace {

using cli::printMessage;

// The reading of one port on the loop: its read event watched while it is open, the retries
// after a loss ticked once a second while they last. Leaves the loop as it found it.
class LiveReception {
public:
    // ReopenOnLoss knows the port only through these functions: whether it is open, how often
    // opening was asked for, which device file it has, how to open it and how to identify the
    // device. The port's own callbacks capture `this`, so the object must stay where it was built.
    LiveReception(EventLoop &loop, ComPortControl &port, cli::ConsoleSession &session)
        : m_loop(loop), m_port(port), m_session(session),
          m_reopen({[&port] { return port.isOpen(); }, [&port] { return port.openRequests(); }, [](bool) {},
                    [&port] { return port.deviceFile(); }, [&port] { port.setOpen(true); },
                    [&port] { return readDeviceIdentity(port.deviceFile()); }})
    {
        m_port.onRead = [this](const PortRead &read) { m_session.burstTiming().bytesRead(read); };
        m_port.onBytes = [this](std::string_view bytes) { deliver(bytes); };
        m_port.onLost = [this](const std::string &message) { lost(message); };
        m_port.onReady = [this] { ready(); };
        m_reopen.onLost = [](const std::string &message) { printMessage(stderr, cli::deviceLossMessage(message, false)); };
        m_reopen.onBack = [this](const std::string &source) {
            printMessage(stderr, cli::deviceBackMessage(source));
            // The session is told of the reopening just as start() told it of the first opening.
            m_session.portOpened();
        };
        m_reopen.onOtherDevice = [&port](const std::string &device) {
            if (!device.empty())
                printMessage(stderr, cli::otherDeviceMessage("COM" + std::to_string(port.comNumber()), device));
        };
    }

    ~LiveReception()
    {
        // The loop and the port both outlive this object, so the watch, the timer and the
        // callbacks that capture `this` must all be gone before it is.
        unwatch();
        if (m_retryTimer)
            m_loop.cancel(*m_retryTimer);
        m_port.onRead = {};
        m_port.onBytes = {};
        m_port.onLost = {};
        m_port.onReady = {};
    }

    // After the port has been opened for the first time: the device to wait for after a loss.
    void start()
    {
        m_session.portOpened();
        // The port was opened before its callbacks were set, so the first opening does what
        // ready() does for later ones.
        watch();
        m_reopen.sourceReady();
    }

private:
    void watch()
    {
        m_watched = m_port.readEvent();
        m_loop.watch(m_watched, [this] { m_port.service(); });
    }

    void unwatch()
    {
        // Gives up the stored handle rather than asking the port again, so that exactly what
        // watch() registered leaves the loop. Calling it twice is harmless.
        if (m_watched)
            m_loop.unwatch(m_watched);
        m_watched = nullptr;
    }

    void deliver(std::string_view bytes)
    {
        // Handling a line can close or reopen the port. The generation taken here lets the line
        // assembly ask whether the bytes still belong to the current opening; with 3 noted and 4
        // found, the answer is no.
        const std::uint64_t opening = m_port.generation();
        const LineDelivery delivery{[this](std::exception_ptr e) {
                                        m_session.afterLine(e);
                                        // A live receiver is slow: show each line as it comes.
                                        m_session.flush();
                                    },
                                    [this](std::string_view) { m_session.bytesArrived(); },
                                    [this, opening] { return m_port.generation() == opening; }};
        m_session.lines().appendBytes(bytes, delivery);
    }

    void lost(const std::string &message)
    {
        // The event must leave the loop before anything else: a handle that is closed while
        // watched makes the whole wait fail.
        unwatch();
        // The half line the device left behind must not be glued to the first line after it is back.
        m_session.lines().discardPartialLine();
        m_reopen.sourceLost(message);
        // A further loss while retries are running keeps the timer that is there, so no second one
        // starts.
        if (m_reopen.retrying() && !m_retryTimer)
            m_retryTimer = m_loop.every(ReopenOnLoss::kRetryIntervalMs, [this] { retry(); });
    }

    void ready()
    {
        watch();
        m_reopen.sourceReady();
    }

    void retry()
    {
        m_reopen.tick();
        // This runs inside the timer it cancels. The loop calls a copy of the function, so erasing
        // the entry does not destroy the code being run.
        if (!m_reopen.retrying() && m_retryTimer) {
            m_loop.cancel(*m_retryTimer);
            m_retryTimer.reset();
        }
    }

    EventLoop &m_loop;
    ComPortControl &m_port;
    cli::ConsoleSession &m_session;
    ReopenOnLoss m_reopen;
    void *m_watched = nullptr;
    std::optional<int> m_retryTimer;
};

// The console's ports: Windows' own COM numbers, without a map of ours.
ComPortMap systemPorts()
{
    return ComPortMap(ComPortMap::MappedPath{}, ComPortMap::Environment{});
}

} // namespace

int runLivePort(EventLoop &loop, const StopSignals &stop, const cli::CliOptions &options, cli::ConsoleSession &session)
{
    if (const std::string refusal = cli::baudRefusal(options.baud); !refusal.empty()) {
        printMessage(stderr, refusal);
        return 1;
    }
    // Without a port option the name is empty and goes through the same check and refusal as a
    // mistyped one.
    const std::string name = options.port.value_or(std::string());
    const std::optional<int> n = comNumberOf(name);
    if (!n || *n < kFirstComNumber || *n > kLastComNumber) {
        printMessage(stderr, cli::comRangeRefusal(name));
        return 1;
    }
    // Declared before the reception, so it is destroyed after it and the reception's destructor
    // can still clear its callbacks.
    ComPortControl port;
    port.setComNumber(*n);
    port.setBaud(options.baud);
    try {
        port.setOpen(true);
    } catch (const SerialError &e) {
        printMessage(stderr, e.what());
        return 1;
    }
    LiveReception reception(loop, port, session);
    reception.start();
    // Runs whether or not bytes arrive, so the session's clock and its output move on while the
    // receiver is silent or gone.
    const int tick = loop.every(1000, [&session] {
        session.secondTick();
        session.flush();
    });
    // The stop event ends the loop with 0; no window messages are dispatched. The tick is
    // cancelled afterwards because it refers to the caller's session while the loop may live on.
    const int status = loop.run(stop.event(), false);
    loop.cancel(tick);
    return status;
}

int listPorts(std::FILE *out)
{
    const ComPortMap map = systemPorts();
    for (int n = kFirstComNumber; n <= kLastComNumber; ++n) {
        if (PortPresent(map, n))
            std::fprintf(out, "%s\n", terminalSafe(portListLine(n, map.devicePath(n), {})).c_str());
    }
    std::fflush(out);
    return 0;
}

} // namespace tolvanic::win32
