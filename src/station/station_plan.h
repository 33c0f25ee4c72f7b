#pragma once
// What the station links do with a configuration and the receiver's fixes, for every front end:
// which link starts, stops or moves when the configuration changes, and which grid each link
// holds. The front end owns the links themselves (sockets of its platform) and carries out what
// this decides.
#include "station/grid_hysteresis.h"
#include "station/station_config.h"

#include <string>

namespace tolvanic {

class StationPlan {
public:
    // What a new configuration asks of each link.
    enum class Change { Keep, Start, Stop };
    struct Changes {
        Change wsjtx = Change::Keep;
        Change js8call = Change::Keep;
    };

    // The configuration taken (already checked with stationConfigProblem); `wsjtxRunning` and
    // `js8callRunning` say which links are up now. A link starts anew when its address changed;
    // the grid that has held stays unless its length changed.
    Changes configure(const StationConfig &config, bool wsjtxRunning, bool js8callRunning);
    const StationConfig &config() const { return m_config; }

    // One line's fix; true when a grid the links are to get has changed.
    bool feed(const StationFix &fix);

    // For fixes that arrive on another thread: a filter of this configuration's lengths, fresh,
    // to run there, and the grids it decided, taken here.
    StationGridFilter newGridFilter() const { return StationGridFilter(m_config.gridLength); }
    void takeGrids(const StationGrids &grids);

    // The grids that have held; empty until one has.
    const std::string &wsjtxGrid() const { return m_grids.wsjtx; }
    const std::string &js8callGrid() const { return m_grids.js8call; }

    // What a new configuration asks of the sentence share, given the one before and whether it
    // listens now: it starts anew when it was switched on, moved, or could not listen before.
    static Change shareChange(const StationConfig &before, const StationConfig &config, bool shareListening);

private:
    StationConfig m_config;
    StationGridFilter m_filter;
    StationGrids m_grids; // what the links have been given
};

} // namespace tolvanic
