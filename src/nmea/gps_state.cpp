/*
 * Builds the shared state with its working strings reserved up front.
 */
#include "nmea/gps_state.h"

namespace tolvanic {

DmsParts::DmsParts()
{
    for (std::string *s : {&LatDeg, &LatMin, &LatSec, &LongDeg, &LongMin, &LongSec})
        s->reserve(32);
}

// Keeps only the addresses of clock and log sink, so both must outlive it.
GpsState::GpsState(CoreOptions opts, const Clock &clk, PositionLogSink *logSink)
    : options(std::move(opts)), clock(&clk), log(logSink)
{
    LastGrid.reserve(16);
    scratch.reserve(128);
    scratch2.reserve(128);
    logLine.reserve(128);
    decLatText.reserve(32);
    decLongText.reserve(32);
}

} // namespace tolvanic
