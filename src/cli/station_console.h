#pragma once
// The console with station programs (--wsjtx, --js8call): the links get each line's fix, their
// state changes go to standard error, and after a replay they are served until a stop signal.
#include "cli/cli_options.h"

#include <functional>

namespace tolvanic::cli {

class ConsoleSession;

// Needs a QCoreApplication. `runLive` runs the live receiver's event loop (with --port); with
// --replay the file is fed first and the programs are served afterwards. Returns the exit
// status: 2 for a configuration the links cannot use, else that of the run.
int runWithStation(const CliOptions &options, ConsoleSession &session, const std::function<int()> &runLive);

} // namespace tolvanic::cli
