#pragma once
// tolvanic-cli.exe's live receiver: a COM port read on the caller's event loop into the console
// session, with the messages and the retries of the Linux console, until the stop event.
#include <cstdio>

namespace tolvanic {
class StopSignals;
namespace cli {
struct CliOptions;
class ConsoleSession;
} // namespace cli
} // namespace tolvanic

namespace tolvanic::win32 {

class EventLoop;

// Reads the port of options.port ("COM<n>", any case) at options.baud into the session's line
// assembly, stamping every read for the clock check, one second's tick and a flush every second,
// until `stop` is signalled: then 0. Whatever else the caller watches on `loop` (station links)
// runs beside it. A device that vanishes is reported once on stderr and reopened once a second
// until it is back. Returns 1, with the reason on stderr, when the baud rate is not one of
// BaudTable's, the number is not one of COM1 to COM15 or the port cannot be opened at the start.
int runLivePort(EventLoop &loop, const StopSignals &stop, const cli::CliOptions &options, cli::ConsoleSession &session);

// --list-ports: "COM<n> \\.\COM<n>" for each COM port present. Returns 0.
int listPorts(std::FILE *out);

} // namespace tolvanic::win32
