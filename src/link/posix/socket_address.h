#pragma once
// Socket addresses as the POSIX links use them: parsed from numeric text, written as text.
#include <sys/socket.h>

#include <cstdint>
#include <optional>
#include <string>

namespace tolvanic::link::posix {

struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;

    int family() const { return storage.ss_family; }
    const sockaddr *get() const { return reinterpret_cast<const sockaddr *>(&storage); }
    sockaddr *get() { return reinterpret_cast<sockaddr *>(&storage); }
};

// A numeric IPv4 or IPv6 address ("fe80::1%lo" with its scope) and a port; nothing for a name.
std::optional<SocketAddress> numericAddress(const std::string &address, std::uint16_t port);
bool isMulticast(const SocketAddress &address);
// The address alone; an IPv4 address mapped into IPv6 is given as the IPv4 one.
std::string addressText(const SocketAddress &address);
std::uint16_t portOf(const SocketAddress &address);
// The same host in the family of a socket: an IPv4 address is mapped for an IPv6 socket.
SocketAddress inFamily(const SocketAddress &address, int family);

} // namespace tolvanic::link::posix
