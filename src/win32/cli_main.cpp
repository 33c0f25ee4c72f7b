// tolvanic-cli.exe: the console on Windows, on the same core and session as on Linux. Its
// output is byte for byte the Linux program's: standard output is binary, so a line ends in LF.
#include "cli/cli_options.h"
#include "cli/console_main.h"
#include "cli/console_session.h"
#include "cli/live_port.h"
#include "cli/station_console.h"
#include "link/win32/event_loop.h"
#include "link/win32/win32_links.h"
#include "platform/stop_signals.h"
#include "platform/win32/wide_path.h"
#include "serial/com_port_map.h"
#include "win32/list_ports.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <io.h>
#include <pthread.h>
#include <windows.h>

using namespace tolvanic::cli;

namespace {

// What the Linux console takes and Windows has not: gpsd, and a device named by its path.
// Empty when the options are fine for Windows.
std::string windowsRefusal(const CliOptions &options)
{
    if (options.gpsd)
        return "gpsd is a Linux service: on Windows, give the receiver's port with --port COM<n>";
    if (options.port && !tolvanic::comNumberOf(*options.port))
        return "--port needs COM<n> on Windows, not '" + *options.port + "'";
    return {};
}

// Reads the live port on `loop` until `stop` is signalled: then 0.
int runLive(const CliOptions &options, ConsoleSession &session, tolvanic::win32::EventLoop &loop,
            tolvanic::link::LinkPlatform &links, const tolvanic::StopSignals &stop)
{
    LivePortOptions live;
    live.port = options.port.value_or(std::string());
    live.baud = options.baud;
    live.pathsAllowed = false;
    LivePort port(links, tolvanic::win32::systemPorts(), session, live);
    if (const int status = port.start())
        return status;
    return loop.run(stop.event(), false);
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.push_back(tolvanic::win32::narrow(argv[i]));
    // The one loop that serves the port and the station programs, and the links over it.
    tolvanic::win32::EventLoop loop;
    tolvanic::link::win32::Win32Links links(loop);
    ConsolePlatform platform;
    platform.refusal = windowsRefusal;
    platform.withoutSession = [](const CliOptions &options) -> std::optional<int> {
        if (options.listPorts)
            return tolvanic::win32::listPorts(stdout);
        return std::nullopt;
    };
    platform.run = [&](const CliOptions &options, ConsoleSession &session) {
        const auto live = [&](const tolvanic::StopSignals &stop) { return runLive(options, session, loop, links, stop); };
        if (!options.station.any() && !options.station.share)
            return live(tolvanic::StopSignals());
        StationLoop station;
        station.post = [&loop](std::function<void()> work) { loop.post(std::move(work)); };
        station.serve = [&loop](const tolvanic::StopSignals &stop) { return loop.run(stop.event(), false); };
        station.quit = [&loop](int code) { loop.quit(code); };
        // A stop cuts short the read the replay may be blocked in (a pipe that says nothing).
        station.replayCutShort = [](std::thread &replay) {
            ::CancelSynchronousIo(static_cast<HANDLE>(pthread_gethandle(replay.native_handle())));
        };
        station.howToStop = "Ctrl-C or the console is closed";
        return runWithStation(options, session, links, station, live);
    };
    return runConsole(args, platform);
}
