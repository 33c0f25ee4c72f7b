#include "serial/serial_component.h"

#include "core/clock.h"
#include "core/errors.h"
#include "serial/refusal_probe.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace tolvanic {

namespace {

constexpr qsizetype kMaxAvailCount = 0xFFFF; // triggerAvail's count is 16 bits

// Why an open device stopped delivering, asked of the device itself at the moment of the loss.
// QSerialPort words a loss with whatever errno holds by then; after a hang-up (a read of no
// bytes sets none) that belongs to some earlier call and names a fault that never happened.
// The port is about to be closed, so a byte this read might take would be dropped anyway.
// Empty when the device gives no reason.
QString lossReason(int fd)
{
    char byte = 0;
    const ssize_t n = ::read(fd, &byte, 1);
    if (n == 0)
        return QStringLiteral("the device hung up");
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
        return QString::fromLocal8Bit(std::strerror(errno));
    return {};
}

} // namespace

SerialComponent::SerialComponent(ComPortMap map, QObject *parent) : QObject(parent), m_map(std::move(map))
{
    m_lightTimer.setSingleShot(true);
    m_lightTimer.setInterval(kLightOffDelayMs);
    connect(&m_lightTimer, &QTimer::timeout, this, &SerialComponent::onLightTimeout);
    connect(&m_port, &QSerialPort::readyRead, this, &SerialComponent::onReadyRead);
    connect(&m_port, &QSerialPort::errorOccurred, this, &SerialComponent::onError);
    connect(&m_gpsd, &GpsdConnection::nmeaReceived, this, &SerialComponent::onGpsdLines);
    connect(&m_gpsd, &GpsdConnection::lost, this, &SerialComponent::onGpsdLost);
    connect(&m_gpsd, &GpsdConnection::connected, this, &SerialComponent::deviceReady);
    connect(&m_gpsd, &GpsdConnection::noReceiver, this, &SerialComponent::deviceNotice);
}

SerialComponent::~SerialComponent()
{
    m_port.disconnect(this);
    m_gpsd.disconnect(this);
    if (m_port.isOpen())
        m_port.close();
}

QString SerialComponent::devicePath() const
{
    if (m_port.isOpen())
        return m_openPath;
    if (!m_devicePath.isEmpty())
        return m_devicePath;
    return QFile::decodeName(QByteArray::fromStdString(m_map.devicePath(m_comNumber)));
}

QString SerialComponent::sourceName() const
{
    if (m_gpsd.isOpen())
        return QStringLiteral("gpsd at ") + m_gpsd.endpoint().text();
    if (!m_port.isOpen() && m_useGpsd)
        return QStringLiteral("gpsd at ") + m_gpsdEndpoint.text();
    return devicePath();
}

void SerialComponent::setComNumber(int n)
{
    m_comNumber = n;
}

void SerialComponent::setBaud(std::int32_t baud)
{
    m_baud = baud;
    if (m_port.isOpen() && !m_port.setBaudRate(baud)) {
        const QString message = QStringLiteral("Cannot set %1 to %2 baud: %3").arg(m_openPath).arg(baud).arg(m_port.errorString());
        m_port.clearError();
        throw SerialError(message.toStdString());
    }
}

void SerialComponent::setOpen(bool open)
{
    ++m_openRequests;
    if (open == isOpen())
        return;
    if (!open) {
        closePort();
        return;
    }
    if (m_useGpsd) {
        m_gpsd.open(m_gpsdEndpoint);
        m_openPath = sourceName();
        ++m_generation;
        return;
    }
    const QString path = devicePath();
    if (path.isEmpty())
        throw SerialError(QStringLiteral("COM%1 names no device").arg(m_comNumber).toStdString());
    m_port.setPortName(path);
    m_port.setBaudRate(m_baud);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setParity(QSerialPort::NoParity);
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    if (!m_port.open(QIODevice::ReadWrite)) {
        // QSerialPort words a refusal in its own terms; the system's errno, /proc and gpsd say
        // who or what is in the way, in terms a user can act on.
        const std::string message = !m_explainRefusals
            ? QStringLiteral("Cannot open %1").arg(path).toStdString()
            : explainRefusal(m_devicePath.isEmpty() ? m_comNumber : 0, QFile::encodeName(path).toStdString(),
                             m_port.error() == QSerialPort::PermissionError, m_port.errorString().toStdString());
        m_port.clearError();
        throw SerialError(message);
    }
    // A pseudo-terminal or a bare UART without modem lines refuses these; it still carries data.
    m_port.setDataTerminalReady(true);
    m_port.setRequestToSend(true);
    m_port.clearError();
    m_openPath = path;
    m_firstReadOfOpening = true;
    ++m_generation;
    emit deviceReady();
}

void SerialComponent::closePort()
{
    if (m_port.isOpen())
        m_port.close();
    m_port.clearError();
    m_gpsd.close();
    m_gpsdPending.clear();
    m_triggers.clear();
    m_takeFrom = nullptr;
    m_takeLeft = 0;
    ++m_generation;
}

std::uint16_t SerialComponent::addLineFeedTrigger()
{
    if (!isOpen())
        throw SerialError("A data trigger needs an open port");
    // Handles keep counting across openings, so a handle of an earlier opening never names a
    // trigger of this one.
    do {
        ++m_lastHandle;
    } while (m_lastHandle == 0 || std::find(m_triggers.begin(), m_triggers.end(), m_lastHandle) != m_triggers.end());
    m_triggers.push_back(m_lastHandle);
    return m_lastHandle;
}

void SerialComponent::removeTrigger(std::uint16_t handle)
{
    if (!isOpen())
        return;
    std::erase(m_triggers, handle);
}

