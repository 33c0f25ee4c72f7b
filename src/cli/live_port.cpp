#include "cli/live_port.h"

#include "cli/live_messages.h"
#include "core/errors.h"
#include "core/terminal_text.h"
#include "platform/stop_signals.h"
#include "serial/port_selection.h"
#include "serial/serial_component.h"

#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <optional>

namespace tolvanic {

namespace {

void printError(const QString &message)
{
    const QByteArray text = message.toLocal8Bit();
    const std::string safe = terminalSafe(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
    std::fprintf(stderr, "tolvanic-cli: %s\n", safe.c_str());
    std::fflush(stderr);
}

} // namespace

int runLivePort(const LivePortOptions &options, const ComPortMap &map, LineAssembly &lines,
                const std::function<void(std::exception_ptr)> &afterLine)
{
    if (const std::string refusal = cli::baudRefusal(options.baud); !refusal.empty()) {
        printError(QString::fromStdString(refusal));
        return 1;
    }
    SerialComponent port(map);
    std::string portName = options.port.toStdString();
    if (options.gpsdToAsk)
        port.setGpsdEndpoint(*options.gpsdToAsk);
    if (options.gpsd) {
        port.setGpsdEndpoint(*options.gpsd);
        port.useGpsd(true);
    } else if (const std::optional<int> n = comNumberOf(options.port.toStdString())) {
        // "COM<n>" in any case names a mapped port; anything else is taken as a device path.
        if (*n < kFirstComNumber || *n > kLastComNumber) {
            printError(QString::fromStdString(cli::comRangeRefusal(options.port.toStdString())));
            return 1;
        }
        port.setComNumber(*n);
        portName = "COM" + std::to_string(*n);
    } else {
        port.setDevicePath(options.port);
    }
    port.setBaud(options.baud);

    // Made before the first opening, so that it knows which device to wait for after a loss.
    ReopenOnLoss &reopen = retryAfterLoss(port, [&port] { port.setOpen(true); });
    reopen.onLost = [&options](const std::string &message) {
        printError(QString::fromStdString(cli::deviceLossMessage(message, options.gpsd.has_value())));
    };
    reopen.onBack = [&options](const std::string &source) {
        printError(QString::fromStdString(cli::deviceBackMessage(source)));
        if (options.opened)
            options.opened();
    };
    reopen.onOtherDevice = [portName](const std::string &device) {
        if (!device.empty())
            printError(QString::fromStdString(cli::otherDeviceMessage(portName, device)));
    };
    try {
        port.setOpen(true);
    } catch (const SerialError &e) {
        printError(QString::fromStdString(e.what()));
        return 1;
    }
    if (options.opened)
        options.opened();

    connectLineAssembly(port, lines, afterLine, options.burst, [&options](std::string_view) {
        if (options.afterBytes)
            options.afterBytes();
    });
    // The half line the device left behind must not be glued to the first line after it is back.
    QObject::connect(&port, &SerialComponent::deviceLost, [&lines] { lines.discardPartialLine(); });
    QObject::connect(&port, &SerialComponent::deviceNotice, [](const QString &message) { printError(message); });

    StopSignals stopSignals;
    QEventLoop loop;
    QSocketNotifier stop(stopSignals.readFd(), QSocketNotifier::Read);
    QObject::connect(&stop, &QSocketNotifier::activated, &loop, [&loop] { loop.exit(0); });
    QTimer second;
    if (options.everySecond) {
        QObject::connect(&second, &QTimer::timeout, &loop, [&options] { options.everySecond(); });
        second.start(1000);
    }
    return loop.exec();
}

int listPorts(const ComPortMap &map, std::FILE *out, const std::string &byIdFolder)
{
    for (int n = kFirstComNumber; n <= kLastComNumber; ++n) {
        if (!PortPresent(map, n))
            continue;
        const std::string device = map.devicePath(n);
        std::fprintf(out, "%s\n", terminalSafe(portListLine(n, device, byIdName(device, byIdFolder))).c_str());
    }
    std::fflush(out);
    return 0;
}

} // namespace tolvanic
