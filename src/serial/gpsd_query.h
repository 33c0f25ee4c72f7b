#pragma once
// One question to a running gpsd: which devices it has open. Blocking, within a deadline, on the
// calling thread: it runs only after a refusal, and must never hang the caller. POSIX sockets.
#include "serial/gpsd_reply.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tolvanic {

inline constexpr int kGpsdQueryTimeoutMs = 500;

// The path of each device in gpsd's DEVICES reply to "?DEVICES;" (gpsd first sends its VERSION
// line). Nothing when no gpsd answers at host:port within timeoutMs in all, the lookup of a host
// name included, or the reply is not a DEVICES list.
std::optional<std::vector<std::string>> gpsdDevices(const std::string &host, std::uint16_t port,
                                                    int timeoutMs = kGpsdQueryTimeoutMs);

} // namespace tolvanic
