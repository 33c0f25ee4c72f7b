#pragma once
// The console with station programs (--wsjtx, --js8call) or the share (--share): the links get
// each line's fix and the share each line, their state changes go to standard error, and after a
// replay the links are served until a stop signal.
#include "cli/cli_options.h"

#include <functional>

namespace tolvanic::link {
class LinkPlatform;
namespace posix {
class PollLoop;
}
} // namespace tolvanic::link

namespace tolvanic::cli {

class ConsoleSession;

// The links are served by `loop`, through `platform` (sockets and timers on that loop).
// `runLive` runs the live receiver on the same loop (with --port) until a stop signal; with
// --replay the file is fed first and the programs are served afterwards. Returns the exit
// status: 2 for a configuration the links cannot use, else that of the run.
int runWithStation(const CliOptions &options, ConsoleSession &session, link::posix::PollLoop &loop,
                   link::LinkPlatform &platform, const std::function<int()> &runLive);

} // namespace tolvanic::cli
