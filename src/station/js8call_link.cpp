/*
 * Hands every socket event, timer expiry and caller's request to m_exchange with the current
 * monotonic time, and carries out on the TCP socket the steps that come back. Each of these paths
 * ends in carryOut, which also sets the single timer again and reports a changed state text.
 */
#include "station/js8call_link.h"

#include "station/js8call_api.h"
#include "station/monotonic_ms.h"

#include <algorithm>

#include <sys/socket.h>

namespace tolvanic {

QByteArray js8callSetGrid(const QString &grid, qint64 id)
{
    return QByteArray::fromStdString(js8callSetGridRequest(grid.toStdString(), id));
}

Js8callLink::Js8callLink(QObject *parent) : QObject(parent)
{
    m_state = QString::fromStdString(m_exchange.stateText());
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &Js8callLink::tick);
    connect(&m_socket, &QTcpSocket::connected, this, &Js8callLink::connected);
    connect(&m_socket, &QTcpSocket::readyRead, this, &Js8callLink::readLines);
    // A refused connection reports an error but no disconnect, so both signals lead to lost().
    connect(&m_socket, &QTcpSocket::errorOccurred, this, &Js8callLink::lost);
    connect(&m_socket, &QTcpSocket::disconnected, this, &Js8callLink::lost);
}

Js8callLink::~Js8callLink()
{
    // Closing reports a lost connection, which must not reach members already gone.
    m_socket.disconnect(this);
    m_socket.abort();
}

void Js8callLink::start(const QString &host, quint16 port)
{
    // Stored before the exchange runs, since a Connect step carries no address and carryOut reads
    // these members.
    m_host = host;
    m_port = port;
    carryOut(m_exchange.start(monotonicMs()));
}

void Js8callLink::setGrid(const QString &grid) { carryOut(m_exchange.setGrid(grid.toStdString(), monotonicMs())); }

void Js8callLink::connected() { carryOut(m_exchange.connected(monotonicMs())); }

void Js8callLink::readLines()
{
    // TCP keeps no message borders, so the data may end in the middle of a line; it is passed on
    // uncut.
    const QByteArray data = m_socket.readAll();
    carryOut(m_exchange.received(std::string_view(data.constData(), static_cast<std::size_t>(data.size())), monotonicMs()));
}

void Js8callLink::lost()
{
    if (m_socket.state() == QAbstractSocket::ConnectedState)
        return; // an error that leaves the connection up
    const QByteArray data = m_socket.readAll(); // what came before the close
    carryOut(m_exchange.lost(std::string_view(data.constData(), static_cast<std::size_t>(data.size())), monotonicMs()));
}

void Js8callLink::tick() { carryOut(m_exchange.tick(monotonicMs())); }

void Js8callLink::carryOut(const Js8callSteps &steps)
{
    for (const Js8callStep &step : steps) {
        switch (step.kind) {
        case Js8callStep::Kind::Connect:
            m_socket.connectToHost(m_host, m_port);
            break;
        case Js8callStep::Kind::Send:
            if (m_socket.state() == QAbstractSocket::ConnectedState)
                m_socket.write(QByteArray::fromStdString(step.bytes));
            break;
        case Js8callStep::Kind::HalfClose:
            // Bytes still in Qt's own buffer have to reach the kernel first, as nothing can be
            // written after SHUT_WR. Only the sending half ends, so answers still arrive in
            // readLines().
            m_socket.flush();
            ::shutdown(static_cast<int>(m_socket.socketDescriptor()), SHUT_WR);
            break;
        case Js8callStep::Kind::Close:
            m_socket.abort();
            break;
        }
    }
    // Due at 1500 with the clock at 1200 waits 300 ms; a time already past waits 0. The upper
    // bound of a day keeps the value within int.
    if (const auto due = m_exchange.dueMs())
        m_timer.start(static_cast<int>(std::clamp<std::int64_t>(*due - monotonicMs(), 0, 24 * 3600 * 1000)));
    else
        m_timer.stop();
    const QString state = QString::fromStdString(m_exchange.stateText());
    if (state == m_state)
        return;
    // Stored before the signal, so a slot that calls stateText() gets the new text.
    m_state = state;
    emit stateChanged(m_state);
}

} // namespace tolvanic
