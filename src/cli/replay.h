#pragma once
#include <cstdio>
#include <string>

namespace tolvanic::cli {

class ConsoleSession;

// Feeds a file's bytes ("-": standard input) through the line assembly as fast as it can, until
// its end or SIGINT or SIGTERM. Output that is complete is written before each wait for input.
// Returns the exit status: 0 (also after a signal), or 1 with a message on `err` when the file
// cannot be read.
int replayFile(const std::string &path, ConsoleSession &session, std::FILE *err);

} // namespace tolvanic::cli
