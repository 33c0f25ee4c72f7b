#include "nmea/clock_check.h"

#include "core/gps_state.h"
#include "core/numbers.h"

namespace tolvanic {

namespace {

constexpr long long kMsPerDay = 86'400'000;

int twoDigits(std::string_view t, std::size_t at)
{
    const char a = t[at], b = t[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9')
        return -1;
    return (a - '0') * 10 + (b - '0');
}

// Milliseconds since midnight of "hh:mm:ss", or -1.
long long gpsMillisecondsOfDay(std::string_view t)
{
    if (t.size() != 8 || t[2] != ':' || t[5] != ':')
        return -1;
    const int h = twoDigits(t, 0), m = twoDigits(t, 3), s = twoDigits(t, 6);
    if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59)
        return -1;
    return ((h * 60LL + m) * 60 + s) * 1000;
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
