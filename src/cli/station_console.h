#pragma once
// The console with station programs (--wsjtx, --js8call) or the share (--share), on every
// platform: the links get each line's fix and the share each line, their state changes go to
// standard error, and after a replay the links are served until a stop. Std only: a platform
// gives its loop's few calls (StationLoop).
#include "cli/cli_options.h"

#include <functional>
#include <string>
#include <thread>

namespace tolvanic {
class StopSignals;
namespace link {
class LinkPlatform;
}
} // namespace tolvanic

namespace tolvanic::cli {

class ConsoleSession;

// What the station console needs of the platform's loop, the one that serves the links.
struct StationLoop {
    // Runs `work` on the loop's thread at its next turn; the one call made from another thread.
    std::function<void(std::function<void()> work)> post;
    // Serves the links until `stop` is signalled (then 0) or quit(code) (then code).
    std::function<int(const StopSignals &stop)> serve;
    std::function<void(int code)> quit;
    // Writes a state text to standard error without ever holding the loop up; none: at once.
    std::function<void(const std::string &text)> print;
    // The loop has ended: cuts the replay's thread out of a read it may be blocked in; none:
    // the thread sees the stop itself.
    std::function<void(std::thread &replay)> replayCutShort;
    // How the user ends the serving after a replay, for the message that says it.
    std::string howToStop;
};

// Runs the live receiver on the loop until `stop` is signalled, the links served beside it;
// returns its exit status.
using RunLive = std::function<int(const StopSignals &stop)>;

// The links are served by the loop, through `platform` (sockets and timers on that loop). With
// --replay the file is fed first and the programs are served afterwards. Returns the exit
// status: 2 for a configuration the links cannot use, else that of the run.
int runWithStation(const CliOptions &options, ConsoleSession &session, link::LinkPlatform &platform,
                   const StationLoop &loop, const RunLive &runLive);

} // namespace tolvanic::cli
