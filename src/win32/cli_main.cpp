// tolvanic-cli.exe: the console on Windows, on the same core and session as on Linux. Its
// output is byte for byte the Linux program's: standard output is binary, so a line ends in LF.
#include "cli/cli_options.h"
#include "cli/console_message.h"
#include "cli/console_session.h"
#include "cli/replay.h"
#include "platform/win32/wide_path.h"
#include "win32/station_console.h"

#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <io.h>

using namespace tolvanic::cli;

namespace {

// The run went through, but some position-log line could not be written: a script must not
// take that for success.
constexpr int kLogLinesLost = 3;
constexpr int kUsageError = 2;

} // namespace

int wmain(int argc, wchar_t **argv)
{
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.push_back(tolvanic::win32::narrow(argv[i]));
    const ParseResult parsed = parseCommandLine(args);
    if (parsed.help || parsed.version) {
        std::fputs((parsed.help ? helpText() : versionText()).c_str(), stdout);
        return 0;
    }
    if (!parsed.error.empty()) {
        printMessage(stderr, parsed.error);
        std::fputs(usageText(), stderr);
        return kUsageError;
    }
    const CliOptions &options = parsed.options;
    if (!options.replay) {
        printMessage(stderr, "only --replay is available on Windows in this build");
        return kUsageError;
    }
    ConsoleSession session(options, stdout, stderr);
    const int status = options.station.any()
                           ? tolvanic::win32::runWithStation(options, session, {})
                           : replayFile(*options.replay, session, stderr);
    if (!session.flush()) {
        std::perror("tolvanic-cli: standard output");
        return 1;
    }
    if (status == 0 && session.state().logLineLost)
        return kLogLinesLost;
    return status;
}
