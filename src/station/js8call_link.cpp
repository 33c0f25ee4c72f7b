#include "station/js8call_link.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <cstring>
#include <utility>

#include <sys/socket.h>

namespace tolvanic {

namespace {

const QString kNotReachable = QStringLiteral("JS8Call: not reachable");

// JS8Call echoes the id as it was sent, a number; its own events carry ids as strings.
bool isId(const QJsonValue &value, qint64 id)
{
    if (value.isString())
        return value.toString() == QString::number(id);
    return value.isDouble() && value.toInteger(id + 1) == id;
}

} // namespace

QByteArray js8callSetGrid(const QString &grid, qint64 id)
{
    return QByteArrayLiteral("{\"type\":\"STATION.SET_GRID\",\"value\":\"") + grid.toUtf8() +
           QByteArrayLiteral("\",\"params\":{\"_ID\":") + QByteArray::number(id) + QByteArrayLiteral("}}\n");
}

Js8callLink::Js8callLink(QObject *parent) : QObject(parent)
{
    m_state = QStringLiteral("JS8Call: no grid yet");
    for (QTimer *timer : {&m_settle, &m_deadline, &m_retry})
        timer->setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    m_retry.setInterval(kRetryMs);
    connect(&m_settle, &QTimer::timeout, this, &Js8callLink::sendRequest);
    connect(&m_deadline, &QTimer::timeout, this, &Js8callLink::timedOut);
    connect(&m_retry, &QTimer::timeout, this, &Js8callLink::attempt);
    connect(&m_socket, &QTcpSocket::connected, this, &Js8callLink::connected);
    connect(&m_socket, &QTcpSocket::readyRead, this, &Js8callLink::readLines);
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
    m_host = host;
    m_port = port;
    attempt();
}

void Js8callLink::setGrid(const QString &grid)
{
    if (grid.isEmpty() || grid == m_grid)
        return;
    m_grid = grid;
    if (m_phase != Phase::Idle || m_retry.isActive() || m_grid == m_confirmed)
        return;
    attempt();
}

void Js8callLink::attempt()
{
    if (m_grid.isEmpty() || m_port == 0 || m_phase != Phase::Idle)
        return;
    m_retry.stop();
    m_phase = Phase::Asking;
    m_sent = m_grid;
    // Milliseconds since the epoch, as JS8Call's own clients number their requests; never the
    // same twice, so that a late answer to an earlier request cannot pass for this one's.
    m_id = std::max(m_id + 1, QDateTime::currentMSecsSinceEpoch());
    m_partial.clear();
    m_discarding = false;
    ++m_attempts;
    m_deadline.start(kAnswerMs);
    m_socket.connectToHost(m_host, m_port);
}

void Js8callLink::connected()
{
    if (m_phase == Phase::Asking)
        m_settle.start();
}

void Js8callLink::sendRequest()
{
    if (m_phase == Phase::Asking && m_socket.state() == QAbstractSocket::ConnectedState)
        m_socket.write(js8callSetGrid(m_sent, m_id));
}

void Js8callLink::readLines()
{
    const QByteArray data = m_socket.readAll();
    const char *begin = data.constData();
    const char *const end = begin + data.size();
    while (m_phase == Phase::Asking && begin < end) {
        const auto *lineFeed = static_cast<const char *>(std::memchr(begin, '\n', static_cast<std::size_t>(end - begin)));
        const qsizetype length = (lineFeed ? lineFeed : end) - begin;
        if (!m_discarding && m_partial.size() + length > kMaxLineLength) {
            m_partial.clear();
            m_discarding = true;
        }
        if (!m_discarding)
            m_partial.append(begin, length);
        if (!lineFeed)
            break;
        if (m_discarding)
            m_discarding = false;
        else
            handleLine(std::exchange(m_partial, QByteArray()));
        begin = lineFeed + 1;
    }
}

// JS8Call also reports events of its own (RIG.FREQ ...) on the connection; only the answer to
// this exchange's request, or the refusal of the connection, ends it.
void Js8callLink::handleLine(const QByteArray &line)
{
    const QJsonDocument document = QJsonDocument::fromJson(line);
    if (!document.isObject())
        return;
    const QJsonObject o = document.object();
    const QString type = o.value(QLatin1String("type")).toString();
    const QString value = o.value(QLatin1String("value")).toString();
    if (type == QLatin1String("API.ERROR") && value == QLatin1String("Connections Full")) {
        finish(QStringLiteral("JS8Call: connections full: JS8Call allows no more API connections "
                              "(its TCP server settings)"),
               false);
        return;
    }
    if (type != QLatin1String("STATION.GRID") ||
        !isId(o.value(QLatin1String("params")).toObject().value(QLatin1String("_ID")), m_id))
        return;
    // JS8Call keeps the case it is given, and answers with its own grid when it does not take one.
    if (value.compare(m_sent, Qt::CaseInsensitive) == 0)
        finish(QStringLiteral("JS8Call: %1 \u2713").arg(m_sent), true);
    else
        finish(QStringLiteral("JS8Call: %1 not accepted: in JS8Call tick \"Allow setting station information "
                              "(Grid, Info, Status, etc) from the APIs\" (File, Settings, Reporting)")
                   .arg(m_sent),
               false);
}

void Js8callLink::lost()
{
    if (m_phase == Phase::Idle || m_socket.state() == QAbstractSocket::ConnectedState)
        return; // after the exchange, or an error that leaves the connection up
    if (m_phase == Phase::Asking) {
        readLines(); // what came before the close
        if (m_phase == Phase::Asking)
            finish(kNotReachable, false);
        return;
    }
    closed();
}

void Js8callLink::timedOut()
{
    if (m_phase == Phase::Asking)
        finish(kNotReachable, false);
    else if (m_phase == Phase::Closing)
        closed();
}

void Js8callLink::finish(const QString &state, bool confirmed)
{
    m_settle.stop();
    setState(state);
    m_wasConfirmed = confirmed;
    if (confirmed)
        m_confirmed = m_sent;
    if (m_socket.state() != QAbstractSocket::ConnectedState) {
        closed();
        return;
    }
    // Only this side's half: JS8Call closes the other once it has seen the end, which is when
    // its connection is free again.
    m_phase = Phase::Closing;
    m_deadline.start(kCloseMs);
    m_socket.flush();
    ::shutdown(static_cast<int>(m_socket.socketDescriptor()), SHUT_WR);
}

void Js8callLink::closed()
{
    m_phase = Phase::Idle;
    m_deadline.stop();
    m_socket.abort();
    if (!m_wasConfirmed)
        m_retry.start();
    else if (m_grid != m_confirmed)
        // A grid that came during the exchange; not from within the socket's own signal.
        QTimer::singleShot(0, this, &Js8callLink::attempt);
}
void Js8callLink::setState(const QString &text)
{
    if (text == m_state)
        return;
    m_state = text;
    emit stateChanged(m_state);
}

} // namespace tolvanic
