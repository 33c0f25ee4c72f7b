#pragma once
// "HOST:PORT" as the user writes it for a station program: a host name or address, and a port
// that may be left out. An IPv6 address goes in brackets ("[::1]:2237").
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvanic {

struct HostPort {
    std::string host;
    std::uint16_t port = 0;
    bool operator==(const HostPort &) const = default;
};

// Nullopt for an empty host, a port that is not 1-65535, or unbalanced brackets.
std::optional<HostPort> parseHostPort(std::string_view text, std::uint16_t defaultPort);

// Back to text: "host:port", an IPv6 address in brackets.
std::string hostPortText(const HostPort &address);

} // namespace tolvanic
