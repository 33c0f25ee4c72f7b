#pragma once
// The console with station programs (--wsjtx, --js8call) or the share (--share): the links get
// each line's fix and the share each line, their state changes go to standard error, and after a
// replay the links are served until a stop signal.
#include "cli/cli_options.h"

#include <functional>

namespace tolvanic::cli {

class ConsoleSession;

// Needs a QCoreApplication. `runLive` runs the live receiver's event loop (with --port); with
// --replay the file is fed first and the programs are served afterwards. Returns the exit
// status: 2 for a configuration the links cannot use, else that of the run.
int runWithStation(const CliOptions &options, ConsoleSession &session, const std::function<int()> &runLive);

} // namespace tolvanic::cli
