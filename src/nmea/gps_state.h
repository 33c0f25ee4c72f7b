#pragma once
// Everything that the handling of received sentences shares: the fix store, the display
// fields, the averaging sums, the last logged locator, the options and what is injected (clock,
// position log). One instance per front end, used on one thread.
#include "nmea/clock.h"
#include "nmea/cmd_options.h"
#include "nmea/display_fields.h"
#include "nmea/fix_store.h"

#include <string>

namespace tolvanic {

class PositionLogSink;

struct DmsParts {
    std::string LatDeg, LatMin, LatSec, LongDeg, LongMin, LongSec;
    DmsParts();
};

// The position texts depend only on these inputs; a receiver repeats the same position in every
// sentence of a burst, so the last result is kept and shown again instead of worked out again.
struct PositionCache {
    bool valid = false;
    std::string rawLat, latHemi, rawLong, longHemi, label12;
    bool gateOpen = false;
    // What the last full run produced.
    bool wroteDms = false;
    bool ranUpdate = false;
    std::string label5, label6, label7, locator;
};

struct GpsState {
    GpsState(CoreOptions options, const Clock &clock, PositionLogSink *log = nullptr);

    FixStore fix;
    DisplayFields display;
    AveragingAccumulators avg;
    std::string LastGrid;
    CoreOptions options;
    const Clock *clock;
    PositionLogSink *log; // null: nothing is logged

    // The message of the last failed log write, so that a persisting failure is reported once.
    std::string lastLogError;
    // Some log line could not be written during this run (stays set, even after a later line
    // was written), so that a front end can tell its caller that lines were lost.
    bool logLineLost = false;

    // Working texts reused from sentence to sentence so that the hot path does not allocate.
    DmsParts dms;
    std::string scratch;
    std::string scratch2;
    std::string logLine;
    std::string decLatText;
    std::string decLongText;
    std::string locator;
    PositionCache positionCache;
};

} // namespace tolvanic
