#include "nmea/clock_check.h"

#include "core/gps_state.h"
#include "core/numbers.h"
#include "core/time_of_day.h"

namespace tolvanic {

namespace {

constexpr long long kMsPerDay = 86'400'000;

// Milliseconds since midnight of "hh:mm:ss", or -1. The PC clock knows no leap second, so a
// GPS time in one is no time to compare against.
long long gpsMillisecondsOfDay(std::string_view t)
{
    const std::optional<TimeOfDay> time = t.size() == 8 ? readTimeOfDay(t, ':') : std::nullopt;
    if (!time || time->second > 59)
        return -1;
    return time->millisecondsOfDay();
}

// The PC clock's UTC when the burst of the sentence at hand began to arrive, as far as the reads
// tell; otherwise now, when the sentence is handled. The monotonic stamp becomes UTC only here,
// so that a step of the wall clock in between does not count.
long long measuredAtUtc(const GpsState &state)
{
    const long long now = state.clock->utcMilliseconds();
    const long long steadyNow = state.clock->steadyMilliseconds();
    if (const auto start = state.burst.burstStart(steadyNow))
        return now - (steadyNow - *start);
    return now;
}

} // namespace

std::optional<std::string> ClockErrorText(std::string_view timeText, long long utcMilliseconds,
                                          char timeSeparator)
{
    const long long g = gpsMillisecondsOfDay(timeText);
    if (g < 0)
        return std::nullopt;
    const long long p = ((utcMilliseconds % kMsPerDay) + kMsPerDay) % kMsPerDay;
    const long long t = ((p - g) % kMsPerDay + kMsPerDay) % kMsPerDay;
    std::string text;
    appendTwoDigits(text, (t / 60'000) % 60);
    text.push_back(timeSeparator);
    appendTwoDigits(text, (t / 1000) % 60);
    text.push_back('.');
    appendUnsigned(text, static_cast<unsigned long long>(t % 1000));
    return text;
}

void checkClock(GpsState &state, std::string_view timeText)
{
    const auto text = ClockErrorText(timeText, measuredAtUtc(state), state.options.timeSeparator);
    if (!text)
        return;
    state.scratch.assign("PC clock error (M:S): ").append(*text);
    state.display.set(Field::ClockError, state.scratch);
}

void checkClockEveryTenSeconds(GpsState &state)
{
    const std::string_view t = state.fix.FixTime;
    if (t.size() < 6 || t[5] != '0')
        return;
    char timeText[8] = {t[0], t[1], ':', t[2], t[3], ':', t[4], t[5]};
    checkClock(state, std::string_view(timeText, sizeof timeText));
}

} // namespace tolvanic
