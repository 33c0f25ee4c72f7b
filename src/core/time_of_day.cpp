/*
 * Reads three digit pairs at fixed places and returns them only when each is in range.
 */
#include "core/time_of_day.h"

namespace tolvanic {

namespace {

int twoDigits(std::string_view t, std::size_t at)
{
    const char a = t[at], b = t[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9')
        return -1;
    return (a - '0') * 10 + (b - '0');
}

} // namespace

std::optional<TimeOfDay> readTimeOfDay(std::string_view text, char separator)
{
    // Distance between the starts of two pairs, so the text needs at least 6 or 8 characters.
    const std::size_t step = separator == '\0' ? 2 : 3;
    if (text.size() < 2 * step + 2)
        return std::nullopt;
    if (separator != '\0' && (text[2] != separator || text[5] != separator))
        return std::nullopt;
    // A pair with a non-digit comes back as -1, which the range check below rejects.
    const TimeOfDay t{twoDigits(text, 0), twoDigits(text, step), twoDigits(text, 2 * step)};
    if (t.hour < 0 || t.hour > 23 || t.minute < 0 || t.minute > 59 || t.second < 0 || t.second > 60)
        return std::nullopt;
    return t;
}

} // namespace tolvanic
