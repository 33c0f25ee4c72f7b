/*
 * Classifies and rewrites address texts with the system's own parser, and looks for broadcast
 * addresses in its interface list. AI_NUMERICHOST keeps getaddrinfo from looking up names, so a
 * host name fails at once instead of waiting for a resolver. Text that isNumericAddress refuses is
 * handed back by numericAddressText untouched.
 */
#include "platform/network_address.h"

#include <cstring>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace tolvanic {

bool isNumericAddress(const std::string &text)
{
    if (text.empty())
        return false;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo *found = nullptr;
    if (::getaddrinfo(text.c_str(), nullptr, &hints, &found) != 0 || !found)
        return false;
    const bool v4 = found->ai_family == AF_INET;
    ::freeaddrinfo(found);
    // Only the dotted form of IPv4 counts: the system would also take "127.1" or "0x7f.1".
    in_addr strict{};
    return !v4 || ::inet_pton(AF_INET, text.c_str(), &strict) == 1;
}

std::string numericAddressText(const std::string &text)
{
    if (!isNumericAddress(text))
        return text;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo *found = nullptr;
    if (::getaddrinfo(text.c_str(), nullptr, &hints, &found) != 0 || !found)
        return text;
    char written[NI_MAXHOST] = {};
    // NI_NUMERICHOST asks for the digits and not for a host name; if the conversion fails, the
    // caller gets its own text back.
    const int status = ::getnameinfo(found->ai_addr, static_cast<socklen_t>(found->ai_addrlen), written, sizeof written,
                                     nullptr, 0, NI_NUMERICHOST);
    ::freeaddrinfo(found);
    return status == 0 ? std::string(written) : text;
}

bool isBroadcastAddress(const std::string &text)
{
    in_addr wanted{};
    if (::inet_pton(AF_INET, text.c_str(), &wanted) != 1)
        return false;
    if (wanted.s_addr == INADDR_BROADCAST)
        return true;
    ifaddrs *interfaces = nullptr;
    if (::getifaddrs(&interfaces) != 0)
        return false;
    bool found = false;
    for (const ifaddrs *i = interfaces; i && !found; i = i->ifa_next) {
        // On a point-to-point link ifa_broadaddr shares its storage with the peer's address, so it
        // is a broadcast address only when IFF_BROADCAST is set.
        if ((i->ifa_flags & IFF_BROADCAST) == 0 || !i->ifa_broadaddr || i->ifa_broadaddr->sa_family != AF_INET)
            continue;
        sockaddr_in broadcast{};
        std::memcpy(&broadcast, i->ifa_broadaddr, sizeof broadcast);
        // Both sides are in network byte order, so they compare without conversion.
        found = broadcast.sin_addr.s_addr == wanted.s_addr;
    }
    ::freeifaddrs(interfaces);
    return found;
}

} // namespace tolvanic
