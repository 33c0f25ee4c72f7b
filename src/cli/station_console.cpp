#include "cli/station_console.h"

#include "cli/console_message.h"
#include "cli/console_session.h"
#include "cli/pending_stderr.h"
#include "cli/replay.h"
#include "platform/stop_signals.h"
#include "station/station_links.h"

#include <QEventLoop>
#include <QSocketNotifier>

#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace tolvanic::cli {

namespace {

void print(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    printMessage(stderr, std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

// What the replay's thread has decided for the station programs, handed to the main thread. It
// holds only the latest grids: however fast the replay runs and however busy the main thread is
// (a flood of datagrams, a standard error that nobody reads), at most one hand-over is queued.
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
int replayAndServe(const CliOptions &options, ConsoleSession &session, StationLinks &links, PendingStderr &messages)
{
    QEventLoop loop;
    GridMailbox mailbox;
    StationGridFilter filter = links.newGridFilter();
    session.setLineObserver([&links, &mailbox, &filter](const GpsState &state) {
        if (!filter.feed(stationFixOf(state)) || !mailbox.put(filter.grids()))
            return;
        QMetaObject::invokeMethod(&links, [&links, &mailbox] {
            if (const std::optional<StationGrids> grids = mailbox.take())
                links.applyGrids(*grids);
        }, Qt::QueuedConnection);
    });
    const StopSignals stop;
    QSocketNotifier stopped(stop.readFd(), QSocketNotifier::Read);
    QObject::connect(&stopped, &QSocketNotifier::activated, &loop, [&loop] { loop.exit(0); });

    int status = 0;
    std::thread replay([&] {
        status = replayFile(*options.replay, session, stderr, &stop);
        session.flush();
        QMetaObject::invokeMethod(&loop, [&] {
            if (status != 0 || stop.requested())
                loop.exit(status);
            else
                messages.print(QStringLiteral("the replay has ended; serving the station programs until Ctrl-C or SIGTERM"));
        }, Qt::QueuedConnection);
    });
    loop.exec();
    replay.join();
    return status;
}

} // namespace

int runWithStation(const CliOptions &options, ConsoleSession &session, const std::function<int()> &runLive)
{
    StationLinks links;
    if (const QString problem = links.configure(options.station); !problem.isEmpty()) {
        print(problem);
        std::fputs(usageText(), stderr);
        return 2;
    }
    // Connected after the configuration: the first states go out below, in a fixed order. A
    // live receiver's lines are written out first, so that a change shows where it happened;
    // a replay's output belongs to its own thread.
    const bool live = !options.replay;
    PendingStderr messages;
    QObject::connect(&links, &StationLinks::stateChanged, [&session, &messages, live](const QString &text) {
        if (live)
            session.flush();
        messages.print(text);
    });
    for (const QString &state : links.states())
        messages.print(state);
    if (!live)
        return replayAndServe(options, session, links, messages);
    session.setLineObserver([&links](const GpsState &state) { links.afterLine(state); });
    session.lines().setRawSentenceHandler([&links](const std::string &line) { links.sentence(line); });
    const int status = runLive();
    session.lines().setRawSentenceHandler({});
    return status;
}

} // namespace tolvanic::cli
