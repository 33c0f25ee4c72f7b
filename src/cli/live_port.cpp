/*
 * Turns the console's options into a running port link and connects its events to messages and to
 * the receiver. start() first refuses a bad baud rate or port, then chooses the source, installs
 * the reports, opens the link and only then starts the tick. The bytes themselves go from the link
 * straight to the receiver, its sink.
 */
#include "cli/live_port.h"

#include "cli/console_message.h"
#include "cli/live_messages.h"
#include "cli/live_receiver.h"
#include "core/errors.h"
#include "serial/port_selection.h"

namespace tolvanic::cli {

// m_portName is read from m_options, not from the moved-from parameter, so m_options must stay
// declared before it.
LivePort::LivePort(link::LinkPlatform &platform, ComPortMap map, LiveReceiver &receiver, LivePortOptions options)
    : m_platform(platform), m_receiver(receiver), m_options(std::move(options)), m_portName(m_options.port),
      m_port(platform, std::move(map))
{
    m_port.setSink(&receiver);
}

LivePort::~LivePort()
{
    m_platform.timers().cancel(m_second);
}

int LivePort::start()
{
    if (const std::string refusal = baudRefusal(m_options.baud); !refusal.empty()) {
        printMessage(stderr, refusal);
        return 1;
    }
    // Set first, so that the endpoint in m_options.gpsd is the last one given when both are
    // present.
    if (m_options.gpsdToAsk)
        m_port.setGpsdEndpoint(*m_options.gpsdToAsk);
    const bool gpsd = m_options.gpsd.has_value();
    if (gpsd) {
        m_port.setGpsdEndpoint(*m_options.gpsd);
        m_port.useGpsd(true);
    } else if (const std::optional<int> n = comNumberOf(m_options.port); n || !m_options.pathsAllowed) {
        // "COM<n>" in any case names a mapped port; anything else is taken as a device path.
        if (!n || *n < kFirstComNumber || *n > kLastComNumber) {
            printMessage(stderr, comRangeRefusal(m_options.port));
            return 1;
        }
        m_port.setComNumber(*n);
        m_portName = "COM" + std::to_string(*n);
    } else {
        m_port.setDevicePath(m_options.port);
    }
    m_port.setBaud(m_options.baud);

    link::PortLink::Reports reports;
    // The half line the device left behind must not be glued to the first line after it is back.
    reports.sourceLost = [this] { m_receiver.sourceLost(); };
    // gpsd is captured by value because the handlers outlive start().
    reports.lossReported = [gpsd](const std::string &message) { printMessage(stderr, deviceLossMessage(message, gpsd)); };
    reports.sourceBack = [this](const std::string &source) {
        printMessage(stderr, deviceBackMessage(source));
        m_receiver.portOpened();
    };
    reports.otherDevice = [this](const std::string &device) {
        if (!device.empty())
            printMessage(stderr, otherDeviceMessage(m_portName, device));
    };
    reports.notice = [](const std::string &message) { printMessage(stderr, message); };
    // The reports go in before setOpen(), so that whatever the link reports while opening has a
    // handler.
    m_port.setReports(std::move(reports));
    try {
        m_port.setOpen(true);
    } catch (const SerialError &e) {
        printMessage(stderr, e.what());
        return 1;
    }
    m_receiver.portOpened();
    m_second = m_platform.timers().every(1000, [this] { m_receiver.secondTick(); });
    return 0;
}

} // namespace tolvanic::cli
