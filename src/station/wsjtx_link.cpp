#include "station/wsjtx_link.h"

#include "station/monotonic_ms.h"
#include "station/wsjtx_message.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>

namespace tolvanic {

namespace {

QString addressText(const QHostAddress &address, quint16 port)
{
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(address.toString())
                             : address.toString();
    return QStringLiteral("%1:%2").arg(host).arg(port);
}

// One host, one text: an IPv4 sender heard on an IPv6 socket is its IPv4 address.
std::string endpointAddress(const QHostAddress &address)
{
    bool isIpv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIpv4);
    return (isIpv4 ? QHostAddress(ipv4) : address).toString().toStdString();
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
    m_instances.restart();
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
        m_instances.restart(
            QStringLiteral("cannot listen on %1: %2").arg(addressText(address, port), m_socket.errorString()).toStdString());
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
    send(m_instances.setGrid(grid.toStdString(), monotonicMs()));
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
        if (message && datagram.senderPort() > 0) {
            const WsjtxEndpoint from{endpointAddress(datagram.senderAddress()), static_cast<quint16>(datagram.senderPort())};
            send(m_instances.heard(*message, from, monotonicMs()));
        }
    }
    updateState();
}

void WsjtxLink::send(const std::vector<WsjtxDatagram> &datagrams)
{
    for (const WsjtxDatagram &d : datagrams)
        m_socket.writeDatagram(d.bytes.data(), static_cast<qint64>(d.bytes.size()),
                               QHostAddress(QString::fromStdString(d.to.address)), d.to.port);
}

void WsjtxLink::forgetSilent()
{
    m_instances.forgetSilent(monotonicMs());
    updateState();
}

void WsjtxLink::updateState()
{
    const QString text = QString::fromStdString(m_instances.stateText());
    if (text == m_state)
        return;
    m_state = text;
    emit stateChanged(m_state);
}

} // namespace tolvanic
