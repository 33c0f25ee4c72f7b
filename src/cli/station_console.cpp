#include "cli/station_console.h"

#include "cli/console_message.h"
#include "cli/console_session.h"
#include "cli/replay.h"
#include "link/station_links.h"
#include "platform/stop_signals.h"

#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace tolvanic::cli {

namespace {

// What the replay's thread has decided for the station programs, handed to the loop's thread. It
// holds only the latest grids: however fast the replay runs and however busy the loop is (a
// flood of datagrams, a standard error that nobody reads), at most one hand-over is queued.
class GridMailbox {
public:
    // True when the box was empty, so that the caller posts one call of take().
    bool put(const StationGrids &grids)
    {
        const std::lock_guard lock(m_mutex);
        const bool wasEmpty = !m_latest;
        m_latest = grids;
        return wasEmpty;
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

// The replay keeps its own blocking loop, in a thread of its own, so that the links are served
// while it waits for a slow pipe and after it has ended. The grid hysteresis runs there, on every
// line in order, so a replay decides exactly as live reception does; only its decisions cross
// to the links. A stop signal ends both.
int replayAndServe(const CliOptions &options, ConsoleSession &session, link::StationLinks &links,
                   const StationLoop &loop, const StopSignals &stop, const std::function<void(const std::string &)> &print)
{
    GridMailbox mailbox;
    StationGridFilter filter = links.newGridFilter();
    session.setLineObserver([&links, &mailbox, &filter, &loop](const GpsState &state) {
        if (!filter.feed(stationFixOf(state)) || !mailbox.put(filter.grids()))
            return;
        loop.post([&links, &mailbox] {
            if (const std::optional<StationGrids> grids = mailbox.take())
                links.applyGrids(*grids);
        });
    });

    int status = 0;
    std::thread replay([&] {
        status = replayFile(*options.replay, session, stderr, &stop);
        session.flush();
        loop.post([&] {
            if (status != 0 || stop.requested())
                loop.quit(status);
            else
                print("the replay has ended; serving the station programs until " + loop.howToStop);
        });
    });
    loop.serve(stop);
    if (loop.replayCutShort)
        loop.replayCutShort(replay);
    replay.join();
    session.setLineObserver({});
    return status;
}

} // namespace

int runWithStation(const CliOptions &options, ConsoleSession &session, link::LinkPlatform &platform,
                   const StationLoop &loop, const RunLive &runLive)
{
    const auto print = [&loop](const std::string &text) {
        if (loop.print)
            loop.print(text);
        else
            printMessage(stderr, text);
    };
    // A live receiver's lines are written out first, so that a change shows where it happened;
    // a replay's output belongs to its own thread.
    const bool live = !options.replay;
    link::StationLinks links(platform, [&session, &print, live](const std::string &text) {
        if (live)
            session.flush();
        print(text);
    });
    if (const std::string problem = link::StationLinks::problemWith(options.station); !problem.empty()) {
        printMessage(stderr, problem);
        std::fputs(usageText(), stderr);
        return 2;
    }
    const StopSignals stop;
    // Each link's first state goes out here, in the order of the states' list.
    links.configure(options.station);
    if (!live)
        return replayAndServe(options, session, links, loop, stop, print);
    session.setLineObserver([&links](const GpsState &state) { links.afterLine(state); });
    session.lines().setRawSentenceHandler([&links](const std::string &line) { links.sentence(line); });
    const int status = runLive(stop);
    session.lines().setRawSentenceHandler({});
    session.setLineObserver({});
    return status;
}

} // namespace tolvanic::cli
