/*
 * Receives and sends UDP datagrams on one non-blocking socket, bound to a plain address or joined
 * to a multicast group. bind() sets up the socket, its event and the loop's watch, and close()
 * undoes them; a failed bind leaves the socket closed. When the event is signalled, ready() grants
 * a budget of datagrams and runs the handler, which can fetch them through receive() until that
 * returns nothing. For a group, receive() passes over datagrams sent to other addresses, where the
 * system tells the destination. Buffer and budget are members without a lock, so calls belong on
 * the loop's thread.
 */
#include "link/win32/winsock_datagram_socket.h"

#include <cstring>
#include <vector>

#include <mstcpip.h>

// Not in every MinGW header set; the value is Windows'.
#ifndef SIO_UDP_CONNRESET
#define SIO_UDP_CONNRESET _WSAIOW(IOC_VENDOR, 12)
#endif

namespace tolvanic::link::win32 {

using tolvanic::win32::addressPort;
using tolvanic::win32::addressText;
using tolvanic::win32::numericAddress;
using tolvanic::win32::SocketAddress;
using tolvanic::win32::socketErrorText;

namespace {

bool isMulticast(const SocketAddress &a)
{
    if (a.family() == AF_INET6)
        return IN6_IS_ADDR_MULTICAST(&reinterpret_cast<const sockaddr_in6 *>(a.get())->sin6_addr);
    // IN_MULTICAST tests the top bits of a host-order value, hence the ntohl; it holds for a first
    // byte of 224 to 239.
    return IN_MULTICAST(ntohl(reinterpret_cast<const sockaddr_in *>(a.get())->sin_addr.s_addr));
}

// The IPv4 addresses of the interfaces that are up and carry multicast, the loopback one
// included: WSJT-X sends to the group on the interfaces its settings name, often that one alone.
std::vector<in_addr> multicastInterfaces(SOCKET socket)
{
    // Room for 64 interfaces. If the list does not fit, the call fails and the result is empty,
    // which leaves bindGroup with the join on the default interface alone.
    std::vector<INTERFACE_INFO> interfaces(64);
    DWORD bytes = 0;
    if (::WSAIoctl(socket, SIO_GET_INTERFACE_LIST, nullptr, 0, interfaces.data(),
                   static_cast<DWORD>(interfaces.size() * sizeof(INTERFACE_INFO)), &bytes, nullptr, nullptr) != 0)
        return {};
    std::vector<in_addr> found;
    for (std::size_t n = 0; n < bytes / sizeof(INTERFACE_INFO); ++n) {
        const INTERFACE_INFO &i = interfaces[n];
        // Loopback is taken on its own flag, even where the system does not mark it as carrying
        // multicast.
        if ((i.iiFlags & IFF_UP) && (i.iiFlags & (IFF_MULTICAST | IFF_LOOPBACK)))
            found.push_back(i.iiAddress.AddressIn.sin_addr);
    }
    return found;
}

// Whether the destination a control message names is the group's address.
bool sentToGroup(const WSAMSG &message, const SocketAddress &group)
{
    // The first packet-info entry of the group's family decides; entries of other kinds are
    // skipped. The data is copied out because its place in the control buffer need not be aligned
    // for the struct.
    for (WSACMSGHDR *c = WSA_CMSG_FIRSTHDR(&message); c; c = WSA_CMSG_NXTHDR(&message, c)) {
        if (group.family() == AF_INET && c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
            IN_PKTINFO info{};
            std::memcpy(&info, WSA_CMSG_DATA(c), sizeof info);
            return std::memcmp(&info.ipi_addr, &reinterpret_cast<const sockaddr_in *>(group.get())->sin_addr,
                               sizeof info.ipi_addr) == 0;
        }
        if (group.family() == AF_INET6 && c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_PKTINFO) {
            IN6_PKTINFO info{};
            std::memcpy(&info, WSA_CMSG_DATA(c), sizeof info);
            return std::memcmp(&info.ipi6_addr, &reinterpret_cast<const sockaddr_in6 *>(group.get())->sin6_addr,
                               sizeof info.ipi6_addr) == 0;
        }
    }
    return true; // nothing said where it went: heard, as without the filter
}

} // namespace

WinsockDatagramSocket::WinsockDatagramSocket(tolvanic::win32::EventLoop &loop) : m_loop(loop)
{
    tolvanic::win32::startWinsock();
}

WinsockDatagramSocket::~WinsockDatagramSocket()
{
    close();
}

void WinsockDatagramSocket::close()
{
    // The loop must let go of the event before its handle is closed, or it would wait on a dead
    // handle. Resetting each member makes a second close() harmless, as when bind() closes and the
    // destructor closes again.
    if (m_event != WSA_INVALID_EVENT) {
        m_loop.unwatch(m_event);
        ::WSACloseEvent(m_event);
        m_event = WSA_INVALID_EVENT;
    }
    if (m_socket != INVALID_SOCKET)
        ::closesocket(m_socket);
    m_socket = INVALID_SOCKET;
    // receiveOne() takes a null pointer as "no filter", so a later bind to a plain address goes
    // back to recvfrom.
    m_recvMsg = nullptr;
}

std::string WinsockDatagramSocket::bind(const std::string &host, std::uint16_t port)
{
    // Binding again replaces the old socket, even if the new address then turns out to be
    // unusable.
    close();
    const std::optional<SocketAddress> address = numericAddress(host, port);
    if (!address)
        return socketErrorText(WSAEADDRNOTAVAIL);
    m_socket = ::socket(address->family(), SOCK_DGRAM, IPPROTO_UDP);
    if (m_socket == INVALID_SOCKET)
        return socketErrorText(::WSAGetLastError());
    const bool group = isMulticast(*address);
    if (group ? !bindGroup(*address, port) : ::bind(m_socket, address->get(), address->length) != 0) {
        // Read before close(), whose own Winsock calls could overwrite the thread's last error.
        const int error = ::WSAGetLastError();
        close();
        return socketErrorText(error);
    }
    if (group)
        filterGroup(*address);
    // An answer to an instance that has just closed brings back an ICMP "port unreachable",
    // which Windows would report at the next read as a reset of the whole socket.
    BOOL report = FALSE;
    DWORD bytes = 0;
    ::WSAIoctl(m_socket, SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &bytes, nullptr, nullptr);
    m_event = ::WSACreateEvent();
    // Non-blocking from here on.
    ::WSAEventSelect(m_socket, m_event, FD_READ);
    // The callback holds a bare this; the close() in the destructor removes the watch before the
    // object goes.
    m_loop.watch(m_event, [this] { ready(); });
    return {};
}

// JTAlert, GridTracker and others listen on the same group and port, so the port is shared.
bool WinsockDatagramSocket::bindGroup(const SocketAddress &group, std::uint16_t port)
{
    // Has to be set before the bind, which is when the port's sharing is decided.
    const BOOL share = TRUE;
    ::setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char *>(&share), sizeof share);
    // Windows does not bind a socket to a multicast address, so it takes the wildcard address with
    // the group's port. Unicast datagrams and those for other groups can then arrive too, which is
    // why filterGroup() follows.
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
        // The scope in the address picks the interface, as 3 does in "ff02::1%3"; with 0 the
        // system chooses.
        join.ipv6mr_interface = reinterpret_cast<const sockaddr_in6 *>(group.get())->sin6_scope_id;
        return ::setsockopt(m_socket, IPPROTO_IPV6, IPV6_ADD_MEMBERSHIP, reinterpret_cast<const char *>(&join),
                            sizeof join) == 0;
    }
    ip_mreq join{};
    join.imr_multiaddr = reinterpret_cast<const sockaddr_in *>(group.get())->sin_addr;
    // The zeroed interface means the system's default one. The loop below then joins on each
    // interface by address, and one success anywhere is enough: joining where the socket is
    // already a member fails without harm.
    bool joined = ::setsockopt(m_socket, IPPROTO_IP, IP_ADD_MEMBERSHIP, reinterpret_cast<const char *>(&join),
                               sizeof join) == 0;
    for (const in_addr &interface : multicastInterfaces(m_socket)) {
        join.imr_interface = interface;
        joined = ::setsockopt(m_socket, IPPROTO_IP, IP_ADD_MEMBERSHIP, reinterpret_cast<const char *>(&join),
                              sizeof join) == 0 ||
                 joined;
    }
    return joined;
}

