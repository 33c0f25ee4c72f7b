#pragma once
// tolvanic-cli.exe with station programs (--wsjtx, --js8call): the links get each line's fix,
// their state changes go to standard error, and after a replay they are served until Ctrl-C or
// the console's closing, as the Linux console does.
#include <functional>

namespace tolvanic {
class StopSignals;
namespace cli {
struct CliOptions;
class ConsoleSession;
} // namespace cli
namespace link {
class LinkPlatform;
}
} // namespace tolvanic

namespace tolvanic::win32 {

class EventLoop;

// Runs the live receiver on the links' loop until `stop` is signalled, with the links served
// beside it; returns its exit status.
using RunLive = std::function<int(const StopSignals &stop)>;

// The links are served by `loop`, through `platform` (sockets and timers on that loop). Returns
// the exit status: 2 for a configuration the links cannot use, else that of the run.
int runWithStation(const cli::CliOptions &options, cli::ConsoleSession &session, EventLoop &loop,
                   link::LinkPlatform &platform, const RunLive &runLive);

} // namespace tolvanic::win32
