#include "serial/gpsd_connection.h"

#include "serial/gpsd_query.h"

#include <cstring>

namespace tolvanic {

GpsdConnection::GpsdConnection(QObject *parent) : QObject(parent)
{
    m_silence.setSingleShot(true);
    connect(&m_silence, &QTimer::timeout, this, &GpsdConnection::onSilence);
    connect(&m_socket, &QTcpSocket::connected, this, &GpsdConnection::onConnected);
    connect(&m_socket, &QTcpSocket::readyRead, this, &GpsdConnection::onReadyRead);
    connect(&m_socket, &QTcpSocket::errorOccurred, this, &GpsdConnection::onFailure);
    connect(&m_socket, &QTcpSocket::disconnected, this, &GpsdConnection::onFailure);
}

GpsdConnection::~GpsdConnection()
{
    m_socket.disconnect(this);
    m_socket.abort();
}

void GpsdConnection::open(const GpsdEndpoint &endpoint)
{
    close();
    m_endpoint = endpoint;
    m_active = true;
    ++m_openings;
    m_socket.connectToHost(QString::fromStdString(endpoint.host), endpoint.port);
}

QString GpsdConnection::endpointText() const
{
    return QString::fromStdString(hostPortText(m_endpoint));
}

void GpsdConnection::close()
{
    // abort() emits disconnected() from a connected socket: that is no loss.
    const QSignalBlocker quiet(&m_socket);
    m_socket.abort();
    m_silence.stop();
    m_partial.clear();
    m_discarding = false;
    m_wasConnected = false;
    m_active = false;
    m_heard = false;
    m_awaitingAnswer = false;
    m_awaitingDevices = false;
    m_saidNoReceiver = false;
    m_noReceiverNews = false;
}

void GpsdConnection::setSilenceLimits(int quietMs, int answerMs)
{
    m_quietLimitMs = quietMs;
    m_answerLimitMs = answerMs;
}

void GpsdConnection::onConnected()
{
    m_wasConnected = true;
    // The system's keep-alive finds a peer that is gone for good; our question finds a gpsd
    // that hangs, and answers far sooner than the system's two hours.
    m_socket.setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    m_socket.write(kWatchRequest);
    // gpsd greets every client at once with its VERSION line.
    m_awaitingAnswer = true;
    m_silence.start(m_answerLimitMs);
}

void GpsdConnection::onReadyRead()
{
    const QByteArray data = m_socket.readAll();
    if (data.isEmpty())
        return;
    const std::uint64_t opening = m_openings;
    m_awaitingAnswer = false;
    m_silence.start(m_quietLimitMs);
    if (!m_heard) {
        m_heard = true;
        emit connected();
        if (m_openings != opening || !m_active)
            return;
    }
    QByteArray out;
    const char *begin = data.constData();
    const char *const end = begin + data.size();
    while (begin < end) {
        const auto *lineFeed = static_cast<const char *>(std::memchr(begin, '\n', static_cast<std::size_t>(end - begin)));
        if (!lineFeed) {
            if (!m_discarding)
                m_partial.append(begin, end - begin);
            if (m_partial.size() > kMaxLineLength) {
                m_partial.clear();
                m_discarding = true;
            }
            break;
        }
        if (m_discarding) {
            m_discarding = false;
        } else if (m_partial.isEmpty()) {
            appendNmea(out, begin, lineFeed + 1);
        } else {
            m_partial.append(begin, lineFeed + 1 - begin);
            appendNmea(out, m_partial.constBegin(), m_partial.constEnd());
            m_partial.clear();
        }
        begin = lineFeed + 1;
    }
    if (!out.isEmpty()) {
        // A receiver is heard: should it fall silent again, that is news again.
        m_saidNoReceiver = false;
        m_noReceiverNews = false;
        emit nmeaReceived(out);
        if (m_openings != opening || !m_active)
            return;
    }
    if (std::exchange(m_noReceiverNews, false))
        emit noReceiver(QStringLiteral("gpsd at %1 has no receiver").arg(endpointText()));
}

// gpsd's reports are JSON objects, one per line; everything else it relays came from the receiver.
void GpsdConnection::appendNmea(QByteArray &out, const char *begin, const char *end)
{
    if (*begin == '{') {
        takeReport(begin, end);
        return;
    }
    out.append(begin, end - begin);
}

// Only the answer to our own question counts: gpsd also lists its devices unasked when the watch
// starts, at a moment when a receiver it was told of may not be open yet.
void GpsdConnection::takeReport(const char *begin, const char *end)
{
    if (!m_awaitingDevices)
        return;
    const std::optional<std::vector<std::string>> devices = gpsdDevicesReply(std::string_view(begin, static_cast<std::size_t>(end - begin)));
    if (!devices)
        return;
    m_awaitingDevices = false;
    if (devices->empty()) {
        m_noReceiverNews = !m_saidNoReceiver;
        m_saidNoReceiver = true;
    } else {
        m_saidNoReceiver = false;
    }
}

void GpsdConnection::onSilence()
{
    if (!m_active)
        return;
    if (m_awaitingAnswer) {
        const QString message = QStringLiteral("gpsd at %1 does not answer").arg(endpointText());
        close();
        emit lost(message);
        return;
    }
    m_socket.write(kDevicesRequest);
    m_awaitingAnswer = true;
    m_awaitingDevices = true;
    m_silence.start(m_answerLimitMs);
}

void GpsdConnection::onFailure()
{
    if (!m_active)
        return;
    const QString reason = m_socket.errorString();
    const QString message = m_wasConnected ? QStringLiteral("Lost gpsd at %1: %2").arg(endpointText(), reason)
                                           : QStringLiteral("gpsd at %1 does not answer: %2").arg(endpointText(), reason);
    // Both errorOccurred and disconnected can come for one loss; after close() the second is ignored.
    close();
    emit lost(message);
}

} // namespace tolvanic
