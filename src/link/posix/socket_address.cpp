/*
 * Converts between numeric text and the socket address structures of IPv4 and IPv6, without asking
 * a name server. Each function chooses the structure to read by the stored family. An IPv4 address
 * can travel inside an IPv6 one: inFamily() wraps it for an IPv6 socket and addressText() unwraps
 * it for display.
 */
#include "link/posix/socket_address.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cstring>

namespace tolvanic::link::posix {

std::optional<SocketAddress> numericAddress(const std::string &address, std::uint16_t port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // One socket type keeps getaddrinfo() from listing the address once per type; the type is not
    // kept in the result.
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo *found = nullptr;
    if (::getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found)
        return std::nullopt;
    SocketAddress result;
    std::memcpy(&result.storage, found->ai_addr, found->ai_addrlen);
    result.length = found->ai_addrlen;
    ::freeaddrinfo(found);
    return result;
}

bool isMulticast(const SocketAddress &address)
{
    if (address.family() == AF_INET) {
        const auto *in = reinterpret_cast<const sockaddr_in *>(&address.storage);
        return IN_MULTICAST(ntohl(in->sin_addr.s_addr));
    }
    if (address.family() == AF_INET6) {
        const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(&address.storage);
        return IN6_IS_ADDR_MULTICAST(&in6->sin6_addr);
    }
    return false;
}

std::string addressText(const SocketAddress &address)
{
    SocketAddress shown = address;
    if (address.family() == AF_INET6) {
        const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(&address.storage);
        if (IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr)) {
            sockaddr_in in{};
            in.sin_family = AF_INET;
            in.sin_port = in6->sin6_port;
            // The last four of the 16 bytes, 12 to 15, hold the IPv4 address, already in network
            // order.
            std::memcpy(&in.sin_addr, in6->sin6_addr.s6_addr + 12, 4);
            shown = SocketAddress{};
            std::memcpy(&shown.storage, &in, sizeof in);
            shown.length = sizeof in;
        }
    }
    char host[NI_MAXHOST];
    // NI_NUMERICHOST prevents a reverse lookup, which could block. An address of no known family
    // gives empty text.
    if (::getnameinfo(shown.get(), shown.length, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0)
        return {};
    return host;
}

std::uint16_t portOf(const SocketAddress &address)
{
    if (address.family() == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in *>(&address.storage)->sin_port);
    if (address.family() == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 *>(&address.storage)->sin6_port);
    return 0;
}

SocketAddress inFamily(const SocketAddress &address, int family)
{
    // Only IPv4 into IPv6 is converted; any other pairing comes back unchanged, even an IPv6
    // address asked for as IPv4.
    if (family != AF_INET6 || address.family() != AF_INET)
        return address;
    const auto *in = reinterpret_cast<const sockaddr_in *>(&address.storage);
    sockaddr_in6 in6{};
    in6.sin6_family = AF_INET6;
    in6.sin6_port = in->sin_port;
    // The mapped form: bytes 0 to 9 stay zero, 10 and 11 are ff, 12 to 15 take the IPv4 address.
    in6.sin6_addr.s6_addr[10] = 0xff;
    in6.sin6_addr.s6_addr[11] = 0xff;
    std::memcpy(in6.sin6_addr.s6_addr + 12, &in->sin_addr, 4);
    SocketAddress mapped;
    std::memcpy(&mapped.storage, &in6, sizeof in6);
    mapped.length = sizeof in6;
    return mapped;
}

} // namespace tolvanic::link::posix
