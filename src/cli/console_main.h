#pragma once
// The run every console makes, whatever its platform: the command line read (help, version and
// usage errors answered), the session made, a replay alone fed, else the platform's live receiver
// or station programs run, standard output flushed, and the exit status. A platform's main gives
// only what differs. Std only.
#include "cli/cli_options.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tolvanic::cli {

class ConsoleSession;

// The run went through, but some position-log line could not be written: a script must not
// take that for success.
inline constexpr int kLogLinesLost = 3;
inline constexpr int kUsageError = 2;

struct ConsolePlatform {
    // Why these options cannot run on this platform, answered as a usage error; empty when they
    // can. None: all can.
    std::function<std::string(const CliOptions &)> refusal;
    // An answer that needs no session (no position log is made for it), or nothing.
    std::function<std::optional<int>(const CliOptions &)> withoutSession;
    // Everything but a replay alone: the live receiver, or the station programs around a run.
    std::function<int(const CliOptions &, ConsoleSession &)> run;
};

// `args`: the command line after the program's name, UTF-8.
int runConsole(const std::vector<std::string> &args, const ConsolePlatform &platform);

} // namespace tolvanic::cli
