#pragma once
// Which station programs get the locator, and where they are. The same for the window (the
// [Station] section of the settings file) and the console (its options).
#include "core/host_port.h"

namespace tolvanic {

inline constexpr std::uint16_t kWsjtxDefaultPort = 2237;
inline constexpr std::uint16_t kJs8callDefaultPort = 2442;

struct StationConfig {
    bool wsjtx = false;
    HostPort wsjtxAddress{"127.0.0.1", kWsjtxDefaultPort};
    int gridLength = 6; // 4 or 6
    bool js8call = false;
    HostPort js8callAddress{"localhost", kJs8callDefaultPort};

    bool any() const { return wsjtx || js8call; }
    bool operator==(const StationConfig &) const = default;
};

} // namespace tolvanic
