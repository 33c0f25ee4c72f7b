#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace tolvanic {

struct GpsState;

// The PC clock's lead over GPS time, modulo one day, as "nn:ss.z" (minutes, seconds,
// milliseconds without leading zeros). Empty when `timeText` is not a valid hh:mm:ss.
std::optional<std::string> ClockErrorText(std::string_view timeText, long long utcMilliseconds,
                                          char timeSeparator);

// Writes Label8 from the GPS time hh:mm:ss and the injected clock's UTC. A time that is not a
// valid time of day leaves Label8 unchanged.
void ClockCheck(GpsState &state, std::string_view timeText);

} // namespace tolvanic
