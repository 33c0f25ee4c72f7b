#include "serial/gpsd_connection.h"

#include <cstring>

namespace tolvanic {

GpsdConnection::GpsdConnection(QObject *parent) : QObject(parent)
{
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
    m_socket.connectToHost(endpoint.host, endpoint.port);
}

void GpsdConnection::close()
{
    // abort() emits disconnected() from a connected socket: that is no loss.
    const QSignalBlocker quiet(&m_socket);
    m_socket.abort();
    m_partial.clear();
    m_discarding = false;
    m_wasConnected = false;
    m_active = false;
}

void GpsdConnection::onConnected()
{
    m_wasConnected = true;
    m_socket.write(kWatchRequest);
    emit connected();
}

void GpsdConnection::onReadyRead()
{
    const QByteArray data = m_socket.readAll();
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
    if (!out.isEmpty())
        emit nmeaReceived(out);
}

// gpsd's reports are JSON objects, one per line; everything else it relays came from the receiver.
void GpsdConnection::appendNmea(QByteArray &out, const char *begin, const char *end)
{
    if (*begin == '{')
        return;
    out.append(begin, end - begin);
}

void GpsdConnection::onFailure()
{
    if (!m_active)
        return;
    const QString reason = m_socket.errorString();
    const QString message = m_wasConnected ? QStringLiteral("Lost gpsd at %1: %2").arg(m_endpoint.text(), reason)
                                           : QStringLiteral("gpsd at %1 does not answer: %2").arg(m_endpoint.text(), reason);
    // Both errorOccurred and disconnected can come for one loss; after close() the second is ignored.
    close();
    emit lost(message);
}

} // namespace tolvanic
