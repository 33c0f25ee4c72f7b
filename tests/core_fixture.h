#pragma once
// A core wired as a front end wires it, with a clock that stands still and the position log
// in a directory of the test's choosing.
#include "core/clock.h"
#include "core/gps_state.h"
#include "pipeline/handle_sentence.h"
#include "position/position_log.h"

#include <QString>
#include <memory>
#include <string>

namespace tolvanic::test {

// $<body>*<checksum>
inline std::string sentence(const std::string &body)
{
    unsigned sum = 0;
    for (unsigned char c : body)
        sum ^= c;
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X", sum);
    return "$" + body + tail;
}

// The message of a line's failure, empty when the line went through.
inline QString failureOf(const LineResult &r) { return r ? QString::fromLatin1(r->message) : QString(); }

struct Core {
    explicit Core(const std::string &cmdOptions = {}, const std::string &logDir = {}, char sep = '.')
        : log(logDir.empty() ? nullptr : std::make_unique<PositionLogFile>(logDir)),
          state(CoreOptions::make(cmdOptions, sep), clock, log.get())
    {
        clock.local = LocalDateTime{2024, 1, 15, 9, 30, 0};
    }
    LineResult feed(const std::string &line) { return handleSentence(state, line); }
    QString field(Field f) const { return QString::fromLatin1(state.display.get(f)); }

    FixedClock clock;
    std::unique_ptr<PositionLogFile> log;
    GpsState state;
};

} // namespace tolvanic::test
