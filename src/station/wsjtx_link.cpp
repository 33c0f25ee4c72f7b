#include "station/wsjtx_link.h"

#include "station/wsjtx_message.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>

#include <algorithm>

namespace tolvanic {

namespace {

QString addressText(const QHostAddress &address, quint16 port)
{
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(address.toString())
                             : address.toString();
    return QStringLiteral("%1:%2").arg(host).arg(port);
}

// Heartbeat, Status, Decode, Clear, QSO Logged, Close, WSPR Decode, Logged ADIF.
bool isInstanceMessage(std::uint32_t type)
{
    return type <= 3 || type == 5 || type == 6 || type == 10 || type == 12;
}

} // namespace

WsjtxLink::WsjtxLink(QObject *parent) : QObject(parent)
{
    m_state = QStringLiteral("WSJT-X: waiting");
    connect(&m_socket, &QUdpSocket::readyRead, this, &WsjtxLink::readDatagrams);
    m_silenceCheck.setInterval(kSilenceMs / 4);
    connect(&m_silenceCheck, &QTimer::timeout, this, &WsjtxLink::forgetSilent);
}

bool WsjtxLink::listen(const QHostAddress &address, quint16 port)
{
    m_socket.close();
    m_instances.clear();
    m_failure.clear();
    m_group.clear();
    bool ok = false;
    if (address.isMulticast()) {
        // JTAlert, GridTracker and others listen on the same group and port. Bound to the group,
        // the socket gets the group's datagrams and nothing sent to this host's own addresses.
        const auto shared = QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint;
        ok = m_socket.bind(address, port, shared);
        if (!ok && address.protocol() == QAbstractSocket::IPv6Protocol && address.scopeId().isEmpty()) {
            // A link-scoped IPv6 group (ff02::) can only be bound with an interface named; bound
            // to every address instead, the socket drops what was not sent to the group.
            m_socket.close();
            ok = m_socket.bind(QHostAddress(QHostAddress::AnyIPv6), port, shared);
        }
        ok = ok && joinGroup(address);
        m_group = address;
    } else {
        ok = m_socket.bind(address, port);
    }
    if (!ok) {
        m_failure = QStringLiteral("cannot listen on %1: %2").arg(addressText(address, port), m_socket.errorString());
        m_socket.close();
    } else {
        m_silenceCheck.start();
    }
    updateState();
    return ok;
}

bool WsjtxLink::joinGroup(const QHostAddress &group)
{
    // The default interface, and every interface that carries multicast: WSJT-X sends to the
    // group on the interfaces its settings name, often the loopback one alone.
    bool joined = m_socket.joinMulticastGroup(group);
    for (const QNetworkInterface &i : QNetworkInterface::allInterfaces()) {
        const auto flags = i.flags();
        // Linux's loopback interface carries no multicast flag, yet WSJT-X can send there.
        const bool carries = flags.testFlag(QNetworkInterface::CanMulticast) || flags.testFlag(QNetworkInterface::IsLoopBack);
        if (flags.testFlag(QNetworkInterface::IsUp) && carries)
            joined = m_socket.joinMulticastGroup(group, i) || joined;
    }
    return joined;
}

void WsjtxLink::setGrid(const QString &grid)
{
    if (grid == m_grid)
        return;
    m_grid = grid;
    // A change goes out at once: it comes from the receiver, not from the network.
    for (Instance &i : m_instances)
        sendLocation(i);
    updateState();
}

void WsjtxLink::readDatagrams()
{
    while (m_socket.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket.receiveDatagram();
        const QHostAddress to = datagram.destinationAddress();
        if (!m_group.isNull() && !to.isNull() && !to.isEqual(m_group, QHostAddress::TolerantConversion))
            continue;
        const QByteArray &bytes = datagram.data();
        const auto message =
            decodeWsjtxMessage(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        if (message && datagram.senderPort() > 0)
            heard(*message, datagram.senderAddress(), static_cast<quint16>(datagram.senderPort()));
    }
    updateState();
}

WsjtxLink::Instance *WsjtxLink::instanceFor(const WsjtxMessage &m, const QHostAddress &address, quint16 port,
                                            bool &isNew)
{
    // One program may run several instances ("WSJT-X - rig2"), each with its own socket.
    const auto found = std::find_if(m_instances.begin(), m_instances.end(), [&](const Instance &i) {
        return i.id == m.id && i.address.isEqual(address, QHostAddress::TolerantConversion) && i.port == port;
    });
    isNew = found == m_instances.end();
    if (!isNew)
        return &*found;
    Instance *slot = nullptr;
    if (m_instances.size() < kMaxInstances) {
        slot = &m_instances.emplace_back();
    } else {
        // An instance that sent a Status is a program at work; the others may be made up.
        auto oldest = m_instances.end();
        for (auto it = m_instances.begin(); it != m_instances.end(); ++it)
            if (!it->statusHeard && (oldest == m_instances.end() || it->lastHeard < oldest->lastHeard))
                oldest = it;
        if (oldest == m_instances.end())
            return nullptr;
        slot = &*oldest;
        *slot = Instance{};
    }
    slot->id = m.id;
    slot->address = address;
    slot->port = port;
    return slot;
}

void WsjtxLink::heard(const WsjtxMessage &m, const QHostAddress &address, quint16 port)
{
    // What servers send to instances (a Location like ours, a Reply, a Replay ...) is no instance
    // speaking: on a shared group other servers' traffic may pass by.
    if (!isInstanceMessage(m.type))
        return;
    if (m.type == static_cast<std::uint32_t>(WsjtxType::Close)) {
        std::erase_if(m_instances, [&](const Instance &i) {
            return i.id == m.id && i.address.isEqual(address, QHostAddress::TolerantConversion) && i.port == port;
        });
        return;
    }
    bool isNew = false;
    Instance *const found = instanceFor(m, address, port, isNew);
    if (!found)
        return;
    Instance &i = *found;
    i.lastHeard.start();
    i.schema = std::max(i.schema, answerSchema(m));
    if (m.deGrid) {
        i.statusHeard = true;
        i.deGrid = QString::fromUtf8(m.deGrid->data(), static_cast<qsizetype>(m.deGrid->size()));
    }
    // Again at each heartbeat until a Status shows the grid: WSJT-X ignores a Location while
    // "Accept UDP requests" is off, and the user may tick it later.
    const bool heartbeat = m.type == static_cast<std::uint32_t>(WsjtxType::Heartbeat);
    if (isNew || (heartbeat && !confirmed(i)))
        answer(i);
}

void WsjtxLink::answer(Instance &i)
{
    if (m_grid.isEmpty() || (i.lastSent.isValid() && !i.lastSent.hasExpired(m_answerIntervalMs)))
        return;
    if (!m_answerWindow.isValid() || m_answerWindow.hasExpired(m_answerIntervalMs)) {
        m_answerWindow.start();
        m_answersInWindow = 0;
    }
    if (m_answersInWindow >= kMaxAnswersPerInterval)
        return;
    ++m_answersInWindow;
    sendLocation(i);
}

void WsjtxLink::sendLocation(Instance &i)
{
    if (m_grid.isEmpty())
        return;
    const QByteArray grid = m_grid.toUtf8();
    const std::string datagram =
        encodeWsjtxLocation(i.id, std::string_view(grid.constData(), static_cast<std::size_t>(grid.size())), i.schema);
    m_socket.writeDatagram(datagram.data(), static_cast<qint64>(datagram.size()), i.address, i.port);
    i.lastSent.start();
}

bool WsjtxLink::confirmed(const Instance &i) const
{
    return !m_grid.isEmpty() && i.statusHeard && i.deGrid.compare(m_grid, Qt::CaseInsensitive) == 0;
}

void WsjtxLink::forgetSilent()
{
    std::erase_if(m_instances, [](const Instance &i) { return i.lastHeard.hasExpired(kSilenceMs); });
    updateState();
}

void WsjtxLink::updateState()
{
    QString text;
    if (!m_failure.isEmpty()) {
        text = QStringLiteral("WSJT-X: ") + m_failure;
    } else if (m_instances.empty()) {
        text = QStringLiteral("WSJT-X: waiting");
    } else if (m_grid.isEmpty()) {
        text = QStringLiteral("WSJT-X: no grid yet");
    } else {
        const auto total = static_cast<qsizetype>(m_instances.size());
        const auto done = static_cast<qsizetype>(
            std::count_if(m_instances.begin(), m_instances.end(), [this](const Instance &i) { return confirmed(i); }));
        if (done == total)
            text = QStringLiteral("WSJT-X: %1 \u2713").arg(m_grid);
        else if (done > 0)
            text = QStringLiteral("WSJT-X: %1 \u2713 %2 of %3").arg(m_grid).arg(done).arg(total);
        else
            text = QStringLiteral("WSJT-X: %1 sent").arg(m_grid);
    }
    if (text == m_state)
        return;
    m_state = text;
    emit stateChanged(m_state);
}

} // namespace tolvanic
