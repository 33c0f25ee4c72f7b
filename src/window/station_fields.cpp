/*
 * Turns the dialog's fields into a StationConfig, or into one sentence saying why not. The three
 * addresses are read in a fixed order and the first problem is kept; the caller's own check runs
 * last, on the complete configuration.
 */
#include "window/station_fields.h"

#include "core/host_port.h"
#include "station/sentence_share.h"

namespace tolvanic {

StationFieldsRead readStationFields(const StationFields &fields, const StationConfig &before,
                                    const std::function<std::string(const StationConfig &)> &problemWith)
{
    StationConfig c;
    c.wsjtx = fields.wsjtx;
    c.js8call = fields.js8call;
    c.gridLength = fields.gridLength;
    std::string problem;
    if (const auto address = parseHostPort(fields.wsjtxAddress, kWsjtxDefaultPort))
        c.wsjtxAddress = *address;
    else if (c.wsjtx)
        problem = "WSJT-X needs address:port, such as 127.0.0.1:2237 or 224.0.0.1:2237";
    else
        c.wsjtxAddress = before.wsjtxAddress;
    // After a WSJT-X problem a bad address here takes the old value even with JS8Call on; that
    // does no harm, as the configuration is then not returned.
    if (const auto address = parseHostPort(fields.js8callAddress, kJs8callDefaultPort))
        c.js8callAddress = *address;
    else if (c.js8call && problem.empty())
        problem = "JS8Call needs host:port, such as localhost:2442";
    else
        c.js8callAddress = before.js8callAddress;
    c.share = fields.share;
    if (const auto address = parseShareAddress(fields.shareAddress))
        c.shareAddress = *address;
    else if (c.share && problem.empty())
        problem = "Sharing needs [address:]port, such as 10110 or 0.0.0.0:10110";
    else
        c.shareAddress = before.shareAddress;
    if (problem.empty() && problemWith) {
        problem = problemWith(c);
        // Only ASCII letters are raised: "port in use" becomes "Port in use", while a digit or a
        // UTF-8 lead byte stays.
        if (!problem.empty() && problem[0] >= 'a' && problem[0] <= 'z')
            problem[0] = static_cast<char>(problem[0] - 'a' + 'A');
    }
    if (!problem.empty())
        return {std::nullopt, problem};
    return {c, {}};
}

} // namespace tolvanic