void SerialComponent::setMonitoring(bool on)
{
    m_monitoring = on;
    if (!on) {
        m_lightTimer.stop();
        setLit(false);
    }
}

char SerialComponent::takeByte()
{
    if (m_takeLeft <= 0)
        throw SerialError("No received byte is waiting to be taken");
    --m_takeLeft;
    return *m_takeFrom++;
}

// Reset also when a handler throws, or the component would never deliver again.
struct SerialComponent::DeliveryScope {
    SerialComponent &c;
    explicit DeliveryScope(SerialComponent &component) : c(component) { c.m_delivering = true; }
    ~DeliveryScope()
    {
        c.m_delivering = false;
        c.m_takeFrom = nullptr;
        c.m_takeLeft = 0;
    }
    DeliveryScope(const DeliveryScope &) = delete;
    DeliveryScope &operator=(const DeliveryScope &) = delete;
};

void SerialComponent::onReadyRead()
{
    // A handler that runs a nested event loop must not see a second delivery inside the first:
    // the outer loop below picks up whatever arrived meanwhile.
    if (m_delivering)
        return;
    const std::uint64_t generation = m_generation;
    {
        const DeliveryScope delivering(*this);
        while (m_generation == generation && m_port.isOpen() && m_port.bytesAvailable() > 0) {
            const PortRead read{monotonicMilliseconds(), m_baud, m_firstReadOfOpening};
            m_firstReadOfOpening = false;
            const QByteArray data = m_port.readAll();
            emit readStamped(read);
            if (m_generation != generation)
                break;
            deliver(data);
        }
    }
    // Reopened from inside a handler with data already waiting: its readyRead was swallowed.
    if (m_generation != generation && m_port.isOpen() && m_port.bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &SerialComponent::onReadyRead, Qt::QueuedConnection);
}

void SerialComponent::onGpsdLines(const QByteArray &lines)
{
    m_gpsdPending.append(lines);
    // As for the serial port: a nested event loop in a handler leaves the lines to the outer loop.
    if (m_delivering)
        return;
    const std::uint64_t generation = m_generation;
    const DeliveryScope delivering(*this);
    while (m_generation == generation && !m_gpsdPending.isEmpty()) {
        const QByteArray data = std::exchange(m_gpsdPending, {});
        deliver(data);
    }
}

void SerialComponent::onGpsdLost(const QString &message)
{
    closePort();
    emit deviceLost(message);
}

void SerialComponent::deliver(const QByteArray &data)
{
    const std::uint64_t generation = m_generation;
    const char *begin = data.constData();
    const char *const end = begin + data.size();
    while (!m_triggers.empty()) {
        const auto *lineFeed = static_cast<const char *>(std::memchr(begin, '\n', static_cast<std::size_t>(end - begin)));
        if (!lineFeed)
            break;
        // Everything up to and including the line feed goes out before the triggers report it.
        if (!deliverBytes(begin, lineFeed + 1 - begin))
            return;
        begin = lineFeed + 1;
        // A handler may remove a trigger: report the ones that were there at the line feed.
        const std::vector<std::uint16_t> handles = m_triggers;
        for (const std::uint16_t handle : handles) {
            emit triggerData(handle);
            if (m_generation != generation)
                return;
        }
    }
    deliverBytes(begin, end - begin);
}

bool SerialComponent::deliverBytes(const char *begin, qsizetype count)
{
    const std::uint64_t generation = m_generation;
    while (count > 0) {
        const qsizetype chunk = std::min(count, kMaxAvailCount);
        if (m_monitoring) {
            setLit(true);
            m_lightTimer.start();
        }
        m_takeFrom = begin;
        m_takeLeft = chunk;
        emit triggerAvail(static_cast<quint16>(chunk));
        m_takeFrom = nullptr;
        m_takeLeft = 0;
        if (m_generation != generation)
            return false;
        begin += chunk;
        count -= chunk;
    }
    return true;
}

void SerialComponent::onError(QSerialPort::SerialPortError error)
{
    if (error != QSerialPort::ReadError && error != QSerialPort::ResourceError)
        return;
    if (!m_port.isOpen())
        return;
    // Closing at once removes the read notifier: a dead device must not keep waking us up.
    const QString reason = lossReason(m_port.handle());
    const QString message = reason.isEmpty() ? QStringLiteral("Lost %1").arg(m_openPath)
                                             : QStringLiteral("Lost %1: %2").arg(m_openPath, reason);
    closePort();
    emit deviceLost(message);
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
    if ((m_port.isOpen() && m_port.bytesAvailable() > 0) || !m_gpsdPending.isEmpty()) {
        m_lightTimer.start();
        return;
    }
    setLit(false);
}

void connectLineAssembly(SerialComponent &port, LineAssembly &lines, std::function<void(std::exception_ptr)> afterLine,
                         BurstTiming *burst)
{
    if (burst)
        QObject::connect(&port, &SerialComponent::readStamped, &port, [burst](const PortRead &read) { burst->bytesRead(read); });
    QObject::connect(&port, &SerialComponent::triggerAvail, &port, [&port, &lines](quint16 count) {
        for (quint16 i = 0; i < count; ++i)
            lines.appendByte(port.takeByte());
    });
    QObject::connect(&port, &SerialComponent::triggerData, &port, [&lines, afterLine = std::move(afterLine)](quint16 handle) {
        if (!afterLine) {
            lines.lineEvent(handle);
            return;
        }
        std::exception_ptr error;
        try {
            lines.lineEvent(handle);
        } catch (...) {
            error = std::current_exception();
        }
        afterLine(error);
    });
}

} // namespace tolvanic
