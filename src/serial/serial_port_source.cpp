#include "serial/serial_port_source.h"

#include "core/clock.h"
#include "core/errors.h"
#include "serial/refusal_probe.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <utility>

#include <unistd.h>

namespace tolvanic {

namespace {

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

SerialPortSource::SerialPortSource(QObject *parent) : QObject(parent)
{
    connect(&m_port, &QSerialPort::readyRead, this, &SerialPortSource::onReadyRead);
    connect(&m_port, &QSerialPort::errorOccurred, this, &SerialPortSource::onError);
}

SerialPortSource::~SerialPortSource()
{
    m_port.disconnect(this);
    if (m_port.isOpen())
        m_port.close();
}

void SerialPortSource::setDevice(const QString &path, int comNumber)
{
    m_path = path;
    m_comNumber = comNumber;
}

std::string SerialPortSource::name() const
{
    return QFile::encodeName(m_port.isOpen() ? m_openPath : m_path).toStdString();
}

void SerialPortSource::setSpeed(std::int32_t baud)
{
    m_baud = baud;
    if (m_port.isOpen() && !m_port.setBaudRate(baud)) {
        const QString message = QStringLiteral("Cannot set %1 to %2 baud: %3").arg(m_openPath).arg(baud).arg(m_port.errorString());
        m_port.clearError();
        throw SerialError(message.toStdString());
    }
}

void SerialPortSource::open()
{
    m_port.setPortName(m_path);
    m_port.setBaudRate(m_baud);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setParity(QSerialPort::NoParity);
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    if (!m_port.open(QIODevice::ReadWrite)) {
        // QSerialPort words a refusal in its own terms; the system's errno, /proc and gpsd say
        // who or what is in the way, in terms a user can act on.
        const std::string message = !m_explainRefusals
            ? QStringLiteral("Cannot open %1").arg(m_path).toStdString()
            : explainRefusal(m_comNumber, QFile::encodeName(m_path).toStdString(),
                             m_port.error() == QSerialPort::PermissionError, m_port.errorString().toStdString(),
                             m_gpsdEndpoint.value_or(defaultGpsdEndpoint()));
        m_port.clearError();
        throw SerialError(message);
    }
    // A pseudo-terminal or a bare UART without modem lines refuses these; it still carries data.
    m_port.setDataTerminalReady(true);
    m_port.setRequestToSend(true);
    m_port.clearError();
    m_openPath = m_path;
    m_firstReadOfOpening = true;
    ++m_generation;
    if (m_events.ready)
        m_events.ready();
}

void SerialPortSource::close()
{
    if (m_port.isOpen())
        m_port.close();
    m_port.clearError();
    ++m_generation;
}

void SerialPortSource::onReadyRead()
{
    // A handler that runs a nested event loop must not see a second delivery inside the first:
    // the outer loop below picks up whatever arrived meanwhile.
    if (m_delivering)
        return;
    const std::uint64_t generation = m_generation;
    {
        // Reset also when a handler throws, or the port would never deliver again.
        struct DeliveryScope {
            bool &delivering;
            ~DeliveryScope() { delivering = false; }
        } scope{m_delivering = true};
        while (m_generation == generation && m_port.isOpen() && m_port.bytesAvailable() > 0) {
            const PortRead read{monotonicMilliseconds(), m_baud, std::exchange(m_firstReadOfOpening, false)};
            const QByteArray data = m_port.readAll();
            if (m_events.bytes)
                m_events.bytes(read, std::string_view(data.constData(), static_cast<std::size_t>(data.size())));
        }
    }
    // Reopened from inside a handler with data already waiting: its readyRead was swallowed.
    if (m_generation != generation && m_port.isOpen() && m_port.bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &SerialPortSource::onReadyRead, Qt::QueuedConnection);
}

void SerialPortSource::onError(QSerialPort::SerialPortError error)
{
    if (error != QSerialPort::ReadError && error != QSerialPort::ResourceError)
        return;
    if (!m_port.isOpen())
        return;
    // Closing at once removes the read notifier: a dead device must not keep waking us up.
    const QString reason = lossReason(m_port.handle());
    const QString message = reason.isEmpty() ? QStringLiteral("Lost %1").arg(m_openPath)
                                             : QStringLiteral("Lost %1: %2").arg(m_openPath, reason);
    close();
    if (m_events.lost)
        m_events.lost(message.toStdString());
}

} // namespace tolvanic
