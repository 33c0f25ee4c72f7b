#pragma once
// A core wired as a front end wires it, with a clock that stands still and the position log
// in a directory of the test's choosing.
#include "nmea/clock.h"
#include "nmea/gps_state.h"
#include "nmea/sentence_decoder.h"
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

struct Core {
    explicit Core(const std::string &cmdOptions = {}, const std::string &logDir = {}, char sep = '.')
        : log(logDir.empty() ? nullptr : std::make_unique<PositionLogFile>(logDir)),
          state(CoreOptions::make(cmdOptions, sep), clock, log.get())
    {
        clock.local = LocalDateTime{2024, 1, 15, 9, 30, 0};
    }
    void feed(const std::string &line) { DecodeSentence(state, line); }
    QString field(Field f) const { return QString::fromLatin1(state.display.get(f)); }

    FixedClock clock;
    std::unique_ptr<PositionLogFile> log;
    GpsState state;
};

} // namespace tolvanic::test
