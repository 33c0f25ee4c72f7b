/*
 * Classifies and rewrites address texts through Winsock, and works out broadcast addresses from
 * each interface's address and mask. The functions that reach getaddrinfo or open a socket call
 * startWinsock first, because Winsock refuses those calls until it has been started. Numeric
 * parsing never looks up a name.
 */
#include "platform/network_address.h"

#include <mutex>
#include <vector>

#include <winsock2.h>
#include <ws2tcpip.h>

namespace tolvanic {

namespace {

// call_once makes this cheap to repeat and lets several threads arrive together: the later ones
// wait until the first has finished the startup.
void startWinsock()
{
    static std::once_flag started;
    std::call_once(started, [] {
        WSADATA data{};
        ::WSAStartup(MAKEWORD(2, 2), &data);
    });
}

} // namespace

bool isNumericAddress(const std::string &text)
{
    if (text.empty())
        return false;
    startWinsock();
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICHOST;
    hints.ai_family = AF_UNSPEC;
    addrinfo *found = nullptr;
    if (::getaddrinfo(text.c_str(), nullptr, &hints, &found) != 0 || !found)
        return false;
    const bool v4 = found->ai_family == AF_INET;
    ::freeaddrinfo(found);
    // Only the dotted form of IPv4 counts: Windows would also take "127.1".
    in_addr strict{};
    return !v4 || ::inet_pton(AF_INET, text.c_str(), &strict) == 1;
}

std::string numericAddressText(const std::string &text)
{
    if (!isNumericAddress(text))
        return text;
    startWinsock();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo *found = nullptr;
    if (::getaddrinfo(text.c_str(), nullptr, &hints, &found) != 0 || !found)
        return text;
    char written[NI_MAXHOST] = {};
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
    startWinsock();
    // The socket carries no traffic; WSAIoctl needs one to ask for the interface list.
    const SOCKET probe = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (probe == INVALID_SOCKET)
        return false;
    std::vector<INTERFACE_INFO> interfaces(64);
    DWORD bytes = 0;
    const int result = ::WSAIoctl(probe, SIO_GET_INTERFACE_LIST, nullptr, 0, interfaces.data(),
                                  static_cast<DWORD>(interfaces.size() * sizeof(INTERFACE_INFO)), &bytes, nullptr, nullptr);
    ::closesocket(probe);
    if (result != 0)
        return false;
    // Cut down to the entries the call filled in, so that the loop does not read the zeroed rest
    // as interfaces.
    interfaces.resize(bytes / sizeof(INTERFACE_INFO));
    for (const INTERFACE_INFO &i : interfaces) {
        if ((i.iiFlags & IFF_BROADCAST) == 0)
            continue;
        // Windows reports 255.255.255.255 as every network's broadcast address; the network's
        // own is its address with the host part all ones.
        const ULONG address = i.iiAddress.AddressIn.sin_addr.s_addr;
        const ULONG mask = i.iiNetmask.AddressIn.sin_addr.s_addr;
        if (mask != INADDR_BROADCAST && ((address & mask) | ~mask) == wanted.s_addr)
            return true;
    }
    return false;
}

} // namespace tolvanic
