// tolvanic-cli: the same core as the window, for headless stations, scripts and tests.
#include "cli/cli_options.h"
#include "cli/console_message.h"
#include "cli/console_session.h"
#include "cli/replay.h"
#include "cli/live_port.h"
#include "cli/station_console.h"
#include "config/settings_file.h"

#include <QCoreApplication>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace tolvanic::cli;

namespace {

// The run went through, but some position-log line could not be written: a script must not
// take that for success.
constexpr int kLogLinesLost = 3;
constexpr int kUsageError = 2;

// Needs the QCoreApplication.
int runLive(const CliOptions &options, ConsoleSession &session)
{
    const std::string settingsPath = tolvanic::settingsFilePath();
    const tolvanic::ComPortMap map = tolvanic::portMapFromSettings(settingsPath);
    if (options.listPorts)
        return tolvanic::listPorts(map, stdout);
    tolvanic::LivePortOptions live{QString::fromLocal8Bit(options.port.value_or(std::string()).c_str()), options.baud,
                                   {}, {}, [&session] { session.bytesArrived(); },
                                   [&session] {
                                       session.secondTick();
                                       session.flush();
                                   },
                                   &session.burstTiming(), [&session] { session.portOpened(); }};
    live.gpsdToAsk = tolvanic::gpsdEndpointFromSettings(settingsPath);
    if (options.gpsd) {
        live.gpsd = options.gpsd->empty() ? live.gpsdToAsk : tolvanic::parseGpsdEndpoint(*options.gpsd);
        if (!live.gpsd) {
            printMessage(stderr, "--gpsd needs HOST, HOST:PORT or [ADDRESS]:PORT, not '" + *options.gpsd + "'");
            return kUsageError;
        }
    }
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
        return kUsageError;
    }
    const CliOptions &options = parsed.options;
    ConsoleSession session(options, stdout, stderr);
    // A replay alone stays without Qt.
    std::unique_ptr<QCoreApplication> app;
    const bool station = options.station.any() || options.station.share;
    if (!options.replay || station)
        app = std::make_unique<QCoreApplication>(argc, argv);
    const auto live = [&] { return runLive(options, session); };
    int status = 0;
    if (station)
        status = runWithStation(options, session, live);
    else
        status = options.replay ? replayFile(*options.replay, session, stderr) : live();
    if (!session.flush()) {
        std::perror("tolvanic-cli: standard output");
        return 1;
    }
    if (status == 0 && session.state().logLineLost)
        return kLogLinesLost;
    return status;
}
