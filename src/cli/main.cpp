// tolvanic-cli: the same core as the window, for headless stations, scripts and tests.
#include "cli/cli_options.h"
#include "cli/console_session.h"
#include "cli/replay.h"

#include <cstdio>
#include <string>
#include <vector>

using namespace tolvanic::cli;

int main(int argc, char **argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    const ParseResult parsed = parseCommandLine(args);
    if (parsed.help) {
        std::fputs(usageText(), stdout);
        return 0;
    }
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "tolvanic-cli: %s\n%s", parsed.error.c_str(), usageText());
        return 2;
    }
    const CliOptions &options = parsed.options;
    ConsoleSession session(options, stdout, stderr);
    int status = 0;
    if (options.replay)
        status = replayFile(*options.replay, session, stderr);
    if (!session.flush()) {
        std::perror("tolvanic-cli: standard output");
        return 1;
    }
    return status;
}
