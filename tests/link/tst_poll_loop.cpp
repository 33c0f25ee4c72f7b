// The console's poll loop: fair to every descriptor and timer, safe for handlers that change
// what it watches, woken from other threads.
#include "link/posix/poll_loop.h"
#include "loop_support.h"

#include <QTest>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>
#include <vector>

using namespace tolvanic::link;
using namespace tolvanic::link::posix;

namespace {

// Both ends of a connected, non-blocking socket pair, closed at the end.
struct Pair {
    int fd[2] = {-1, -1};
    Pair() { ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fd); }
    ~Pair()
    {
        ::close(fd[0]);
        ::close(fd[1]);
    }
    void put(int end = 1) const
    {
        const char byte = 'x';
        QCOMPARE(::write(fd[end], &byte, 1), ssize_t(1));
    }
    bool take(int end = 0) const
    {
        char byte;
        return ::read(fd[end], &byte, 1) == 1;
    }
};

} // namespace

class TestPollLoop : public QObject {
    Q_OBJECT
private slots:
    // A descriptor that is readable at every turn (its handler refills it) must not keep a
    // quieter descriptor or a timer waiting.
    void floodNeitherStarvesOtherDescriptorsNorTimers()
    {
        PollLoop loop;
        Pair flood;
        Pair quiet;
        long floodReads = 0;
        flood.put();
        loop.watch(flood.fd[0], Reactor::Direction::Read, [&] {
            flood.take();
            flood.put();
            ++floodReads;
        });
        bool quietServed = false;
        loop.watch(quiet.fd[0], Reactor::Direction::Read, [&] { quietServed = quiet.take(); });
        int ticks = 0;
        loop.every(1, [&] { ++ticks; });
        loop.after(20, [&] { quiet.put(); });

        QVERIFY(runUntil(loop, [&] { return quietServed && ticks >= 5; }));
        QVERIFY(floodReads > 0);
    }

    void handlersMayUnwatchAndCancelDuringTheirTurn()
    {
        PollLoop loop;
        Pair a;
        Pair b;
        a.put();
        b.put();
        // Both ready in the same turn: whichever runs first unwatches the other and itself.
        int served = 0;
        Reactor::WatchId wa = 0, wb = 0;
        wa = loop.watch(a.fd[0], Reactor::Direction::Read, [&] {
            ++served;
            loop.unwatch(wa);
            loop.unwatch(wb);
        });
        wb = loop.watch(b.fd[0], Reactor::Direction::Read, [&] {
            ++served;
            loop.unwatch(wa);
            loop.unwatch(wb);
        });
        // A repeating timer that cancels itself, and a timer cancelled by one due before it.
        int selfCancelling = 0;
        Timers::Id self = 0;
        self = loop.every(1, [&] {
            ++selfCancelling;
            loop.cancel(self);
        });
        bool cancelledRan = false;
        Timers::Id later = loop.after(5, [&] { cancelledRan = true; });
        loop.after(4, [&] { loop.cancel(later); });

        settle(loop, 50);
        QCOMPARE(served, 1);
        QCOMPARE(selfCancelling, 1);
        QVERIFY(!cancelledRan);
        loop.cancel(0); // names no timer
        loop.unwatch(0);
    }

    // A descriptor closed by its owner without unwatching is dropped, not reported at every turn.
    void closedWatchedDescriptorIsDropped()
    {
        PollLoop loop;
        int fds[2];
        QCOMPARE(::pipe2(fds, O_CLOEXEC), 0);
        int calls = 0;
        loop.watch(fds[0], Reactor::Direction::Read, [&] { ++calls; });
        ::close(fds[0]);
        ::close(fds[1]);
        settle(loop, 50);
        QCOMPARE(calls, 0);
    }

    void postFromOtherThreadsWakesTheLoop()
    {
        PollLoop loop;
        std::vector<int> order;
        std::vector<std::thread> threads;
        for (int n = 0; n < 4; ++n)
            threads.emplace_back([&loop, &order, n] {
                for (int i = 0; i < 100; ++i)
                    loop.post([&order, n] { order.push_back(n); });
            });
        for (std::thread &t : threads)
            t.join();
        std::thread last([&loop] { loop.post([&loop] { loop.quit(7); }); });
        // Nothing else to do: without the wake-up the loop would sleep for ever.
        QCOMPARE(loop.run(), 7);
        last.join();
        QCOMPARE(order.size(), std::size_t(400));
    }
};

QTEST_APPLESS_MAIN(TestPollLoop)
#include "tst_poll_loop.moc"