void WinsockDatagramSocket::filterGroup(const SocketAddress &group)
{
    const DWORD on = TRUE;
    const bool v6 = group.family() == AF_INET6;
    if (::setsockopt(m_socket, v6 ? IPPROTO_IPV6 : IPPROTO_IP, v6 ? IPV6_PKTINFO : IP_PKTINFO,
                     reinterpret_cast<const char *>(&on), sizeof on) != 0)
        return; // a system that cannot tell: everything at the port is heard
    GUID id = WSAID_WSARECVMSG;
    LPFN_WSARECVMSG recvMsg = nullptr;
    DWORD bytes = 0;
    if (::WSAIoctl(m_socket, SIO_GET_EXTENSION_FUNCTION_POINTER, &id, sizeof id, &recvMsg, sizeof recvMsg, &bytes,
                   nullptr, nullptr) != 0)
        return;
    // Set only once both the option and the function are there, so receiveOne() never filters
    // without destinations to look at.
    m_recvMsg = recvMsg;
    m_group = group;
}

std::optional<WinsockDatagramSocket::Received> WinsockDatagramSocket::receiveOne()
{
    // Back to full size before each read; receive() copies the datagram out, so the next read may
    // overwrite it.
    m_buffer.resize(kMaxDatagram);
    Received r;
    int fromLength = sizeof r.from;
    int n = 0;
    if (m_recvMsg) {
        WSABUF data{static_cast<ULONG>(m_buffer.size()), m_buffer.data()};
        char control[256];
        WSAMSG message{};
        message.name = reinterpret_cast<sockaddr *>(&r.from);
        message.namelen = fromLength;
        message.lpBuffers = &data;
        message.dwBufferCount = 1;
        message.Control = {sizeof control, control};
        DWORD got = 0;
        if (m_recvMsg(m_socket, &message, &got, nullptr, nullptr) != 0)
            n = SOCKET_ERROR;
        else
            n = static_cast<int>(got);
        if (n != SOCKET_ERROR)
            r.toGroup = sentToGroup(message, m_group);
    } else {
        n = ::recvfrom(m_socket, m_buffer.data(), static_cast<int>(m_buffer.size()), 0,
                       reinterpret_cast<sockaddr *>(&r.from), &fromLength);
    }
    if (n == SOCKET_ERROR) {
        const int error = ::WSAGetLastError();
        // The buffer is full and the rest of the datagram is lost; what fitted is still passed on.
        if (error == WSAEMSGSIZE) {
            r.length = m_buffer.size(); // cut at the buffer
            return r;
        }
        // Returned as a datagram for someone else, so that receive() goes on to the next one;
        // nullopt would end its loop with datagrams still queued.
        if (error == WSAECONNRESET) {
            r.toGroup = false; // an old ICMP for an earlier send: passed over
            return r;
        }
        return std::nullopt;
    }
    r.length = static_cast<std::size_t>(n);
    return r;
}

