#pragma once
// A time of day as two digits each for the hours, minutes and seconds: "hh:mm:ss" as the window
// shows the fix time, "hhmmss" as a sentence carries it.
#include <cstdint>
#include <optional>
#include <string_view>

namespace tolvanic {

struct TimeOfDay {
    int hour = 0;   // 0..23
    int minute = 0; // 0..59
    int second = 0; // 0..60: a leap second
    std::int64_t millisecondsOfDay() const { return ((hour * 60LL + minute) * 60 + second) * 1000; }
};

// The three pairs of digits at the start of `text`, `separator` between them ('\0': nothing in
// between). Whatever follows them is the caller's. Nullopt for a text too short, a character out
// of place, or a value out of its range.
std::optional<TimeOfDay> readTimeOfDay(std::string_view text, char separator);

} // namespace tolvanic
