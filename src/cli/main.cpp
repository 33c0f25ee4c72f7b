// tolvanic-cli: the same core as the window, for headless stations, scripts and tests.
#include "cli/cli_options.h"
#include "cli/console_main.h"
#include "cli/console_session.h"
#include "cli/console_message.h"
#include "cli/list_ports.h"
#include "cli/live_port.h"
#include "cli/pending_stderr.h"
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

// Serves the loop until a stop signal (SIGINT, SIGTERM, SIGHUP: then 0) or its quit(code).
int serve(tolvanic::link::posix::PollLoop &loop, const tolvanic::StopSignals &stop)
{
    const auto stopped = loop.watch(stop.readFd(), tolvanic::link::posix::Reactor::Direction::Read, [&loop] { loop.quit(0); });
    const int status = loop.run();
    loop.unwatch(stopped);
    return status;
}

// Reads the live port on `loop` until a stop signal, which ends the run between two lines.
int runLive(const CliOptions &options, ConsoleSession &session, tolvanic::link::posix::PollLoop &loop,
            tolvanic::link::LinkPlatform &links, const tolvanic::StopSignals &stop)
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
    return serve(loop, stop);
}

} // namespace

int main(int argc, char **argv)
{
    // The one loop that serves the port and the station programs, and the links over it.
    tolvanic::link::posix::PollLoop loop;
    tolvanic::link::posix::PosixLinks links(loop);
    ConsolePlatform platform;
    platform.run = [&](const CliOptions &options, ConsoleSession &session) {
        const auto live = [&](const tolvanic::StopSignals &stop) { return runLive(options, session, loop, links, stop); };
        if (!options.station.any() && !options.station.share)
            return live(tolvanic::StopSignals());
        PendingStderr messages(loop);
        StationLoop station;
        station.post = [&loop](std::function<void()> work) { loop.post(std::move(work)); };
        station.serve = [&loop](const tolvanic::StopSignals &stop) { return serve(loop, stop); };
        station.quit = [&loop](int code) { loop.quit(code); };
        station.print = [&messages](const std::string &text) { messages.print(text); };
        station.howToStop = "Ctrl-C or SIGTERM";
        return runWithStation(options, session, links, station, live);
    };
    return runConsole(std::vector<std::string>(argv + 1, argv + argc), platform);
}
