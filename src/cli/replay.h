#pragma once
#include <cstdio>
#include <string>

namespace tolvanic {
class StopSignals;
}

namespace tolvanic::cli {

class ConsoleSession;

// Feeds a file's bytes ("-": standard input) through the line assembly as fast as it can, until
// its end or SIGINT or SIGTERM. Output that is complete is written before each wait for input.
// Returns the exit status: 0 (also after a signal), or 1 with a message on `err` when the file
// cannot be read. `stop`: the caller's stop signals, for a caller that goes on after the replay
// and must know whether a signal ended it; null: the replay watches the signals itself.
int replayFile(const std::string &path, ConsoleSession &session, std::FILE *err, const StopSignals *stop = nullptr);

} // namespace tolvanic::cli
