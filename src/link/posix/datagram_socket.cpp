#include "link/posix/datagram_socket.h"

#include "link/posix/error_text.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

namespace tolvanic::link::posix {

namespace {

// Datagrams not for the group a socket listens to, passed over in one receive() before it
// gives the loop back.
constexpr int kPassedOverAtOnce = 64;

int openSocket(int family)
{
    return ::socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

void enable(int fd, int level, int option)
{
    const int on = 1;
    ::setsockopt(fd, level, option, &on, sizeof on);
}

// The interfaces a group is joined on beyond the default one: those that are up and carry
// multicast, and the loopback one, which Linux does not mark so although programs send there.
std::set<unsigned> multicastInterfaces()
{
    std::set<unsigned> indexes;
    ifaddrs *list = nullptr;
    if (::getifaddrs(&list) != 0)
        return indexes;
    for (const ifaddrs *i = list; i; i = i->ifa_next) {
        const unsigned flags = i->ifa_flags;
        if ((flags & IFF_UP) && (flags & (IFF_MULTICAST | IFF_LOOPBACK)))
            if (const unsigned index = ::if_nametoindex(i->ifa_name))
                indexes.insert(index);
    }
    ::freeifaddrs(list);
    return indexes;
}

bool join(int fd, const SocketAddress &group, unsigned interface)
{
    if (group.family() == AF_INET) {
        ip_mreqn request{};
        request.imr_multiaddr = reinterpret_cast<const sockaddr_in *>(&group.storage)->sin_addr;
        request.imr_ifindex = static_cast<int>(interface);
        return ::setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request) == 0;
    }
    ipv6_mreq request{};
    request.ipv6mr_multiaddr = reinterpret_cast<const sockaddr_in6 *>(&group.storage)->sin6_addr;
    request.ipv6mr_interface = interface;
    return ::setsockopt(fd, IPPROTO_IPV6, IPV6_JOIN_GROUP, &request, sizeof request) == 0;
}

bool sameHost(const in6_addr &a, const SocketAddress &b)
{
    return std::memcmp(&a, &reinterpret_cast<const sockaddr_in6 *>(&b.storage)->sin6_addr, sizeof a) == 0;
}

} // namespace

PosixDatagramSocket::~PosixDatagramSocket()
{
    close();
}

std::string PosixDatagramSocket::bind(const std::string &address, std::uint16_t port)
{
    close();
    const std::optional<SocketAddress> local = numericAddress(address, port);
    if (!local)
        return errorText(EINVAL);
    std::string failure;
    if (isMulticast(*local)) {
        failure = bindGroup(*local);
    } else {
        m_fd = openSocket(local->family());
        if (m_fd < 0 || ::bind(m_fd, local->get(), local->length) != 0)
            failure = socketErrorText(errno);
    }
    if (!failure.empty()) {
        close();
        return failure;
    }
    watchReadable();
    return {};
}

std::string PosixDatagramSocket::bindGroup(const SocketAddress &group)
{
    // Other programs listen on the same group and port (they share it the same way). Bound to
    // the group, the socket gets the group's datagrams and nothing sent to this host's own
    // addresses.
    const auto openShared = [this](int family) {
        m_fd = openSocket(family);
        if (m_fd >= 0) {
            enable(m_fd, SOL_SOCKET, SO_REUSEADDR);
            enable(m_fd, SOL_SOCKET, SO_REUSEPORT);
        }
        return m_fd >= 0;
    };
    if (!openShared(group.family()))
        return socketErrorText(errno);
    if (::bind(m_fd, group.get(), group.length) != 0) {
        const int error = errno;
        const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(&group.storage);
        if (group.family() != AF_INET6 || in6->sin6_scope_id != 0)
            return socketErrorText(error);
        // A link-scoped IPv6 group (ff02::) is bound only with an interface named; bound to
        // every address instead, the socket passes over what was not sent to the group.
        ::close(m_fd);
        if (!openShared(AF_INET6))
            return socketErrorText(errno);
        sockaddr_in6 any{};
        any.sin6_family = AF_INET6;
        any.sin6_port = in6->sin6_port;
        if (::bind(m_fd, reinterpret_cast<const sockaddr *>(&any), sizeof any) != 0)
            return socketErrorText(errno);
        enable(m_fd, IPPROTO_IPV6, IPV6_RECVPKTINFO);
        m_filterGroup = group;
    }
    if (group.family() == AF_INET)
        enable(m_fd, IPPROTO_IP, IP_MULTICAST_LOOP);
    else
        enable(m_fd, IPPROTO_IPV6, IPV6_MULTICAST_LOOP);
    return joinGroup(group);
}

std::string PosixDatagramSocket::joinGroup(const SocketAddress &group)
{
    // The default interface, and every interface that carries multicast: the sender may send to
    // the group on any of them, often on the loopback one alone. One that takes it is enough.
    bool joined = join(m_fd, group, 0);
    int error = joined ? 0 : errno;
    for (const unsigned index : multicastInterfaces()) {
        if (join(m_fd, group, index))
            joined = true;
        else if (errno != EADDRINUSE) // already joined there as the default interface
            error = errno;
    }
    return joined ? std::string() : socketErrorText(error);
}

void PosixDatagramSocket::close()
{
    if (m_watch)
        m_reactor.unwatch(m_watch);
    m_watch = 0;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_filterGroup.reset();
}

std::uint16_t PosixDatagramSocket::localPort() const
{
    if (m_fd < 0)
        return 0;
    SocketAddress local;
    local.length = sizeof local.storage;
    if (::getsockname(m_fd, local.get(), &local.length) != 0)
        return 0;
    return portOf(local);
}

void PosixDatagramSocket::onReadable(std::function<void()> readable)
{
    m_readable = std::move(readable);
    watchReadable();
}

void PosixDatagramSocket::watchReadable()
{
    if (m_fd < 0 || m_watch || !m_readable)
        return;
    m_watch = m_reactor.watch(m_fd, Reactor::Direction::Read, [this] {
        // A copy: the handler may close this socket or set another.
        const std::function<void()> readable = m_readable;
        if (readable)
            readable();
    });
}

std::optional<Datagram> PosixDatagramSocket::receive()
{
    if (m_fd < 0)
        return std::nullopt;
    // One buffer for every datagram: a flood must not cost a fresh 64 KiB each.
    if (m_buffer.size() < kMaxDatagram)
        m_buffer.resize(kMaxDatagram);
    for (int passedOver = 0; passedOver < kPassedOverAtOnce;) {
        SocketAddress from;
        iovec part{m_buffer.data(), m_buffer.size()};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in6_pktinfo))];
        msghdr message{};
        message.msg_name = from.get();
        message.msg_namelen = sizeof from.storage;
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(m_fd, &message, 0);
        if (n < 0) {
            // An earlier send's "port unreachable" is reported here, once; the datagrams behind
            // it still wait.
            if (errno == ECONNREFUSED || errno == EINTR) {
                ++passedOver;
                continue;
            }
            return std::nullopt;
        }
        from.length = message.msg_namelen;
        if (m_filterGroup) {
            bool toGroup = false;
            for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
                if (c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_PKTINFO) {
                    in6_pktinfo info;
                    std::memcpy(&info, CMSG_DATA(c), sizeof info);
                    toGroup = sameHost(info.ipi6_addr, *m_filterGroup);
                }
            if (!toGroup) {
                ++passedOver;
                continue;
            }
        }
        return Datagram{std::string(m_buffer.data(), static_cast<std::size_t>(n)), DatagramPeer{addressText(from), portOf(from)}};
    }
    return std::nullopt;
}

void PosixDatagramSocket::send(const DatagramPeer &to, std::string_view bytes)
{
    if (m_fd < 0)
        return;
    const std::optional<SocketAddress> peer = numericAddress(to.address, to.port);
    if (!peer)
        return;
    SocketAddress local;
    local.length = sizeof local.storage;
    if (::getsockname(m_fd, local.get(), &local.length) != 0)
        return;
    const SocketAddress target = inFamily(*peer, local.family());
    ::sendto(m_fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL, target.get(), target.length);
}

} // namespace tolvanic::link::posix
