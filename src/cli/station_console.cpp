#include "cli/station_console.h"

#include "cli/console_message.h"
#include "cli/console_session.h"
#include "cli/replay.h"
#include "platform/stop_signals.h"
#include "station/station_links.h"

#include <QEventLoop>
#include <QSocketNotifier>

#include <thread>

namespace tolvanic::cli {

namespace {

void print(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    printMessage(stderr, std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

// The replay keeps its own blocking loop, in a thread of its own, so that the links are served
// while it waits for a slow pipe and after it has ended; each line's fix is handed over to them
// in order. A stop signal ends both.
int replayAndServe(const CliOptions &options, ConsoleSession &session, StationLinks &links)
{
    QEventLoop loop;
    session.setLineObserver([&links](const GpsState &state) {
        QMetaObject::invokeMethod(&links, [&links, fix = stationFixOf(state)] { links.feed(fix); },
                                  Qt::QueuedConnection);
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
                print(QStringLiteral("the replay has ended; serving the station programs until Ctrl-C or SIGTERM"));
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
    QObject::connect(&links, &StationLinks::stateChanged, [&session, live](const QString &text) {
        if (live)
            session.flush();
        print(text);
    });
    for (const QString &state : links.states())
        print(state);
    if (!live)
        return replayAndServe(options, session, links);
    session.setLineObserver([&links](const GpsState &state) { links.afterLine(state); });
    return runLive();
}

} // namespace tolvanic::cli
