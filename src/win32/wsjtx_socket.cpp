/*
 * Listens for WSJT-X datagrams on one UDP socket and sends back what the instance tracker decides.
 * listen() opens the socket and hands its event to the loop; readDatagrams() then decodes each
 * datagram, passes it to m_instances and sends the replies that returns. setGrid() uses the same
 * send path, and a timer lets silent instances be forgotten. Each of these paths ends in
 * updateState(), which reports the state text when it differs from the last one. close() undoes it
 * all and can be called repeatedly.
 */
#include "win32/wsjtx_socket.h"

#include "core/host_port.h"

#include <cstring>

#include <mstcpip.h>

// Not in every MinGW header set; the value is Windows'.
#ifndef SIO_UDP_CONNRESET
#define SIO_UDP_CONNRESET _WSAIOW(IOC_VENDOR, 12)
#endif

namespace tolvanic::win32 {

namespace {

bool isMulticast(const SocketAddress &a)
{
    if (a.family() == AF_INET6)
        return IN6_IS_ADDR_MULTICAST(&reinterpret_cast<const sockaddr_in6 *>(a.get())->sin6_addr);
    // IN_MULTICAST looks at the top bits of a host-order value, hence the ntohl.
    return IN_MULTICAST(ntohl(reinterpret_cast<const sockaddr_in *>(a.get())->sin_addr.s_addr));
}

// The IPv4 addresses of the interfaces that are up and carry multicast, the loopback one
// included: WSJT-X sends to the group on the interfaces its settings name, often that one alone.
std::vector<in_addr> multicastInterfaces(SOCKET socket)
{
    std::vector<INTERFACE_INFO> interfaces(64);
    DWORD bytes = 0;
    if (::WSAIoctl(socket, SIO_GET_INTERFACE_LIST, nullptr, 0, interfaces.data(),
                   static_cast<DWORD>(interfaces.size() * sizeof(INTERFACE_INFO)), &bytes, nullptr, nullptr) != 0)
        return {};
    std::vector<in_addr> found;
    for (std::size_t n = 0; n < bytes / sizeof(INTERFACE_INFO); ++n) {
        const INTERFACE_INFO &i = interfaces[n];
        // Loopback is accepted even if it lacks the multicast flag, but an interface that is down
        // is left out.
        if ((i.iiFlags & IFF_UP) && (i.iiFlags & (IFF_MULTICAST | IFF_LOOPBACK)))
            found.push_back(i.iiAddress.AddressIn.sin_addr);
    }
    return found;
}

} // namespace

WsjtxSocket::WsjtxSocket(EventLoop &loop, std::function<void(const std::string &)> stateChanged)
    : m_loop(loop), m_stateChanged(std::move(stateChanged))
{
    startWinsock();
}

WsjtxSocket::~WsjtxSocket() { close(); }

void WsjtxSocket::close()
{
    if (m_silenceTimer)
        m_loop.cancel(m_silenceTimer);
    m_silenceTimer = 0;
    if (m_event != WSA_INVALID_EVENT) {
        // The loop has to let go of the event before its handle is closed, or it would wait on an
        // invalid handle.
        m_loop.unwatch(m_event);
        ::WSACloseEvent(m_event);
        m_event = WSA_INVALID_EVENT;
    }
    if (m_socket != INVALID_SOCKET)
        ::closesocket(m_socket);
    m_socket = INVALID_SOCKET;
}

bool WsjtxSocket::listen(const std::string &host, std::uint16_t port)
{
    close();
    m_instances.restart();
    const std::optional<SocketAddress> address = numericAddress(host, port);
    // This stays the reported error when the host is not a numeric address and no socket is ever
    // made.
    int error = WSAEADDRNOTAVAIL;
    bool ok = false;
    if (address) {
        m_socket = ::socket(address->family(), SOCK_DGRAM, IPPROTO_UDP);
        if (m_socket != INVALID_SOCKET) {
            ok = isMulticast(*address) ? bindGroup(*address, port) : ::bind(m_socket, address->get(), address->length) == 0;
            // Read straight after the failing call, since later Winsock calls, closing the socket
            // among them, can replace the code.
            error = ok ? 0 : ::WSAGetLastError();
        } else {
            error = ::WSAGetLastError();
        }
    }
    if (ok) {
        // A Location to an instance that has just closed brings back an ICMP "port unreachable",
        // which Windows would report at the next read as a reset of the whole socket.
        BOOL report = FALSE;
        DWORD bytes = 0;
        ::WSAIoctl(m_socket, SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &bytes, nullptr, nullptr);
        // WSAEventSelect also makes the socket nonblocking, and readDatagrams() relies on that:
        // its loop ends when recvfrom finds nothing instead of hanging.
        m_event = ::WSACreateEvent();
        ::WSAEventSelect(m_socket, m_event, FD_READ);
        m_loop.watch(m_event, [this] { readDatagrams(); });
        // Checking four times per silence period means a silent instance is noticed at most about
        // a quarter period late.
        m_silenceTimer = m_loop.every(WsjtxInstances::kSilenceMs / 4, [this] {
            m_instances.forgetSilent(EventLoop::nowMs());
            updateState();
        });
    } else {
        // A parsed address is shown in its normalised form, and anything else as it was given.
        const std::string shown = address ? addressText(address->get()) : host;
        m_instances.restart("cannot listen on " + hostPortText({shown, port}) + ": " + socketErrorText(error));
        close();
    }
    updateState();
    return ok;
}

// JTAlert, GridTracker and others listen on the same group and port, so the port is shared.
// Windows cannot bind a socket to a group's address: it is bound to every address, and hears
// what is sent to this host's port as well as the group's.
bool WsjtxSocket::bindGroup(const SocketAddress &group, std::uint16_t port)
{
    // Has to be set before bind(), as it has no effect on an address already bound.
    const BOOL share = TRUE;
    ::setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char *>(&share), sizeof share);
    // The storage starts zeroed, and a zero address means every local address in both families, so
    // filling in family and port is enough.
    SocketAddress any;
    any.storage.ss_family = static_cast<ADDRESS_FAMILY>(group.family());
    if (group.family() == AF_INET6) {
        auto *v6 = reinterpret_cast<sockaddr_in6 *>(&any.storage);
        v6->sin6_port = htons(port);
        any.length = sizeof(sockaddr_in6);
    } else {
        auto *v4 = reinterpret_cast<sockaddr_in *>(&any.storage);
        v4->sin_port = htons(port);
        any.length = sizeof(sockaddr_in);
    }
    if (::bind(m_socket, any.get(), any.length) != 0)
        return false;
    if (group.family() == AF_INET6) {
        ipv6_mreq join{};
        join.ipv6mr_multiaddr = reinterpret_cast<const sockaddr_in6 *>(group.get())->sin6_addr;
        // A group written with a scope joins on that interface; scope 0 leaves the choice to the
        // system.
        join.ipv6mr_interface = reinterpret_cast<const sockaddr_in6 *>(group.get())->sin6_scope_id;
        return ::setsockopt(m_socket, IPPROTO_IPV6, IPV6_ADD_MEMBERSHIP, reinterpret_cast<const char *>(&join),
                            sizeof join) == 0;
    }
    ip_mreq join{};
    join.imr_multiaddr = reinterpret_cast<const sockaddr_in *>(group.get())->sin_addr;
    // The interface is still zero here, so this first join goes to the system's default one.
    bool joined = ::setsockopt(m_socket, IPPROTO_IP, IP_ADD_MEMBERSHIP, reinterpret_cast<const char *>(&join),
                               sizeof join) == 0;
    for (const in_addr &interface : multicastInterfaces(m_socket)) {
        join.imr_interface = interface;
        // One success is enough. Joining again on the default interface fails because the socket
        // is already a member there, and the earlier result is kept through "|| joined".
        joined = ::setsockopt(m_socket, IPPROTO_IP, IP_ADD_MEMBERSHIP, reinterpret_cast<const char *>(&join),
                              sizeof join) == 0 ||
                 joined;
    }
    return joined;
}

