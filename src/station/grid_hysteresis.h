#pragma once
// The grid that station programs get, and when they get a new one. Driving along a grid line
// must not flip a program back and forth in the middle of a QSO: a grid is taken only after it
// has held for ten seconds of consecutive valid fixes, counted in the fixes' own UTC time, so
// that a recording played at full speed behaves as live reception does.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvanic {

struct GpsState;

// The first `length` (4 or 6) characters of a locator in the case those programs show
// (JO22og: field and square upper case, subsquare lower case); empty when the locator is
// shorter or is no Maidenhead locator.
std::string stationGrid(std::string_view locator, int length);

// "hhmmss" or "hhmmss.sss" as milliseconds since midnight; nullopt for anything else.
std::optional<std::int64_t> fixTimeOfDayMs(std::string_view fixTime);

// What one received line leaves for the station programs: the locator that the Locator field
// shows (empty: none) and the time of the fix.
struct StationFix {
    std::string locator;
    std::optional<std::int64_t> timeOfDayMs;
};
StationFix stationFixOf(const GpsState &state);

class GridHysteresis {
public:
    static constexpr std::int64_t kDefaultHoldMs = 10000;

    explicit GridHysteresis(int length = 6, std::int64_t holdMs = kDefaultHoldMs);

    // One line's fix. Returns true when the grid to send has changed. An empty locator (no
    // fix) breaks the run and sends nothing; a line without a usable time changes nothing.
    bool feed(const StationFix &fix);

    // The grid that has held; empty until one has.
    const std::string &grid() const { return m_held; }
    int length() const { return m_length; }

private:
    int m_length;
    std::int64_t m_holdMs;
    std::string m_held;
    std::string m_candidate;
    std::int64_t m_elapsed = 0;  // how long it has held so far
    std::int64_t m_last = 0;     // the last fix counted
};

// The grids that the station programs get: WSJT-X's at the length it is configured for,
// JS8Call's always at its own six characters.
struct StationGrids {
    std::string wsjtx;
    std::string js8call;
    bool operator==(const StationGrids &) const = default;
};

// Both programs' hystereses side by side. Plain data, so that a replay can run it on its own
// thread and hand over only what it decides.
class StationGridFilter {
public:
    explicit StationGridFilter(int wsjtxLength = 6) : m_wsjtx(wsjtxLength) {}

    // One line's fix; true when either grid has changed.
    bool feed(const StationFix &fix)
    {
        const bool wsjtxChanged = m_wsjtx.feed(fix);
        const bool js8callChanged = m_js8call.feed(fix);
        return wsjtxChanged || js8callChanged;
    }
    StationGrids grids() const { return {m_wsjtx.grid(), m_js8call.grid()}; }
    int wsjtxLength() const { return m_wsjtx.length(); }

private:
    GridHysteresis m_wsjtx;
    GridHysteresis m_js8call{6};
};

} // namespace tolvanic
