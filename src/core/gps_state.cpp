/*
 * Sets up a run's state; clock and log are kept as plain pointers, so both must outlive it.
 */
#include "core/gps_state.h"

namespace tolvanic {

GpsState::GpsState(CoreOptions opts, const Clock &clk, PositionLogSink *logSink)
    : options(std::move(opts)), clock(&clk), log(logSink)
{
    LastGrid.reserve(16);
    scratch.reserve(128);
    logLine.reserve(128);
}

} // namespace tolvanic
