#include "serial/live_port.h"

#include "core/errors.h"
#include "serial/port_selection.h"
#include "serial/serial_component.h"

#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace tolvanic {

namespace {

constexpr int kReopenIntervalMs = 1000;

// The signal handler only writes to this pipe; the event loop reads it, so the program stops
// between two line events and never in the middle of a log write.
int g_signalPipe[2] = {-1, -1};

extern "C" void onStopSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

class StopSignals {
public:
    StopSignals()
    {
        if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            throw SerialError("Cannot create the signal pipe");
        struct sigaction action {};
        action.sa_handler = onStopSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGINT, &action, &m_oldInt);
        sigaction(SIGTERM, &action, &m_oldTerm);
    }
    ~StopSignals()
    {
        sigaction(SIGINT, &m_oldInt, nullptr);
        sigaction(SIGTERM, &m_oldTerm, nullptr);
        ::close(g_signalPipe[0]);
        ::close(g_signalPipe[1]);
        g_signalPipe[0] = g_signalPipe[1] = -1;
    }
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

    int readFd() const { return g_signalPipe[0]; }

private:
    struct sigaction m_oldInt {};
    struct sigaction m_oldTerm {};
};

// "COM<n>" in any case gives n; anything else is taken as a device path.
std::optional<int> comNumberOf(const QString &port)
{
    if (!port.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
        return std::nullopt;
    bool ok = false;
    const int n = port.mid(3).toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

void printError(const QString &message)
{
    std::fprintf(stderr, "tolvanic-cli: %s\n", message.toLocal8Bit().constData());
    std::fflush(stderr);
}

// Opens the port and installs the line-feed trigger; a refusal throws SerialError.
void openWithTrigger(SerialComponent &port, LineAssembly &lines)
{
    port.setOpen(true);
    lines.DataTriggerHandle = port.addDataTrigger("\n", false);
}

} // namespace

int runLivePort(const LivePortOptions &options, const ComPortMap &map, LineAssembly &lines,
                const std::function<void(std::exception_ptr)> &afterLine)
{
    if (std::find(BaudTable.begin(), BaudTable.end(), options.baud) == BaudTable.end()) {
        printError(QStringLiteral("unsupported baud rate %1 (use 300, 600, 1200, 2400, 4800, 9600, "
                                  "19200, 38400, 57600 or 115200)").arg(options.baud));
        return 1;
    }
    SerialComponent port(map);
    if (const std::optional<int> n = comNumberOf(options.port)) {
        if (*n < kFirstComNumber || *n > kLastComNumber) {
            printError(QStringLiteral("%1: the ports are COM1 to COM15").arg(options.port));
            return 1;
        }
        port.setComNumber(*n);
    } else {
        port.setDevicePath(options.port);
    }
    port.setBaud(options.baud);
    try {
        openWithTrigger(port, lines);
    } catch (const SerialError &e) {
        printError(QString::fromStdString(e.what()));
        return 1;
    }

    connectLineAssembly(port, lines, afterLine);

    QTimer reopen;
    reopen.setInterval(kReopenIntervalMs);
    QObject::connect(&port, &SerialComponent::deviceLost, [&](const QString &message) {
        printError(message + QStringLiteral("; trying to reopen it every second"));
        // A trigger other than ours only empties the buffer: the half line the device left
        // behind must not be glued to the first line after it is back.
        lines.lineEvent(static_cast<std::uint16_t>(lines.DataTriggerHandle + 1));
        reopen.start();
    });
    QObject::connect(&reopen, &QTimer::timeout, [&] {
        try {
            openWithTrigger(port, lines);
        } catch (const SerialError &) {
            return; // still gone; said so once already
        }
        reopen.stop();
        printError(port.devicePath() + QStringLiteral(" is back"));
    });

    StopSignals stopSignals;
    QEventLoop loop;
    QSocketNotifier stop(stopSignals.readFd(), QSocketNotifier::Read);
    QObject::connect(&stop, &QSocketNotifier::activated, &loop, [&loop] { loop.exit(0); });
    return loop.exec();
}

int listPorts(const ComPortMap &map, std::FILE *out)
{
    for (int n = kFirstComNumber; n <= kLastComNumber; ++n) {
        if (PortPresent(map, n))
            std::fprintf(out, "COM%d %s\n", n, map.devicePath(n).c_str());
    }
    std::fflush(out);
    return 0;
}

} // namespace tolvanic
