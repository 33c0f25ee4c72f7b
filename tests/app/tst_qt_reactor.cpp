// The window's host of the POSIX links: the same sockets served by Qt's event loop, handlers that
// let themselves go, work posted from other threads.
#include "app/qt_reactor.h"
#include "link/posix/posix_links.h"

#include <QCoreApplication>
#include <QTest>

#include <sys/socket.h>
#include <unistd.h>

#include <thread>
#include <vector>

using namespace tolvanic;
using namespace tolvanic::link;

namespace {

// Upper bound for the polling checks, not a fixed delay: each returns as soon as its condition
// holds, so only a failing run takes the full ten seconds.
constexpr int kWaitMs = 10000;

} // namespace

class TestQtReactor : public QObject {
    Q_OBJECT
private slots:
    void linksRunOnQtsLoop()
    {
        QtReactor reactor;
        posix::PosixLinks links(reactor);
        auto listener = links.newDatagramSocket();
        auto sender = links.newDatagramSocket();
        QCOMPARE(listener->bind("127.0.0.1", 0), std::string());
        QCOMPARE(sender->bind("127.0.0.1", 0), std::string());
        std::optional<Datagram> heard;
        // Both sockets bind port 0, so the system picks free ports and localPort() gives the
        // sender its target. The handler runs only while the check below turns the event loop.
        listener->onReadable([&] { heard = listener->receive(); });
        sender->send({"127.0.0.1", listener->localPort()}, "heartbeat");
        QTRY_VERIFY_WITH_TIMEOUT(heard.has_value(), kWaitMs);
        QCOMPARE(heard->bytes, std::string("heartbeat"));

        // By name, through the lookup's thread and a post; nobody listens on the discard port.
        auto stream = links.newStreamSocket();
        std::optional<std::string> closed;
        stream->setEvents({{}, {}, {}, [&](const std::string &reason) { closed = reason; }});
        stream->connect("localhost", 9);
        QTRY_VERIFY_WITH_TIMEOUT(closed.has_value(), kWaitMs);
        QVERIFY(!closed->empty());
    }

    void handlersMayLetThemselvesGo()
    {
        QtReactor reactor;
        int fds[2];
        QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds), 0);
        QCOMPARE(::write(fds[1], "x", 1), ssize_t(1));
        int served = 0;
        posix::Reactor::WatchId watch = 0;
        // The handler needs the id that watch() returns, so the variable is declared first and
        // captured by reference. The byte in the socket is never read: the descriptor stays
        // readable, and a failed unwatch would show as a second serving.
        watch = reactor.watch(fds[0], posix::Reactor::Direction::Read, [&] {
            ++served;
            reactor.unwatch(watch);
        });
        int ticks = 0;
        Timers::Id tick = 0;
        tick = reactor.every(1, [&] {
            ++ticks;
            reactor.cancel(tick);
        });
        bool cancelledRan = false;
        const Timers::Id later = reactor.after(30, [&] { cancelledRan = true; });
        // Due at 5 ms, this cancels the timer due at 30 ms. The 60 ms wait below outlasts both, so
        // a timer that survived its cancel would have run.
        reactor.after(5, [&] { reactor.cancel(later); });
        QTRY_COMPARE_WITH_TIMEOUT(served, 1, kWaitMs);
        QTest::qWait(60);
        QCOMPARE(served, 1); // still readable, but no longer watched
        QCOMPARE(ticks, 1);
        QVERIFY(!cancelledRan);
        ::close(fds[0]);
        ::close(fds[1]);
    }

    void workPostedFromOtherThreadsRunsOnTheWindowsThread()
    {
        QtReactor reactor;
        std::vector<std::thread> threads;
        int ran = 0;
        bool onOwnThread = true;
        for (int n = 0; n < 4; ++n)
            threads.emplace_back([&] {
                for (int i = 0; i < 50; ++i)
                    reactor.post([&] {
                        // Plain variables without a lock: that works only because the posted work
                        // runs on one thread.
                        onOwnThread = onOwnThread && QThread::currentThread() == reactor.thread();
                        ++ran;
                    });
            });
        for (std::thread &t : threads)
            t.join();
        // Joining turns no event loop, so work meant for this thread runs during this check. Four
        // threads post 50 times each, hence 200.
        QTRY_COMPARE_WITH_TIMEOUT(ran, 200, kWaitMs);
        QVERIFY(onOwnThread);
    }
};

QTEST_GUILESS_MAIN(TestQtReactor)
#include "tst_qt_reactor.moc"