std::optional<Datagram> WinsockDatagramSocket::receive()
{
    while (m_socket != INVALID_SOCKET && m_budget > 0) {
        // Datagrams passed over count as well, so a flood for other groups cannot hold the loop.
        // With a budget of 3 and two of them first, only one more is read this turn.
        --m_budget;
        const std::optional<Received> r = receiveOne();
        if (!r)
            return std::nullopt;
        if (!r->toGroup)
            continue;
        const auto *sender = reinterpret_cast<const sockaddr *>(&r->from);
        return Datagram{m_buffer.substr(0, r->length), {addressText(sender), addressPort(sender)}};
    }
    return std::nullopt;
}

void WinsockDatagramSocket::ready()
{
    // Reading the events also resets the event, which would otherwise stay signalled and bring the
    // loop back here every turn.
    WSANETWORKEVENTS events{};
    ::WSAEnumNetworkEvents(m_socket, m_event, &events);
    // A budget of 0 afterwards means the turn was cut short, or that the queue ended exactly
    // there; the latter costs one extra turn that finds nothing.
    m_budget = kDatagramsPerTurn;
    if (m_readable)
        m_readable();
    else
        while (receive()) {
        }
    // What is left waits for the next turn; Windows posts FD_READ again only after a read, so
    // the event is set here rather than trusted to come.
    if (m_budget == 0 && m_event != WSA_INVALID_EVENT)
        ::WSASetEvent(m_event);
}

void WinsockDatagramSocket::send(const DatagramPeer &to, std::string_view bytes)
{
    if (m_socket == INVALID_SOCKET)
        return;
    // Only numeric addresses are accepted; for a host name the datagram is dropped without a
    // report.
    std::optional<SocketAddress> address = numericAddress(to.address, to.port);
    if (!address)
        return;
    if (address->family() == AF_INET) {
        // An IPv4 sender heard on an IPv6 socket is answered at its mapped address.
        sockaddr_storage own{};
        int ownLength = sizeof own;
        if (::getsockname(m_socket, reinterpret_cast<sockaddr *>(&own), &ownLength) == 0 && own.ss_family == AF_INET6) {
            // Ten zero bytes, two of ff, then the four IPv4 bytes make the mapped form. The IPv4
            // address is copied out before the storage it lies in is overwritten.
            sockaddr_in6 mapped{};
            mapped.sin6_family = AF_INET6;
            mapped.sin6_port = htons(to.port);
            mapped.sin6_addr.s6_addr[10] = 0xff;
            mapped.sin6_addr.s6_addr[11] = 0xff;
            std::memcpy(&mapped.sin6_addr.s6_addr[12], &reinterpret_cast<const sockaddr_in *>(address->get())->sin_addr, 4);
            std::memcpy(&address->storage, &mapped, sizeof mapped);
            address->length = sizeof mapped;
        }
    }
    ::sendto(m_socket, bytes.data(), static_cast<int>(bytes.size()), 0, address->get(), address->length);
}

std::uint16_t WinsockDatagramSocket::localPort() const
{
    // After a bind to port 0 this gives the port the system chose; 0 means there is no bound
    // socket to ask.
    sockaddr_storage own{};
    int length = sizeof own;
    if (m_socket == INVALID_SOCKET || ::getsockname(m_socket, reinterpret_cast<sockaddr *>(&own), &length) != 0)
        return 0;
    return addressPort(reinterpret_cast<const sockaddr *>(&own));
}

} // namespace tolvanic::link::win32
