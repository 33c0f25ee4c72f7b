#pragma once
// "HOST:PORT" as the user writes it, for gpsd and the station programs alike: a host name or
// address, and a port that may be left out. An IPv6 address goes in brackets ("[::1]:2237"); a
// bare one ("::1") is taken whole as the host. Std only.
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

// Nullopt for an empty host, a host with a blank or a bracket in it, a port that is not 1-65535
// in plain digits, text after a closing bracket, or an unclosed bracket. `defaultPort` when the
// text names none.
std::optional<HostPort> parseHostPort(std::string_view text, std::uint16_t defaultPort);

// Back to text: "host:port", an IPv6 address in brackets.
std::string hostPortText(const HostPort &address);

} // namespace tolvanic
