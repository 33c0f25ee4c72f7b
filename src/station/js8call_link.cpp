#include "station/js8call_link.h"

namespace tolvanic {

QByteArray js8callSetGrid(const QString &grid)
{
    return QByteArrayLiteral("{\"type\":\"STATION.SET_GRID\",\"value\":\"") + grid.toUtf8() +
           QByteArrayLiteral("\",\"params\":{}}\n");
}

Js8callLink::Js8callLink(QObject *parent) : QObject(parent)
{
    m_state = QStringLiteral("JS8Call: connecting");
    m_retry.setSingleShot(true);
    m_retry.setInterval(kRetryMs);
    connect(&m_retry, &QTimer::timeout, this, &Js8callLink::attempt);
    connect(&m_socket, &QTcpSocket::connected, this, &Js8callLink::connected);
    connect(&m_socket, &QTcpSocket::errorOccurred, this, &Js8callLink::lost);
    connect(&m_socket, &QTcpSocket::disconnected, this, &Js8callLink::lost);
    // JS8Call reports events of its own on the same connection; this side has no use for them.
    connect(&m_socket, &QTcpSocket::readyRead, this, [this] { m_socket.readAll(); });
}

Js8callLink::~Js8callLink()
{
    // Closing reports a lost connection, which must not reach members already gone.
    m_socket.disconnect(this);
    m_socket.abort();
}

void Js8callLink::start(const QString &host, quint16 port)
{
    m_host = host;
    m_port = port;
    attempt();
}

void Js8callLink::attempt()
{
    m_socket.abort();
    ++m_attempts;
    // The same timer bounds the attempt: a host that never answers is tried again as well.
    m_retry.start();
    m_socket.connectToHost(m_host, m_port);
}

void Js8callLink::connected()
{
    m_retry.stop();
    setState(QStringLiteral("JS8Call: connected"));
    sendGrid();
}

void Js8callLink::lost()
{
    if (m_socket.state() == QAbstractSocket::ConnectedState)
        return; // an error that leaves the connection up (a write that failed once)
    setState(QStringLiteral("JS8Call: not reachable"));
    // The attempt's own timer is still running after a refusal; after a lost connection the
    // next try waits as long.
    if (!m_retry.isActive())
        m_retry.start();
}

void Js8callLink::setGrid(const QString &grid)
{
    if (grid == m_grid)
        return;
    m_grid = grid;
    sendGrid();
}

void Js8callLink::sendGrid()
{
    if (m_grid.isEmpty() || m_socket.state() != QAbstractSocket::ConnectedState)
        return;
    m_socket.write(js8callSetGrid(m_grid));
    setState(QStringLiteral("JS8Call: %1 sent").arg(m_grid));
}

void Js8callLink::setState(const QString &text)
{
    if (text == m_state)
        return;
    m_state = text;
    emit stateChanged(m_state);
}

} // namespace tolvanic
