#include "station/receiver_share.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <algorithm>

namespace tolvanic {

namespace {

// What one socket holds in Qt's buffer and the kernel's beyond the share's own queue: a client
// that stops reading costs at most this much more before its queue starts to fill.
constexpr qint64 kSocketBytes = 16 * 1024;

} // namespace

ReceiverShare::ReceiverShare(std::function<void(const std::string &)> say, QObject *parent, ShareLimits limits)
    : QObject(parent), m_drainBytes(limits.drainBytes), m_share(*this, std::move(say), limits)
{
    m_share.onCountChanged([this] { emit countChanged(); });
    connect(&m_server, &QTcpServer::newConnection, this, [this] { m_share.listenerReadable(); });
}

ReceiverShare::~ReceiverShare()
{
    // Going: nobody is told of the clients it lets go.
    m_share.onCountChanged({});
    m_share.stop();
}

std::string ReceiverShare::listen(const ShareAddress &address)
{
    const QHostAddress host = address.host == "localhost" ? QHostAddress(QHostAddress::LocalHost)
                                                           : QHostAddress(QString::fromStdString(address.host));
    // The accepted connections are taken at once, and those past the limit closed at once.
    m_server.setMaxPendingConnections(64);
    if (m_server.listen(host, address.port))
        return {};
    return m_server.errorString().toStdString();
}

void ReceiverShare::closeListener()
{
    m_server.close();
}

std::optional<int> ReceiverShare::accept()
{
    QTcpSocket *socket = m_server.nextPendingConnection();
    if (!socket)
        return std::nullopt;
    const int id = m_nextId++;
    socket->setParent(nullptr);
    // Qt reads no more than the share drains at once, so a client that sends without end fills
    // no buffer of ours; what waits beyond it stays in the kernel until it is drained.
    socket->setReadBufferSize(static_cast<qint64>(m_drainBytes));
    socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, static_cast<int>(kSocketBytes));
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_sockets.emplace(id, socket);
    connect(socket, &QTcpSocket::readyRead, this, [this, id] { m_share.clientReadable(id); });
    // A close or a failure shows as a drain that finds the socket gone.
    connect(socket, &QTcpSocket::disconnected, this, [this, id] { m_share.clientReadable(id); });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, id] { m_share.clientReadable(id); });
    connect(socket, &QTcpSocket::bytesWritten, this, [this, id] { m_share.clientWritable(id); });
    return id;
}

std::optional<std::size_t> ReceiverShare::send(int client, std::string_view bytes)
{
    const auto it = m_sockets.find(client);
    if (it == m_sockets.end() || it->second->state() != QAbstractSocket::ConnectedState)
        return std::nullopt;
    QTcpSocket *socket = it->second;
    // Qt's write buffer has no bound of its own: it takes only what keeps it under ours, and the
    // rest waits in the share's queue, which is bounded.
    const qint64 room = kSocketBytes - socket->bytesToWrite();
    if (room <= 0)
        return std::size_t(0);
    const qint64 n = std::min<qint64>(room, static_cast<qint64>(bytes.size()));
    const qint64 written = socket->write(bytes.data(), n);
    if (written < 0)
        return std::nullopt;
    return static_cast<std::size_t>(written);
}

std::optional<std::size_t> ReceiverShare::drain(int client, std::size_t limit)
{
    const auto it = m_sockets.find(client);
    if (it == m_sockets.end())
        return std::nullopt;
    QTcpSocket *socket = it->second;
    // A read, not a skip: reading is what lets Qt read on from the kernel once its bounded
    // buffer was full.
    m_drained.resize(limit);
    const qint64 n = socket->read(m_drained.data(), static_cast<qint64>(limit));
    // Gone once it is no longer connected, whatever it sent before it went.
    if (n < 0 || socket->state() != QAbstractSocket::ConnectedState)
        return std::nullopt;
    return static_cast<std::size_t>(n);
}

void ReceiverShare::close(int client)
{
    const auto it = m_sockets.find(client);
    if (it == m_sockets.end())
        return;
    QTcpSocket *socket = it->second;
    m_sockets.erase(it);
    // Closing reports the close, which must not reach the share for a client it let go.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void ReceiverShare::watchWritable(int, bool)
{
    // Qt reports a socket writable (bytesWritten) only after bytes went out, so a silent
    // client costs nothing without being told.
}

} // namespace tolvanic
