/*
 * Splits a HOST:PORT text and joins it again. While splitting, rest is either empty, which keeps
 * the default port, or starts with the colon before the port.
 */
#include "core/host_port.h"

#include <charconv>

namespace tolvanic {

namespace {

std::optional<std::uint16_t> parsePort(std::string_view text)
{
    unsigned value = 0;
    const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    // from_chars stops at the first character that is no digit, so the end check is what refuses
    // "80x".
    if (text.empty() || err != std::errc() || end != text.data() + text.size() || value < 1 || value > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

} // namespace

std::optional<HostPort> parseHostPort(std::string_view text, std::uint16_t defaultPort)
{
    HostPort a{std::string(), defaultPort};
    std::string_view rest;
    if (text.starts_with('[')) {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        a.host = text.substr(1, close - 1);
        rest = text.substr(close + 1);
        if (!rest.empty() && !rest.starts_with(':'))
            return std::nullopt;
    } else {
        const std::size_t colon = text.rfind(':');
        // More than one colon without brackets: a bare IPv6 address, on the default port.
        if (colon != std::string_view::npos && text.find(':') == colon) {
            a.host = text.substr(0, colon);
            // The colon stays in rest, so "host:" leaves ":" and its empty port is refused, not
            // defaulted.
            rest = text.substr(colon);
        } else {
            a.host = text;
        }
    }
    // Refuses "[]" and ":80" for their empty host, and "a]" for the stray bracket.
    if (a.host.empty() || a.host.find_first_of("[] \t") != std::string::npos)
        return std::nullopt;
    if (!rest.empty()) {
        const std::optional<std::uint16_t> port = parsePort(rest.substr(1));
        if (!port)
            return std::nullopt;
        a.port = *port;
    }
    return a;
}

std::string hostPortText(const HostPort &a)
{
    // Without brackets, "::1" with port 2237 would give "::1:2237", which parseHostPort takes
    // whole as a host.
    const bool v6 = a.host.find(':') != std::string::npos;
    return (v6 ? "[" + a.host + "]" : a.host) + ":" + std::to_string(a.port);
}

} // namespace tolvanic
