/*
 * Takes the arguments to an exit status through steps that each end the run or hand on to the
 * next: help or version, usage errors, answers without a session, then a session and its source.
 * Help therefore wins even over a faulty command line.
 */
#include "cli/console_main.h"

#include "cli/console_message.h"
#include "cli/console_session.h"
#include "cli/replay.h"

#include <cstdio>

namespace tolvanic::cli {

int runConsole(const std::vector<std::string> &args, const ConsolePlatform &platform)
{
    const ParseResult parsed = parseCommandLine(args);
    if (parsed.help || parsed.version) {
        std::fputs((parsed.help ? helpText() : versionText()).c_str(), stdout);
        return 0;
    }
    const CliOptions &options = parsed.options;
    std::string error = parsed.error;
    // The platform is asked only about options that parsed without error.
    if (error.empty() && platform.refusal)
        error = platform.refusal(options);
    if (!error.empty()) {
        printMessage(stderr, error);
        std::fputs(usageText(), stderr);
        return kUsageError;
    }
    if (platform.withoutSession) {
        if (const std::optional<int> status = platform.withoutSession(options))
            return *status;
    }
    ConsoleSession session(options, stdout, stderr);
    const bool replayAlone = options.replay && !options.station.any() && !options.station.share;
    const int status = replayAlone ? replayFile(*options.replay, session, stderr) : platform.run(options, session);
    // flush() leaves the write's error in errno for perror; this failure outranks the run's own
    // status.
    if (!session.flush()) {
        std::perror("tolvanic-cli: standard output");
        return 1;
    }
    // Only a 0 is replaced: a run that gave 1 keeps it.
    if (status == 0 && session.state().logLineLost)
        return kLogLinesLost;
    return status;
}

} // namespace tolvanic::cli
