/*
 * Checks the rules in order and returns the text for the first one broken, so a later problem
 * shows only once the earlier ones are gone.
 */
#include "station/station_config.h"

namespace tolvanic {

std::string stationConfigProblem(const StationConfig &c, const std::function<bool(const std::string &)> &isIpAddress,
                                 const std::function<bool(const std::string &)> &isBroadcast)
{
    if (c.gridLength != 4 && c.gridLength != 6)
        return "the grid for WSJT-X has 4 or 6 characters";
    // A link that is off may keep an unusable address; only the grid length is checked regardless.
    if (c.wsjtx && !isIpAddress(c.wsjtxAddress.host))
        return "the WSJT-X address must be an IP address (127.0.0.1, 224.0.0.1 ...), not '" + c.wsjtxAddress.host + "'";
    if (c.wsjtx && isBroadcast(c.wsjtxAddress.host))
        return "the WSJT-X address must not be a broadcast address: '" + c.wsjtxAddress.host +
               "' would reach every host of the network";
    if (c.js8call && c.js8callAddress.host.empty())
        return "JS8Call needs a host";
    return {};
}

} // namespace tolvanic
