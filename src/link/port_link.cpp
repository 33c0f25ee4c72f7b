/*
 * Puts a serial device and gpsd behind one port. setOpen opens one of the two sources, and both
 * report to the same handlers: bytes pass to the sink, a loss closes the source and hands over to
 * m_retry, and readiness tells m_retry that the source is back. m_generation changes at each
 * opening and closing, so a delivery under way can tell that its opening has ended. One timer
 * drives the retries, another the receive light.
 */
#include "link/port_link.h"

#include "core/errors.h"

#include <utility>

namespace tolvanic::link {

PortLink::PortLink(LinkPlatform &platform, ComPortMap map)
    : m_timers(platform.timers()), m_map(std::move(map)),
      m_serial(platform.newSerialHandle(), platform.timers()), m_gpsd(platform.newStreamSocket(), platform.timers()),
      m_retry({[this] { return isOpen(); }, [this] { return m_openRequests; }, [this](bool on) { m_explainRefusals = on; },
               [this] { return sourceName(); },
               [this] {
                   if (m_reopen)
                       m_reopen();
                   else
                       setOpen(true);
               },
               [this] { return deviceIdentity(); }})
{
    m_retry.onLost = [this](const std::string &message) {
        if (m_reports.lossReported)
            m_reports.lossReported(message);
    };
    m_retry.onBack = [this](const std::string &source) {
        if (m_reports.sourceBack)
            m_reports.sourceBack(source);
    };
    m_retry.onOtherDevice = [this](const std::string &device) {
        if (m_reports.otherDevice)
            m_reports.otherDevice(device);
    };
    listenTo(m_serial);
    listenTo(m_gpsd);
}

PortLink::~PortLink()
{
    // The deliveries under way share this counter, so their check fails even after the link is
    // gone.
    ++*m_generation;
    m_serial.setEvents({});
    m_gpsd.setEvents({});
    m_timers.cancel(m_retryTimer);
    m_timers.cancel(m_lightTimer);
}

void PortLink::listenTo(ByteSource &source)
{
    source.setEvents({[this](const std::optional<PortRead> &stamp, std::string_view bytes) { onBytes(stamp, bytes); },
                      [this](const std::string &message) { onLost(message); }, [this] { onReady(); },
                      [this](const std::string &news) {
                          if (m_reports.notice)
                              m_reports.notice(news);
                      }});
}

bool PortLink::gpsdChosen() const
{
    // An open source decides; m_useGpsd counts only while both are closed. Switching to gpsd with
    // a serial port open changes nothing here until that port closes.
    return m_gpsd.isOpen() || (!m_serial.isOpen() && m_useGpsd);
}

std::string PortLink::devicePath() const
{
    if (m_serial.isOpen())
        return m_serial.openPath();
    if (!m_devicePath.empty())
        return m_devicePath;
    return m_map.devicePath(m_comNumber);
}

std::string PortLink::sourceName() const
{
    return gpsdChosen() ? m_gpsd.name() : devicePath();
}

std::optional<DeviceIdentity> PortLink::deviceIdentity() const
{
    if (gpsdChosen())
        return std::nullopt;
    return readDeviceIdentity(devicePath());
}

void PortLink::setGpsdEndpoint(const GpsdEndpoint &endpoint)
{
    m_gpsd.setEndpoint(endpoint);
    m_serial.setGpsdEndpoint(endpoint);
}

void PortLink::setBaud(std::int32_t baud)
{
    m_baud = baud;
    m_serial.setSpeed(baud);
}

void PortLink::setOpen(bool open)
{
    // Counted before the early return, so that a request which changes nothing still shows in the
    // number m_retry reads.
    ++m_openRequests;
    if (open == isOpen())
        return;
    if (!open) {
        closeSource();
        return;
    }
    if (m_useGpsd) {
        m_gpsd.open();
        ++*m_generation;
        return;
    }
    const std::string path = devicePath();
    if (path.empty())
        throw SerialError("COM" + std::to_string(m_comNumber) + " names no device");
    // The COM number goes along only when the map gave the path; a path set directly goes with 0.
    m_serial.setDevice(path, m_devicePath.empty() ? m_comNumber : 0);
    m_serial.setExplainRefusals(m_explainRefusals);
    // Counted before the source says it is ready: a handler of its return sees the new opening.
    ++*m_generation;
    m_serial.open();
}

void PortLink::closeSource()
{
    m_serial.close();
    m_gpsd.close();
    ++*m_generation;
}

void PortLink::setMonitoring(bool on)
{
    m_monitoring = on;
    if (!on) {
        m_timers.cancel(std::exchange(m_lightTimer, 0));
        setLit(false);
    }
}

void PortLink::onBytes(const std::optional<PortRead> &stamp, std::string_view bytes)
{
    // An empty read with a stamp still goes to the sink, but does not light the light.
    if (bytes.empty() && !stamp)
        return;
    if (m_monitoring && !bytes.empty()) {
        setLit(true);
        startLightTimer();
    }
    if (!m_sink)
        return;
    // The number is copied and the counter shared. If this delivery starts at 4 and a handler
    // closes the port, the counter is 5 and the check fails; reopening makes it 6, never 4 again.
    // Nothing here may touch a member after portBytes, as a handler may have ended the link.
    const std::uint64_t opening = *m_generation;
    m_sink->portBytes(stamp, bytes, [generation = m_generation, opening] { return *generation == opening; });
}

void PortLink::onLost(const std::string &message)
{
    // Closed first, so that the handlers and m_retry find isOpen() false.
    closeSource();
    if (m_reports.sourceLost)
        m_reports.sourceLost();
    m_retry.sourceLost(message);
    followRetries();
}

void PortLink::onReady()
{
    m_retry.sourceReady();
    followRetries();
}

// The retries are ticked once a second from the first loss until they end.
void PortLink::followRetries()
{
    if (!m_retry.retrying()) {
        m_timers.cancel(std::exchange(m_retryTimer, 0));
        return;
    }
    // A running timer is kept, so a further loss does not put off the next try.
    if (m_retryTimer)
        return;
    m_retryTimer = m_timers.every(ReopenOnLoss::kRetryIntervalMs, [this] {
        m_retry.tick();
        // A try that succeeds may already have stopped the timer through onReady; the id is then
        // 0.
        if (!m_retry.retrying())
            m_timers.cancel(std::exchange(m_retryTimer, 0));
    });
}

void PortLink::setLit(bool lit)
{
    if (lit == m_lit)
        return;
    m_lit = lit;
    if (m_reports.receiveLight)
        m_reports.receiveLight(lit);
}

void PortLink::onLightTimeout()
{
    // Bytes not yet delivered keep the light on for another 55 ms.
    if (m_serial.bytesWaiting() || m_gpsd.bytesWaiting()) {
        startLightTimer();
        return;
    }
    setLit(false);
}

void PortLink::startLightTimer()
{
    // Each delivery starts the delay afresh: with reads at 0 and 40 ms the light is due to go off
    // at 95, not 55.
    m_timers.cancel(m_lightTimer);
    m_lightTimer = m_timers.after(kLightOffDelayMs, [this] {
        m_lightTimer = 0;
        onLightTimeout();
    });
}

} // namespace tolvanic::link
