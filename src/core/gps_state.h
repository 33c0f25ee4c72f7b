#pragma once
// The state of one run: the fix store, the display fields, the averaging sums, the last logged
// locator, the last position conversion, the options and what is injected (clock, position log). One instance per front end,
// used on one thread.
#include "core/burst_timing.h"
#include "core/clock.h"
#include "core/cmd_options.h"
#include "core/display_fields.h"
#include "core/fix_store.h"
#include "core/log_sink.h"
#include "core/position_memo.h"

#include <string>

namespace tolvanic {

// Why Any GNSS set a position sentence aside.
enum class IgnoredReason { None, BadChecksum, OtherTalker, UnprintableByte };

struct GpsState {
    GpsState(CoreOptions options, const Clock &clock, PositionLogSink *log = nullptr);

    FixStore fix;
    DisplayFields display;
    AveragingAccumulators avg;
    std::string LastGrid; // the last logged locator, at most eight characters
    CoreOptions options;
    const Clock *clock;
    PositionLogSink *log; // null: nothing is logged
    // Fed by the live port's reads; a replay never feeds it, and the check uses the sentence's time.
    BurstTiming burst;

    // Any GNSS: once a combined ($GN) fix has come on this port, single systems' partial
    // solutions are set aside until the port changes.
    bool combinedTalkerSeen = false;
    IgnoredReason ignored = IgnoredReason::None; // of the line just handled
    // Any GNSS: the last GLL, RMC or GGA taken said the fix is void (status V, quality 0), so
    // that the locator shown is only the last known one. Never set without Any GNSS.
    bool fixVoid = false;

    // The message of the last failed log write, so that a persisting failure is reported once.
    std::string lastLogError;
    // Some log line could not be written during this run (stays set, even after a later line
    // was written), so that a front end can tell its caller that lines were lost.
    bool logLineLost = false;

    // The locator of the last line that found one, as the Locator field shows it after its
    // caption; what the station programs get while the field shows it.
    std::string locator;

    // The last position conversion and locator; only the position steps read them.
    PositionMemo positionMemo;
    LocatorMemo locatorMemo;

    // Where display texts are put together; kept so that the line path does not allocate.
    std::string scratch;
    std::string logLine;
};

} // namespace tolvanic
