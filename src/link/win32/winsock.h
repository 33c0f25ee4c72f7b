#pragma once
// What the Windows links need of Winsock: starting it, numeric addresses to and from text, and
// an error's text.
#include <cstdint>
#include <optional>
#include <string>

#include <winsock2.h>
#include <ws2tcpip.h>

namespace tolvanic::win32 {

// WSAStartup, once for the process; Windows ends Winsock with it.
void startWinsock();

struct SocketAddress {
    sockaddr_storage storage{};
    int length = 0;
    const sockaddr *get() const { return reinterpret_cast<const sockaddr *>(&storage); }
    int family() const { return storage.ss_family; }
};

// A numeric IPv4 or IPv6 address (an IPv6 one may name its scope: "fe80::1%3"); nullopt for
// anything else, host names included.
std::optional<SocketAddress> numericAddress(const std::string &text, std::uint16_t port);

// The address as numeric text, an IPv4 address mapped into IPv6 as the IPv4 address; its port.
std::string addressText(const sockaddr *address);
std::uint16_t addressPort(const sockaddr *address);

// What a Winsock error code means, in the words the Linux build's socket layer uses where it
// has words for it.
std::string socketErrorText(int error);

} // namespace tolvanic::win32
