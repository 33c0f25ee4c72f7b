/*
 * Joins a serial port and gpsd into one source of bytes: both report through the same callbacks,
 * which become Qt signals. setOpen picks which of the two to open, and a loss closes both before
 * it is announced. Two counters keep the order straight: m_generation moves with openings and
 * closings, so a delivery under way can tell that it is stale, while m_openRequests moves with
 * each setOpen call, so the retries can tell that someone else chose. The free functions at the
 * end hook line assembly and reopening to these signals.
 */
#include "serial/serial_component.h"

#include "core/errors.h"

#include <QFile>

namespace tolvanic {

SerialComponent::SerialComponent(ComPortMap map, QObject *parent) : QObject(parent), m_map(std::move(map))
{
    m_lightTimer.setSingleShot(true);
    m_lightTimer.setInterval(kLightOffDelayMs);
    connect(&m_lightTimer, &QTimer::timeout, this, &SerialComponent::onLightTimeout);
    listenTo(m_port);
    listenTo(m_gpsd);
}

SerialComponent::~SerialComponent()
{
    // The sources are members and outlive this body; with their callbacks emptied, nothing they
    // report while being destroyed reaches a component that is half gone.
    m_port.setEvents({});
    m_gpsd.setEvents({});
}

void SerialComponent::listenTo(ByteSource &source)
{
    source.setEvents({[this](const std::optional<PortRead> &stamp, std::string_view bytes) { onBytes(stamp, bytes); },
                      [this](const std::string &reason) { onLost(reason); }, [this] { emit deviceReady(); },
                      [this](const std::string &news) { emit deviceNotice(QString::fromStdString(news)); }});
}

QString SerialComponent::devicePath() const
{
    // An open port answers with the path it was opened with, even if m_devicePath or the COM
    // number has changed since.
    if (m_port.isOpen())
        return m_port.openPath();
    if (!m_devicePath.isEmpty())
        return m_devicePath;
    return QFile::decodeName(QByteArray::fromStdString(m_map.devicePath(m_comNumber)));
}

QString SerialComponent::sourceName() const
{
    if (m_gpsd.isOpen() || (!m_port.isOpen() && m_useGpsd))
        return QString::fromStdString(m_gpsd.name());
    return devicePath();
}

std::optional<DeviceIdentity> SerialComponent::deviceIdentity() const
{
    if (m_gpsd.isOpen() || (!m_port.isOpen() && m_useGpsd))
        return std::nullopt;
    return readDeviceIdentity(QFile::encodeName(devicePath()).toStdString());
}

void SerialComponent::setComNumber(int n)
{
    m_comNumber = n;
}

void SerialComponent::setBaud(std::int32_t baud)
{
    m_baud = baud;
    m_port.setSpeed(baud);
}

void SerialComponent::setOpen(bool open)
{
    // Counted before the early return: closing a source that is already lost changes nothing else,
    // yet must still end the retries.
    ++m_openRequests;
    if (open == isOpen())
        return;
    if (!open) {
        closePort();
        return;
    }
    if (m_useGpsd) {
        m_gpsd.open();
        ++m_generation;
        return;
    }
    const QString path = devicePath();
    if (path.isEmpty())
        throw SerialError(QStringLiteral("COM%1 names no device").arg(m_comNumber).toStdString());
    // A device named by path goes in as COM 0, so that a refusal does not blame a COM number that
    // was not used.
    m_port.setDevice(path, m_devicePath.isEmpty() ? m_comNumber : 0);
    m_port.setExplainRefusals(m_explainRefusals);
    // Counted before the source says it is ready: a handler of deviceReady sees the new opening.
    ++m_generation;
    m_port.open();
}

void SerialComponent::closePort()
{
    m_port.close();
    m_gpsd.close();
    ++m_generation;
}

void SerialComponent::setMonitoring(bool on)
{
    m_monitoring = on;
    if (!on) {
        m_lightTimer.stop();
        setLit(false);
    }
}

void SerialComponent::onBytes(const std::optional<PortRead> &stamp, std::string_view bytes)
{
    // A handler of readStamped may close or reopen the source; the bytes of this read then belong
    // to an opening that is over and are dropped.
    const std::uint64_t generation = m_generation;
    if (stamp) {
        emit readStamped(*stamp);
        if (m_generation != generation)
            return;
    }
    if (bytes.empty())
        return;
    if (m_monitoring) {
        setLit(true);
        // Restarts the single shot: reads 40 ms apart keep the light on without a flicker, as the
        // 55 ms never run out.
        m_lightTimer.start();
    }
    // Wraps the source's buffer without copying, so receivers need a direct connection; a queued
    // one could read the buffer after it is gone.
    emit bytesReceived(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

void SerialComponent::onLost(const std::string &reason)
{
    // Closed first, so that a handler of deviceLost finds isOpen() false and may open again at
    // once.
    closePort();
    emit deviceLost(QString::fromStdString(reason));
}

void SerialComponent::setLit(bool lit)
{
    if (lit == m_lit)
        return;
    m_lit = lit;
    emit receiveLight(lit);
}

void SerialComponent::onLightTimeout()
{
    // Bytes still waiting to be read count as reception, so the light gets another interval.
    if (m_port.bytesWaiting() || m_gpsd.bytesWaiting()) {
        m_lightTimer.start();
        return;
    }
    setLit(false);
}

void connectLineAssembly(SerialComponent &port, LineAssembly &lines, std::function<void(std::exception_ptr)> afterLine,
                         BurstTiming *burst, std::function<void(std::string_view run)> afterRun)
{
    if (burst)
        QObject::connect(&port, &SerialComponent::readStamped, &port, [burst](const PortRead &read) { burst->bytesRead(read); });
    // lines and burst are captured without ownership and the connections last as long as the
    // component, so both must outlive it.
    QObject::connect(&port, &SerialComponent::bytesReceived, &port,
                     [&port, &lines, afterLine = std::move(afterLine), afterRun = std::move(afterRun)](const QByteArray &bytes) {
                         // A handler that closes or reopens the port ends the bytes of this opening.
                         const std::uint64_t opening = port.generation();
                         const LineDelivery delivery{afterLine, afterRun, [&port, opening] { return port.generation() == opening; }};
                         lines.appendBytes(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), delivery);
                     });
}

namespace {

// The retries' clock and state, a child of the component.
struct LossRetry : QObject {
    LossRetry(SerialComponent &port, std::function<void()> reopen)
        : QObject(&port),
          retry({[&port] { return port.isOpen(); }, [&port] { return port.openRequests(); },
                 [&port](bool on) { port.setExplainRefusals(on); }, [&port] { return port.sourceName().toStdString(); },
                 std::move(reopen), [&port] { return port.deviceIdentity(); }})
    {
        timer.setInterval(ReopenOnLoss::kRetryIntervalMs);
        connect(&timer, &QTimer::timeout, this, [this] {
            retry.tick();
            if (!retry.retrying())
                timer.stop();
        });
        connect(&port, &SerialComponent::deviceLost, this, [this](const QString &message) {
            retry.sourceLost(message.toStdString());
            // A further loss during the retries leaves the running timer alone, so the beat stays
            // counted from the first loss.
            if (retry.retrying() && !timer.isActive())
                timer.start();
        });
        connect(&port, &SerialComponent::deviceReady, this, [this] {
            retry.sourceReady();
            if (!retry.retrying())
                timer.stop();
        });
    }

    ReopenOnLoss retry;
    QTimer timer;
};

} // namespace

ReopenOnLoss &retryAfterLoss(SerialComponent &port, std::function<void()> reopen)
{
    return (new LossRetry(port, std::move(reopen)))->retry;
}

} // namespace tolvanic
