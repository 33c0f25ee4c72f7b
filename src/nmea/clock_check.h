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

// Writes the clock error field from the GPS time hh:mm:ss and the injected clock's UTC at the
// start of the sentence's burst (see BurstTiming), or now when that is not known. A time that is
// not a valid time of day leaves the field unchanged.
void checkClock(GpsState &state, std::string_view timeText);

// The check for the fix time just decoded, at GPS seconds ending in 0 only.
void checkClockEveryTenSeconds(GpsState &state);

} // namespace tolvanic
