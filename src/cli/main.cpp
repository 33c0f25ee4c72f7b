// tolvanic-cli: the same core as the window, for headless stations, scripts and tests.
#include "cli/cli_options.h"
#include "cli/console_message.h"
#include "cli/console_session.h"
#include "cli/replay.h"
#include "cli/live_port.h"
#include "config/settings_file.h"

#include <QCoreApplication>

#include <cstdio>
#include <string>
#include <vector>

using namespace tolvanic::cli;

namespace {

// The run went through, but some position-log line could not be written: a script must not
// take that for success.
constexpr int kLogLinesLost = 3;

int runLive(int argc, char **argv, const CliOptions &options, ConsoleSession &session)
{
    QCoreApplication app(argc, argv);
    const tolvanic::ComPortMap map = tolvanic::portMapFromSettings(tolvanic::settingsFilePath());
    if (options.listPorts)
        return tolvanic::listPorts(map, stdout);
    const tolvanic::LivePortOptions live{QString::fromLocal8Bit(options.port->c_str()), options.baud,
                                         [&session] { session.bytesArrived(); }, &session.burstTiming()};
    return tolvanic::runLivePort(live, map, session.lines(), [&session](std::exception_ptr e) {
        session.afterLine(e);
        // A live receiver is slow: show each line as it comes.
        session.flush();
    });
}

} // namespace

int main(int argc, char **argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    const ParseResult parsed = parseCommandLine(args);
    if (parsed.help || parsed.version) {
        std::fputs((parsed.help ? helpText() : versionText()).c_str(), stdout);
        return 0;
    }
    if (!parsed.error.empty()) {
        printMessage(stderr, parsed.error);
        std::fputs(usageText(), stderr);
        return 2;
    }
    const CliOptions &options = parsed.options;
    ConsoleSession session(options, stdout, stderr);
    const int status = options.replay ? replayFile(*options.replay, session, stderr)
                                      : runLive(argc, argv, options, session);
    if (!session.flush()) {
        std::perror("tolvanic-cli: standard output");
        return 1;
    }
    if (status == 0 && session.state().logLineLost)
        return kLogLinesLost;
    return status;
}
