#pragma once
// Which station programs get the locator, and where they are. The same for the window (the
// [Station] section of the settings file) and the console (its options).
#include "core/host_port.h"
#include "station/sentence_share.h"

#include <functional>
#include <string>

namespace tolvanic {

inline constexpr std::uint16_t kWsjtxDefaultPort = 2237;
inline constexpr std::uint16_t kJs8callDefaultPort = 2442;

struct StationConfig {
    bool wsjtx = false;
    HostPort wsjtxAddress{"127.0.0.1", kWsjtxDefaultPort};
    int gridLength = 6; // 4 or 6
    bool js8call = false;
    HostPort js8callAddress{"localhost", kJs8callDefaultPort};
    bool share = false; // the received sentences to the station's other programs over TCP
    ShareAddress shareAddress;

    bool any() const { return wsjtx || js8call; } // the links that take the locator
    bool operator==(const StationConfig &) const = default;
};

// Why a configuration cannot be used (a WSJT-X address that is no IP address or is a broadcast
// address, a grid length other than 4 or 6, JS8Call without a host); empty when it can. The
// platform knows its addresses: `isIpAddress` whether a text is a numeric IPv4 or IPv6 address,
// `isBroadcast` whether that address is 255.255.255.255 or the broadcast address of one of this
// host's networks (answers to a heartbeat would go to every host there).
std::string stationConfigProblem(const StationConfig &config, const std::function<bool(const std::string &)> &isIpAddress,
                                 const std::function<bool(const std::string &)> &isBroadcast);

} // namespace tolvanic
