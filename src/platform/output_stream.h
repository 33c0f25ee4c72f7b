#pragma once
// A console program's standard output at the level of the operating system: what is ready goes
// out in whole buffers, as the system takes them, and never a byte at a time.
#include <cstdio>
#include <string_view>

namespace tolvanic {

// The status of a run whose output's reader went away (a pipe's reading end closed, as `| head`
// does once it has its lines): what a shell shows for a program that SIGPIPE ended, on every
// system.
inline constexpr int kOutputClosedStatus = 141;

// Writes what `stream` still buffers, then `data` as it is (binary) to the stream's own
// descriptor. When the reader has gone the program ends at once and says nothing, with
// kOutputClosedStatus: SIGPIPE does that on POSIX, and the call does it where no signal came (a
// program started with SIGPIPE ignored, Windows). Returns 0 or the errno of the failure.
int writeOutputStream(std::FILE *stream, std::string_view data);

} // namespace tolvanic
