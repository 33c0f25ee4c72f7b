#pragma once
#include <cstdio>
#include <string>

namespace tolvanic::cli {

class ConsoleSession;

// Feeds a file's bytes ("-": standard input) through the line assembly as fast as it can.
// Returns the exit status: 0, or 1 with a message on `err` when the file cannot be read.
int replayFile(const std::string &path, ConsoleSession &session, std::FILE *err);

} // namespace tolvanic::cli
