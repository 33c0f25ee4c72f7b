// tolvanic-cli: the same core as the window, for headless stations, scripts and tests.
#include "cli/cli_options.h"
#include "cli/console_message.h"
#include "cli/console_session.h"
#include "cli/replay.h"
#include "cli/list_ports.h"
#include "cli/live_port.h"
#include "cli/station_console.h"
#include "config/settings_file.h"
#include "link/posix/poll_loop.h"
#include "link/posix/posix_links.h"
#include "platform/stop_signals.h"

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

// Reads the live port on `loop` until a stop signal.
int runLive(const CliOptions &options, ConsoleSession &session, tolvanic::link::posix::PollLoop &loop,
            tolvanic::link::LinkPlatform &links)
{
    const std::string settingsPath = tolvanic::settingsFilePath();
    const tolvanic::ComPortMap map = tolvanic::portMapFromSettings(settingsPath);
    if (options.listPorts)
        return listPorts(map, stdout);
    LivePortOptions live;
    live.port = options.port.value_or(std::string());
    live.baud = options.baud;
    live.gpsdToAsk = tolvanic::gpsdEndpointFromSettings(settingsPath);
    if (options.gpsd) {
        live.gpsd = options.gpsd->empty() ? live.gpsdToAsk : tolvanic::parseGpsdEndpoint(*options.gpsd);
        if (!live.gpsd) {
            printMessage(stderr, "--gpsd needs HOST, HOST:PORT or [ADDRESS]:PORT, not '" + *options.gpsd + "'");
            return kUsageError;
        }
    }
    LivePort port(links, map, session, live);
    if (const int status = port.start())
        return status;
    // SIGINT, SIGTERM and SIGHUP end the run between two lines, with status 0.
    const tolvanic::StopSignals stop;
    const auto stopped = loop.watch(stop.readFd(), tolvanic::link::posix::Reactor::Direction::Read, [&loop] { loop.quit(0); });
    const int status = loop.run();
    loop.unwatch(stopped);
    return status;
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
    const bool station = options.station.any() || options.station.share;
    // The one loop that serves the port and the station programs, and the links over it.
    tolvanic::link::posix::PollLoop loop;
    tolvanic::link::posix::PosixLinks links(loop);
    const auto live = [&] { return runLive(options, session, loop, links); };
    int status = 0;
    if (station)
        status = runWithStation(options, session, loop, links, live);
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
