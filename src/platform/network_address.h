#pragma once
// What a text names among this host's network addresses, as the system reads addresses: whether
// it is a numeric one, and whether it is a broadcast address of one of this host's networks.
#include <string>

namespace tolvanic {

// A numeric IPv4 or IPv6 address ("127.0.0.1", "::1", "fe80::1%2"); false for anything else,
// host names included.
bool isNumericAddress(const std::string &text);

// A numeric address as the system writes it ("ff02::1" for "FF02:0::1"); any other text as it is.
std::string numericAddressText(const std::string &text);

// 255.255.255.255, or the broadcast address of one of this host's IPv4 networks.
bool isBroadcastAddress(const std::string &text);

} // namespace tolvanic