void WsjtxSocket::setGrid(const std::string &grid)
{
    // The tracker decides who is to be told and returns the datagrams; an empty list sends
    // nothing.
    send(m_instances.setGrid(grid, EventLoop::nowMs()));
    updateState();
}

void WsjtxSocket::readDatagrams()
{
    // Resets the event and clears its record before the reads, so a datagram that arrives during
    // the loop signals it again. Done afterwards, it could wipe out that signal and leave the
    // datagram waiting.
    WSANETWORKEVENTS events{};
    ::WSAEnumNetworkEvents(m_socket, m_event, &events);
    // Static, to keep 64 KB off the stack.
    static char buffer[65536];
    for (;;) {
        sockaddr_storage from{};
        int fromLength = sizeof from;
        const int n = ::recvfrom(m_socket, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &fromLength);
        // Zero is not an error: an empty datagram goes on to the decoder like any other.
        if (n < 0) {
            const int error = ::WSAGetLastError();
            if (error == WSAEMSGSIZE || error == WSAECONNRESET)
                continue; // a datagram too big for any message of the protocol, or an old ICMP
            // Normally WSAEWOULDBLOCK, meaning the queue is drained; other errors also end this
            // round.
            break;
        }
        const auto *sender = reinterpret_cast<const sockaddr *>(&from);
        const std::uint16_t port = addressPort(sender);
        const auto message = decodeWsjtxMessage(std::string_view(buffer, static_cast<std::size_t>(n)));
        // Port 0 cannot be answered, so such a sender is not recorded. The view into the buffer is
        // used up here, before the next read overwrites it.
        if (message && port > 0)
            send(m_instances.heard(*message, {addressText(sender), port}, EventLoop::nowMs()));
    }
    // Once for the whole batch, so a burst of datagrams leads to at most one state report from
    // here.
    updateState();
}

