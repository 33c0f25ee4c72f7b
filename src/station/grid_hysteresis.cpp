/*
 * Turns a receiver's state into the grid to send and decides when a new one has held long enough.
 * stationFixOf() takes the locator and time out of the state, and GridHysteresis::feed() cuts the
 * locator with stationGrid() and counts how long the result stays the same. Fixes must be fed in
 * the order received, as each is measured against the one before.
 */
#include "station/grid_hysteresis.h"

#include "core/display_fields.h"
#include "core/gps_state.h"
#include "core/time_of_day.h"

namespace tolvanic {

namespace {

constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool letterUpTo(char c, char last) { return upper(c) >= 'A' && upper(c) <= last; }

} // namespace

std::string stationGrid(std::string_view locator, int length)
{
    if ((length != 4 && length != 6) || locator.size() < static_cast<std::size_t>(length))
        return {};
    const std::string_view l = locator.substr(0, static_cast<std::size_t>(length));
    if (!letterUpTo(l[0], 'R') || !letterUpTo(l[1], 'R') || !isDigit(l[2]) || !isDigit(l[3]))
        return {};
    if (length == 6 && (!letterUpTo(l[4], 'X') || !letterUpTo(l[5], 'X')))
        return {};
    std::string grid{upper(l[0]), upper(l[1]), l[2], l[3]};
    if (length == 6) {
        grid.push_back(lower(l[4]));
        grid.push_back(lower(l[5]));
    }
    return grid;
}

std::optional<std::int64_t> fixTimeOfDayMs(std::string_view t)
{
    const std::optional<TimeOfDay> time = readTimeOfDay(t, '\0');
    if (!time)
        return std::nullopt;
    std::int64_t ms = time->millisecondsOfDay();
    if (t.size() == 6)
        return ms;
    if (t[6] != '.' || t.size() == 7)
        return std::nullopt;
    // The first decimal is worth 100 ms, the next 10, then 1: ".25" adds 200 + 50 = 250. From the
    // fourth on the scale is 0, so further digits are checked but add nothing.
    std::int64_t scale = 100;
    for (std::size_t i = 7; i < t.size(); ++i) {
        if (!isDigit(t[i]))
            return std::nullopt;
        ms += (t[i] - '0') * scale;
        scale /= 10;
    }
    return ms;
}

StationFix stationFixOf(const GpsState &state)
{
    StationFix fix;
    // Another port puts the field back to no value: the locator of the port before is not ours.
    if (!state.display.isNoValue(Field::Locator))
        fix.locator = state.locator;
    fix.timeOfDayMs = fixTimeOfDayMs(state.fix.FixTime);
    return fix;
}

GridHysteresis::GridHysteresis(int length, std::int64_t holdMs) : m_length(length), m_holdMs(holdMs) {}

bool GridHysteresis::feed(const StationFix &fix)
{
    const std::string grid = stationGrid(fix.locator, m_length);
    if (grid.empty()) {
        // Without a candidate the next valid fix starts a new run from zero; the held grid stays.
        m_candidate.clear();
        return false;
    }
    if (!fix.timeOfDayMs)
        return false;
    const std::int64_t now = *fix.timeOfDayMs;
    if (grid != m_candidate) {
        m_candidate = grid;
        m_elapsed = 0;
        m_last = now;
    } else {
        std::int64_t step = now - m_last;
        // Around midnight, 86399000 followed by 0 gives -86399000, and a day added makes it 1000.
        // A step back of less than half a day stays negative.
        if (step < -kDayMs / 2)
            step += kDayMs; // past midnight
        // A clock that went back (a receiver's reset, a recording glued to another) starts the
        // count again rather than crediting time that was not held.
        if (step < 0)
            m_elapsed = 0;
        else
            m_elapsed += step;
        m_last = now;
    }
    // With a fix a second and 10000 ms to hold, the eleventh equal fix is the first to pass.
    // Coming back to the grid already held reports nothing.
    if (m_elapsed < m_holdMs || m_candidate == m_held)
        return false;
    m_held = m_candidate;
    return true;
}

} // namespace tolvanic
