#pragma once
// The console front end's state: the core, fed line by line, and what it prints after each line
// event. The one place where errors that escape a line's handling are caught and reported.
#include "cli/cli_options.h"
#include "cli/json_line.h"
#include "cli/live_receiver.h"
#include "core/clock.h"
#include "core/errors.h"
#include "core/gps_state.h"
#include "pipeline/receiver_hint.h"
#include "pipeline/staleness.h"
#include "position/position_log.h"
#include "serial/line_assembly.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tolvanic::cli {

class ConsoleSession final : public LiveReceiver {
public:
    ConsoleSession(const CliOptions &options, std::FILE *out, std::FILE *err);
    ~ConsoleSession() override;

    LineAssembly &lines() { return m_lines; }
    // After every line event, with the error that escaped it, if any.
    void afterLine(std::exception_ptr error);
    // A live port's read: its stamp for the clock check, its lines each shown as it comes (a live
    // receiver is slow), for as long as they belong to the opening that read them.
    void portBytes(const std::optional<PortRead> &stamp, std::string_view bytes,
                   const std::function<bool()> &stillCurrent) override;
    // The live port opened, at the start or again after a loss: a port that sends nothing
    // after it is said to, once per opening. Not for gpsd, which says so itself.
    void portOpened() override;
    // The half line a lost port left behind is dropped.
    void sourceLost() override { m_lines.discardPartialLine(); }
    // Bytes arrived: the receiver hint's evidence that something is sent at all.
    void bytesArrived();
    // Once a second while a live receiver is read: a receiver gone silent is told then, and what
    // is buffered goes out.
    void secondTick() override;
    // Writes out what is buffered; false when standard output failed.
    bool flush();
    // Runs at the end of every line event, after the line's output: the station programs.
    void setLineObserver(std::function<void(const GpsState &)> observer) { m_observer = std::move(observer); }

    const GpsState &state() const { return m_state; }
    // Where a live port's reads are stamped, so that the clock check measures from a burst's start.
    BurstTiming &burstTiming() { return m_state.burst; }

private:
    void reportJson(const std::string *error);
    void reportHuman(const std::string *error);
    bool humanFieldsChanged() const;
    // A display text as the terminal gets it: UTF-8, control bytes escaped.
    void appendShown(std::string_view latin1);
    // Each hint once on stderr (the silent port's once per opening); a replay has no baud rate
    // to blame.
    void reportHint();
    // Human mode only: the start and the end of a spell of stale values, once each on stderr.
    // `nowMs`: the monotonic time; after a line, that of the line, which is never silent.
    void reportStale(std::int64_t nowMs);
    std::int64_t monotonicMs() const;
    // As the command line names it.
    std::string portName() const;

    CliOptions m_options;
    SystemClock m_clock;
    std::unique_ptr<PositionLogFile> m_log;
    GpsState m_state;
    LineAssembly m_lines;
    ReceiverHint m_hint;
    Staleness m_staleness;
    StaleKind m_staleSaid = StaleKind::Fresh;
    std::int64_t m_lineMs = 0; // when the last sentence arrived
    bool m_rateHinted = false;
    bool m_anyGnssHinted = false;
    bool m_silenceHinted = false; // since the last opening
    std::FILE *m_out;
    std::FILE *m_err;
    std::string m_buffer;
    LineResult m_failure; // of the line just handled
    JsonLineWriter m_json;
    std::string m_utf8;
    std::uint64_t m_lineCount = 0;
    std::function<void(const GpsState &)> m_observer;
    std::string m_shownTime{kNoValue}, m_shownGrid{kNoValue}, m_shownPosition{kNoValue};
};

} // namespace tolvanic::cli
