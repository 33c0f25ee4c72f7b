/*
 * Decides what should run and which grids are held, without touching a link: configure() compares
 * the new configuration with the old one and with what runs now, while fixes reach the held grids
 * through the filter and takeGrids().
 */
#include "station/station_plan.h"

#include <utility>

namespace tolvanic {

StationPlan::Changes StationPlan::configure(const StationConfig &c, bool wsjtxRunning, bool js8callRunning)
{
    const StationConfig old = std::exchange(m_config, c);
    if (c.gridLength != m_filter.wsjtxLength()) {
        // The grid that has held stays for JS8Call; WSJT-X's starts again at its new length.
        m_filter = StationGridFilter(c.gridLength);
        m_grids.wsjtx.clear();
    }
    Changes changes;
    if (!c.wsjtx)
        changes.wsjtx = wsjtxRunning ? Change::Stop : Change::Keep;
    else if (!wsjtxRunning || old.wsjtxAddress != c.wsjtxAddress)
        changes.wsjtx = Change::Start;
    if (!c.js8call)
        changes.js8call = js8callRunning ? Change::Stop : Change::Keep;
    else if (!js8callRunning || old.js8callAddress != c.js8callAddress)
        changes.js8call = Change::Start;
    return changes;
}

bool StationPlan::feed(const StationFix &fix)
{
    if (!m_filter.feed(fix))
        return false;
    takeGrids(m_filter.grids());
    return true;
}

void StationPlan::takeGrids(const StationGrids &grids)
{
    // Empty means not decided yet, so it never erases a held grid: with JO22og held, an incoming
    // empty one leaves JO22og.
    if (!grids.wsjtx.empty())
        m_grids.wsjtx = grids.wsjtx;
    if (!grids.js8call.empty())
        m_grids.js8call = grids.js8call;
}

StationPlan::Change StationPlan::shareChange(const StationConfig &before, const StationConfig &config, bool shareListening)
{
    if (!config.share)
        return Change::Stop;
    // Moving from port 10110 to 10111 while listening fails the address test and gives Start; so
    // does an unchanged address whose share could not listen.
    if (shareListening && before.share && before.shareAddress == config.shareAddress)
        return Change::Keep;
    return Change::Start;
}

} // namespace tolvanic
