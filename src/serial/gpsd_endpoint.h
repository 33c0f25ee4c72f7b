#pragma once
// Where a gpsd answers: localhost:2947 unless TOLVANIC_GPSD says otherwise. The same host and
// port as a station program's address (HostPort), on gpsd's own port. Std only.
#include "core/host_port.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace tolvanic {

inline constexpr std::uint16_t kGpsdDefaultPort = 2947;

using GpsdEndpoint = HostPort;

// "host", "host:port", "[v6 address]" or "[v6 address]:port", blanks around it ignored; as
// parseHostPort otherwise, on port 2947 when none is named.
std::optional<GpsdEndpoint> parseGpsdEndpoint(std::string_view text);

// TOLVANIC_GPSD when it is set and readable; nothing otherwise. The one place that reads it.
std::optional<GpsdEndpoint> gpsdEndpointFromEnvironment();

// TOLVANIC_GPSD when it is set and readable, else localhost:2947.
GpsdEndpoint defaultGpsdEndpoint();

} // namespace tolvanic
