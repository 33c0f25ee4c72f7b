#include "win32/station_console.h"

#include "cli/cli_options.h"
#include "cli/console_message.h"
#include "cli/console_session.h"
#include "cli/replay.h"
#include "link/station_links.h"
#include "link/win32/event_loop.h"
#include "platform/stop_signals.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include <pthread.h>
#include <windows.h>

namespace tolvanic::win32 {

namespace {

// What the replay's thread has decided for the station programs, handed to the loop's thread.
// It holds only the latest grids, so however fast the replay runs, the links get one hand-over
// per turn of the loop.
class GridMailbox {
public:
    void put(const StationGrids &grids)
    {
        const std::lock_guard lock(m_mutex);
        m_latest = grids;
    }
    std::optional<StationGrids> take()
    {
        const std::lock_guard lock(m_mutex);
        return std::exchange(m_latest, std::nullopt);
    }

private:
    std::mutex m_mutex;
    std::optional<StationGrids> m_latest;
};

// An auto-reset event that another thread sets to wake the loop.
class Wakeup {
public:
    Wakeup() : m_event(::CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
    ~Wakeup() { ::CloseHandle(m_event); }
    Wakeup(const Wakeup &) = delete;
    Wakeup &operator=(const Wakeup &) = delete;
    void *handle() const { return m_event; }
    void set() const { ::SetEvent(m_event); }

private:
    HANDLE m_event;
};

// The replay keeps its own blocking loop, in a thread of its own, so that the links are served
// while it waits for a slow pipe and after it has ended. The grid hysteresis runs there, on every
// line in order, so a replay decides exactly as live reception does; only its decisions cross
// to the links. A stop ends both.
int replayAndServe(const cli::CliOptions &options, cli::ConsoleSession &session, link::StationLinks &links, EventLoop &loop,
                   const StopSignals &stop)
{
    GridMailbox mailbox;
    Wakeup gridsWaiting;
    Wakeup replayEnded;
    StationGridFilter filter = links.newGridFilter();
    session.setLineObserver([&mailbox, &filter, &gridsWaiting](const GpsState &state) {
        if (!filter.feed(stationFixOf(state)))
            return;
        mailbox.put(filter.grids());
        gridsWaiting.set();
    });
    loop.watch(gridsWaiting.handle(), [&links, &mailbox] {
        if (const std::optional<StationGrids> grids = mailbox.take())
            links.applyGrids(*grids);
    });

    std::atomic<int> status = 0;
    loop.watch(replayEnded.handle(), [&] {
        loop.unwatch(replayEnded.handle());
        if (status != 0 || stop.requested())
            loop.quit(status);
        else
            cli::printMessage(stderr, "the replay has ended; serving the station programs until Ctrl-C or the console is closed");
    });
    std::thread replay([&] {
        status = cli::replayFile(*options.replay, session, stderr, &stop);
        session.flush();
        replayEnded.set();
    });
    loop.run(stop.event(), false);
    // A stop cuts short the read the replay may be blocked in (a pipe that says nothing).
    ::CancelSynchronousIo(static_cast<HANDLE>(pthread_gethandle(replay.native_handle())));
    replay.join();
    loop.unwatch(gridsWaiting.handle());
    loop.unwatch(replayEnded.handle());
    session.setLineObserver({});
    return status;
}

} // namespace

int runWithStation(const cli::CliOptions &options, cli::ConsoleSession &session, EventLoop &loop,
                   link::LinkPlatform &platform, const RunLive &runLive)
{
    // A live receiver's lines are written out first, so that a change shows where it happened;
    // a replay's output belongs to its own thread.
    const bool live = !options.replay;
    link::StationLinks links(platform, [&session, live](const std::string &text) {
        if (live)
            session.flush();
        cli::printMessage(stderr, text);
    });
    if (const std::string problem = link::StationLinks::problemWith(options.station); !problem.empty()) {
        cli::printMessage(stderr, problem);
        std::fputs(cli::usageText(), stderr);
        return 2;
    }
    const StopSignals stop;
    links.configure(options.station);
    if (!live)
        return replayAndServe(options, session, links, loop, stop);
    session.setLineObserver([&links](const GpsState &state) { links.afterLine(state); });
    session.lines().setRawSentenceHandler([&links](const std::string &line) { links.sentence(line); });
    const int status = runLive(stop);
    session.lines().setRawSentenceHandler({});
    session.setLineObserver({});
    return status;
}

} // namespace tolvanic::win32