void WsjtxSocket::send(const std::vector<WsjtxDatagram> &datagrams)
{
    for (const WsjtxDatagram &d : datagrams) {
        std::optional<SocketAddress> to = numericAddress(d.to.address, d.to.port);
        if (!to)
            continue;
        // The tracker keeps senders as addressText() wrote them, with mapped addresses turned into
        // plain IPv4, and an IPv6 socket cannot send to an IPv4 address structure.
        if (to->family() == AF_INET && m_socket != INVALID_SOCKET) {
            // An IPv4 sender heard on an IPv6 socket is answered at its mapped address.
            sockaddr_storage own{};
            int ownLength = sizeof own;
            if (::getsockname(m_socket, reinterpret_cast<sockaddr *>(&own), &ownLength) == 0 && own.ss_family == AF_INET6) {
                sockaddr_in6 mapped{};
                mapped.sin6_family = AF_INET6;
                mapped.sin6_port = htons(d.to.port);
                // Bytes 0 to 9 stay zero, 10 and 11 are 0xff, and the IPv4 address fills 12 to 15:
                // 192, 0, 2, 7 gives ::ffff:192.0.2.7.
                mapped.sin6_addr.s6_addr[10] = 0xff;
                mapped.sin6_addr.s6_addr[11] = 0xff;
                std::memcpy(&mapped.sin6_addr.s6_addr[12], &reinterpret_cast<const sockaddr_in *>(to->get())->sin_addr, 4);
                std::memcpy(&to->storage, &mapped, sizeof mapped);
                to->length = sizeof mapped;
            }
        }
        ::sendto(m_socket, d.bytes.data(), static_cast<int>(d.bytes.size()), 0, to->get(), to->length);
    }
}

std::uint16_t WsjtxSocket::localPort() const
{
    sockaddr_storage own{};
    int length = sizeof own;
    // Asks the system for the port really bound, which matters after listen() with port 0, where
    // Windows picks one. The result is 0 while nothing is open.
    if (m_socket == INVALID_SOCKET || ::getsockname(m_socket, reinterpret_cast<sockaddr *>(&own), &length) != 0)
        return 0;
    return addressPort(reinterpret_cast<const sockaddr *>(&own));
}

void WsjtxSocket::updateState()
{
    const std::string text = m_instances.stateText();
    if (text == m_state)
        return;
    // Stored before the callback, so if that leads back here with the same text, the comparison
    // above ends it.
    m_state = text;
    if (m_stateChanged)
        m_stateChanged(m_state);
}

} // namespace tolvanic::win32
