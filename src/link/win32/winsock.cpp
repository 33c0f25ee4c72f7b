/*
 * Starts Winsock once and turns addresses and error codes into the forms the socket classes share.
 * numericAddress yields a SocketAddress that can go straight to bind or sendto, while addressText
 * and addressPort read a sockaddr back, picking the IPv4 or IPv6 layout from its family. An
 * error's text falls back from fixed words to the system's message, then to the bare number.
 */
#include "link/win32/winsock.h"

#include <cstring>
#include <mutex>

namespace tolvanic::win32 {

void startWinsock()
{
    // A thread that comes while another is starting Winsock waits until that is done; later calls
    // do nothing.
    static std::once_flag started;
    std::call_once(started, [] {
        WSADATA data{};
        ::WSAStartup(MAKEWORD(2, 2), &data);
    });
}

std::optional<SocketAddress> numericAddress(const std::string &text, std::uint16_t port)
{
    startWinsock();
    addrinfo hints{};
    // With these flags the text is only parsed, so a host name fails at once instead of waiting on
    // DNS.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    hints.ai_family = AF_UNSPEC;
    // Naming one socket type avoids the same address coming back once per type. The result serves
    // TCP as well, since a sockaddr holds no protocol.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo *found = nullptr;
    const std::string service = std::to_string(port);
    if (text.empty() || ::getaddrinfo(text.c_str(), service.c_str(), &hints, &found) != 0 || !found)
        return std::nullopt;
    SocketAddress address;
    std::memcpy(&address.storage, found->ai_addr, found->ai_addrlen);
    address.length = static_cast<int>(found->ai_addrlen);
    ::freeaddrinfo(found);
    // Only the dotted form of IPv4 counts, as on Linux: Windows would also take "127.1".
    if (address.family() == AF_INET) {
        in_addr strict{};
        if (::inet_pton(AF_INET, text.c_str(), &strict) != 1)
            return std::nullopt;
    }
    return address;
}

std::string addressText(const sockaddr *address)
{
    char text[INET6_ADDRSTRLEN + 16] = {};
    if (address->sa_family == AF_INET6) {
        const auto *v6 = reinterpret_cast<const sockaddr_in6 *>(address);
        if (IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr)) {
            in_addr v4{};
            std::memcpy(&v4, &v6->sin6_addr.s6_addr[12], 4);
            ::inet_ntop(AF_INET, &v4, text, sizeof text);
            return text;
        }
        ::getnameinfo(address, sizeof(sockaddr_in6), text, sizeof text, nullptr, 0, NI_NUMERICHOST);
        return text;
    }
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(address)->sin_addr, text, sizeof text);
    return text;
}

std::uint16_t addressPort(const sockaddr *address)
{
    if (address->sa_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 *>(address)->sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in *>(address)->sin_port);
}

std::string socketErrorText(int error)
{
    switch (error) {
    case WSAEADDRINUSE:
        return "The bound address is already in use";
    case WSAEACCES:
        return "The address is protected";
    case WSAEADDRNOTAVAIL:
        return "The address is not available";
    case WSAECONNREFUSED:
        return "Connection refused";
    default:
        break;
    }
    char *text = nullptr;
    const DWORD length = ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                              FORMAT_MESSAGE_IGNORE_INSERTS,
                                          nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<char *>(&text), 0,
                                          nullptr);
    std::string message = length && text ? std::string(text, length) : "Winsock error " + std::to_string(error);
    if (text)
        ::LocalFree(text);
    // System messages usually end in a full stop, a return and a newline; they come off from the
    // back, one per round.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
        message.pop_back();
    return message;
}

} // namespace tolvanic::win32
