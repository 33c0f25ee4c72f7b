// The POSIX sockets of the links on real sockets: UDP (unicast and multicast on the loopback
// interface), TCP out with its lookup off the loop, the share's listener.
#include "link/posix/posix_links.h"
#include "link/posix/socket_address.h"
#include "loop_support.h"

#include <QTest>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

using namespace tolvanic;
using namespace tolvanic::link;
using namespace tolvanic::link::posix;

namespace {

// A plain UDP sender whose multicast goes out on the loopback interface only.
struct LoopbackSender {
    int fd = -1;
    // The multicast interface is set here so that a datagram to a group stays on this machine;
    // otherwise the system would choose the interface by its routes.
    explicit LoopbackSender(int family)
    {
        fd = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const unsigned lo = ::if_nametoindex("lo");
        // The two families take the interface in different forms: IPv4 wants a structure with the
        // index in it, IPv6 the bare index as an unsigned int.
        if (family == AF_INET) {
            ip_mreqn on{};
            on.imr_ifindex = static_cast<int>(lo);
            ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &on, sizeof on);
        } else {
            ::setsockopt(fd, IPPROTO_IPV6, IPV6_MULTICAST_IF, &lo, sizeof lo);
        }
    }
    ~LoopbackSender() { ::close(fd); }
    // True only if the address is numeric and the whole datagram was taken. An address that does
    // not parse ends the expression before it is dereferenced.
    bool sendTo(const std::string &address, std::uint16_t port, const std::string &bytes) const
    {
        const std::optional<SocketAddress> to = numericAddress(address, port);
        return to && ::sendto(fd, bytes.data(), bytes.size(), 0, to->get(), to->length) == ssize_t(bytes.size());
    }
};

// A listening TCP socket on a loopback port the system picks.
struct Listener {
    int fd = -1;
    std::uint16_t port = 0;
    // Binds to port 0, so the system picks a free one, and reads it back with getsockname. If a
    // step fails, the port stays 0, which is how a caller learns of it.
    Listener()
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof at;
        if (::bind(fd, reinterpret_cast<sockaddr *>(&at), sizeof at) == 0 && ::listen(fd, 4) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr *>(&at), &length) == 0)
            port = ntohs(at.sin_port);
    }
    ~Listener() { ::close(fd); }
    // Blocks until a connection is there, so call it only once a client is known to have
    // connected. The caller owns the descriptor returned.
    int accept() const { return ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC); }
};

// A port nobody listens on: taken, then let go.
std::uint16_t closedPort()
{
    // The destructor closes the socket after the port has been read for the return value. No
    // connection was ever accepted on it, so the port can be bound again at once.
    Listener taken;
    return taken.port;
}

// Returns a blocking, connected descriptor that the caller must close, or -1. The system completes
// the connection from the listener's queue, so this returns before the other side has called
// accept.
int connectTo(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    at.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

struct StreamEvents {
    bool connected = false;
    std::string received;
    // Optional, so that a close with an empty reason still differs from no close at all.
    std::optional<std::string> closed;
    // Counted apart from the reason, since a second report would merely overwrite that one and go
    // unnoticed.
    int closedCount = 0;
};

// Captures both arguments by reference, so they must last for as long as the callbacks can run.
void follow(StreamSocket &socket, StreamEvents &events)
{
    socket.setEvents({[&] { events.connected = true; },
                      [&] {
                          char buffer[256];
                          // Reads until nothing is left, so input longer than the buffer still
                          // arrives whole and in order.
                          while (const std::size_t n = socket.read(buffer, sizeof buffer))
                              events.received.append(buffer, n);
                      },
                      {},
                      [&](const std::string &reason) {
                          events.closed = reason;
                          ++events.closedCount;
                      }});
}

// A poll loop that notes which threads post to it.
class PostWatchingLoop final : public Reactor {
public:
    Id every(int ms, std::function<void()> tick) override { return loop.every(ms, std::move(tick)); }
    Id after(int ms, std::function<void()> once) override { return loop.after(ms, std::move(once)); }
    void cancel(Id id) override { loop.cancel(id); }
    WatchId watch(int fd, Direction d, std::function<void()> ready) override { return loop.watch(fd, d, std::move(ready)); }
    void unwatch(WatchId id) override { loop.unwatch(id); }
    void post(std::function<void()> work) override
    {
        // Only the posts of other threads are counted; those made on the loop's own thread pass
        // through unrecorded.
        if (std::this_thread::get_id() != owner)
            postsFromOtherThreads.fetch_add(1);
        loop.post(std::move(work));
    }

    // Public because runUntil is handed the inner loop, while the links see only the wrapper.
    PollLoop loop;
    // Taken at construction, so the object must be made on the thread that will run the loop.
    const std::thread::id owner = std::this_thread::get_id();
    // Atomic because a lookup thread raises it while the test's thread reads it.
    std::atomic<int> postsFromOtherThreads{0};
};

} // namespace

// Each test builds its loop first, then the links, then the sockets. Destruction runs the other
// way, so the sockets go while the loop they are registered with still exists. Keep that order in
// new tests.
class TestPosixSockets : public QObject {
    Q_OBJECT
private slots:
    void datagramRoundTrip_data()
    {
        QTest::addColumn<QString>("bindTo");
        QTest::addColumn<QString>("sendFrom");
        QTest::addColumn<QString>("sendTo");
        QTest::newRow("IPv4") << "127.0.0.1" << "127.0.0.1" << "127.0.0.1";
        QTest::newRow("IPv6") << "::1" << "::1" << "::1";
        // An IPv4 sender heard on an IPv6 socket is named by its IPv4 address.
        QTest::newRow("IPv4 on a dual socket") << "::" << "127.0.0.1" << "127.0.0.1";
    }
    void datagramRoundTrip()
    {
        QFETCH(QString, bindTo);
        QFETCH(QString, sendFrom);
        QFETCH(QString, sendTo);
        PollLoop loop;
        PosixLinks links(loop);
        auto listener = links.newDatagramSocket();
        auto sender = links.newDatagramSocket();
        // An empty string means success, anything else is the reason. Port 0 lets the system
        // choose, and localPort tells which it was.
        const std::string bound = listener->bind(bindTo.toStdString(), 0);
        // Only a failure on an IPv6 address is excused; an IPv4 one falls through to the
        // comparison below and fails the test.
        if (!bound.empty() && bindTo.contains(':'))
            QSKIP(qPrintable("no IPv6 here: " + QString::fromStdString(bound)));
        QCOMPARE(bound, std::string());
        QCOMPARE(sender->bind(sendFrom.toStdString(), 0), std::string());

        std::optional<Datagram> heard;
        listener->onReadable([&] { heard = listener->receive(); });
        sender->send({sendTo.toStdString(), listener->localPort()}, "heartbeat");
        QVERIFY(runUntil(loop, [&] { return heard.has_value(); }));
        QCOMPARE(heard->bytes, std::string("heartbeat"));
        QCOMPARE(heard->from, (DatagramPeer{sendFrom.toStdString(), sender->localPort()}));

        // The answer goes back to the peer as it was named.
        std::optional<Datagram> answer;
        sender->onReadable([&] { answer = sender->receive(); });
        listener->send(heard->from, "grid");
        QVERIFY(runUntil(loop, [&] { return answer.has_value(); }));
        QCOMPARE(answer->bytes, std::string("grid"));
        // Nothing waits any more, and receive says so at once instead of blocking.
        QVERIFY(!listener->receive());
    }

    void datagramBindReportsTheSystemsReason()
    {
        PollLoop loop;
        PosixLinks links(loop);
        auto first = links.newDatagramSocket();
        QCOMPARE(first->bind("127.0.0.1", 0), std::string());
        auto second = links.newDatagramSocket();
        // The first socket must stay open up to here, as it is what keeps the port taken.
        QCOMPARE(second->bind("127.0.0.1", first->localPort()), std::string("The bound address is already in use"));
        QVERIFY(!second->isOpen());
        QVERIFY(!links.newDatagramSocket()->bind("not an address", 0).empty());
    }

    // Two listeners share the group and its port; each hears what is sent to the group and
    // nothing sent to this host's own address at that port.
    void multicastGroupIsSharedAndHeardAlone_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("unicast");
        QTest::newRow("IPv4") << "224.0.0.1" << "127.0.0.1";
        // Link-scoped and named without an interface: bound to every address, filtered.
        QTest::newRow("IPv6 link-scoped") << "ff02::1" << "::1";
    }
    void multicastGroupIsSharedAndHeardAlone()
    {
        QFETCH(QString, group);
        QFETCH(QString, unicast);
        const std::string groupText = group.toStdString();
        PollLoop loop;
        PosixLinks links(loop);
        auto first = links.newDatagramSocket();
        const std::string bound = first->bind(groupText, 0);
        if (!bound.empty())
            QSKIP(qPrintable("this machine cannot listen to " + group + ": " + QString::fromStdString(bound)));
        const std::uint16_t port = first->localPort();
        auto second = links.newDatagramSocket();
        // The second listener takes the very port the system gave the first. Linux allows this
        // only if both sockets asked for address reuse before binding.
        QCOMPARE(second->bind(groupText, port), std::string());

        std::vector<std::string> firstHeard, secondHeard;
        std::optional<DatagramPeer> sentFrom;
        first->onReadable([&] {
            // Drains the socket at each readiness, so a datagram that should have been filtered is
            // recorded too, not left waiting.
            while (auto d = first->receive()) {
                firstHeard.push_back(d->bytes);
                sentFrom = d->from;
            }
        });
        second->onReadable([&] {
            while (auto d = second->receive())
                secondHeard.push_back(d->bytes);
        });
        const LoopbackSender sender(group.contains(':') ? AF_INET6 : AF_INET);
        // Sent before the group's datagram, so a listener that let it through would have it first
        // in its list.
        QVERIFY(sender.sendTo(unicast.toStdString(), port, "to the host"));
        const bool sentToGroup = sender.sendTo(groupText, port, "to the group");
        // Waits only if the group's datagram could be sent, and needs both listeners to hear it.
        const bool heard = sentToGroup && runUntil(loop, [&] { return !firstHeard.empty() && !secondHeard.empty(); });
        settle(loop);
        // Compared before the skips below, which would otherwise hide a failure. Where multicast
        // does not loop back both lists must be empty, so "to the host" in either still fails. If
        // just one listener heard the group, the expected list is empty and that listener's
        // comparison fails.
        const std::vector<std::string> expected = heard ? std::vector<std::string>{"to the group"} : std::vector<std::string>{};
        QCOMPARE(firstHeard, expected);
        QCOMPARE(secondHeard, expected);
        if (!sentToGroup)
            QSKIP("this machine cannot send to the group on its loopback interface");
        if (!heard)
            QSKIP("multicast does not loop back on this machine");

        // The answer leaves a socket bound to the group from this host's own address.
        first->send(*sentFrom, "answer");
        char answer[16] = {};
        // The sender's descriptor is not watched by the loop, so it is polled without blocking
        // between turns. recv gives -1 until the 6 bytes of the answer are there; the zeroed
        // buffer then ends the string.
        QVERIFY(runUntil(loop, [&] { return ::recv(sender.fd, answer, sizeof answer, MSG_DONTWAIT) == 6; }));
        QCOMPARE(std::string(answer), std::string("answer"));
    }

    void streamConnectsExchangesAndSeesThePeerClose()
    {
        PollLoop loop;
        PosixLinks links(loop);
        Listener server;
        QVERIFY(server.port != 0);
        auto socket = links.newStreamSocket();
        StreamEvents events;
        follow(*socket, events);
        // By name: the lookup runs on its thread, the result comes through the loop.
        socket->connect("localhost", server.port);
        // The socket counts as open from the call to connect, but as connected only once the loop
        // has reported it.
        QVERIFY(socket->isOpen());
        QVERIFY(!socket->isConnected());
        QVERIFY(!events.connected); // never from inside the call
        // Waits for either outcome, so a failed connection ends the wait at once and its reason is
        // shown by the next check.
        QVERIFY(runUntil(loop, [&] { return events.connected || events.closed; }));
        QVERIFY2(events.connected, events.closed ? events.closed->c_str() : "");
        QVERIFY(socket->isConnected());

        const int peer = server.accept();
        QVERIFY(peer >= 0);
        QCOMPARE(socket->write("?WATCH;"), std::optional<std::size_t>(7));
        char got[16] = {};
        QCOMPARE(::read(peer, got, sizeof got), ssize_t(7));
        // The peer writes and closes straight away, so the bytes and the end may be seen together.
        // The bytes must still be delivered and not be lost to the close.
        QCOMPARE(::write(peer, "{\"class\"}", 9), ssize_t(9));
        ::close(peer);
        QVERIFY(runUntil(loop, [&] { return events.closed.has_value(); }));
        QCOMPARE(events.received, std::string("{\"class\"}"));
        QCOMPARE(*events.closed, std::string("The remote host closed the connection"));
        QVERIFY(!socket->isOpen());
        // No value means the socket is closed.
        QCOMPARE(socket->write("more"), std::optional<std::size_t>());
        // Gives a second report the time to show up before the count is checked.
        settle(loop);
        QCOMPARE(events.closedCount, 1);
    }

    void streamFailuresAreReportedOnceFromTheLoop_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("closedPort");
        QTest::addColumn<QString>("reason");
        QTest::newRow("closed port") << "127.0.0.1" << true << "Connection refused";
        // The reserved top-level name is never anyone's host.
        QTest::newRow("unknown host") << "no-such-host.invalid" << false << "Host not found";
    }
    void streamFailuresAreReportedOnceFromTheLoop()
    {
        QFETCH(QString, host);
        QFETCH(bool, closedPort);
        QFETCH(QString, reason);
        PollLoop loop;
        PosixLinks links(loop);
        auto socket = links.newStreamSocket();
        StreamEvents events;
        follow(*socket, events);
        // The local bool hides the function of the same name, hence the leading colons. For the
        // unknown host the port does not matter, as the lookup fails before it is used.
        socket->connect(host.toStdString(), closedPort ? ::closedPort() : 9);
        QVERIFY(!events.closed);
        // A long limit, since a resolver may wait on its servers before it gives up.
        QVERIFY(runUntil(loop, [&] { return events.closed.has_value(); }, 60000));
        QVERIFY(!events.connected);
        QVERIFY(!events.closed->empty());
        if (!reason.isEmpty())
            QCOMPARE(*events.closed, reason.toStdString());
        QVERIFY(!socket->isOpen());
        settle(loop);
        QCOMPARE(events.closedCount, 1);
    }

    // A name is looked up on a thread of its own, which hands the addresses to the loop; a
    // numeric address needs none.
    void nameIsLookedUpOffTheLoop()
    {
        PostWatchingLoop reactor;
        PosixLinks links(reactor);
        Listener server;
        auto socket = links.newStreamSocket();
        StreamEvents events;
        follow(*socket, events);
        socket->connect("127.0.0.1", server.port);
        QVERIFY(runUntil(reactor.loop, [&] { return events.connected || events.closed; }));
        QCOMPARE(reactor.postsFromOtherThreads.load(), 0);
        // The same socket is connected anew, this time by name. Exactly one post from another
        // thread must follow, and the test does not wait for the connection itself.
        socket->connect("localhost", server.port);
        QVERIFY(runUntil(reactor.loop, [&] { return reactor.postsFromOtherThreads.load() == 1; }));
    }

    // Closed or gone while its lookup is under way, a socket hears nothing of it afterwards.
    void closeDuringLookupSilencesIt()
    {
        PollLoop loop;
        PosixLinks links(loop);
        StreamEvents events;
        auto closedEarly = links.newStreamSocket();
        follow(*closedEarly, events);
        closedEarly->connect("no-such-host.invalid", 9);
        // The loop has not turned since connect, so whatever the lookup finds can only come in
        // after this close.
        closedEarly->close();
        QVERIFY(!closedEarly->isOpen());
        {
            auto gone = links.newStreamSocket();
            gone->connect("no-such-host.invalid", 9);
            // A second connect while the first lookup is under way; the socket is then destroyed
            // with both of them started.
            gone->connect("localhost", 9);
        }
        auto refused = links.newStreamSocket();
        refused->connect("127.0.0.1", closedPort());
        // Here there is no lookup: the socket goes while the outcome of its connection is still to
        // be reported.
        refused.reset();
        settle(loop, 500);
        // Only the first socket reports here. The other two have no callbacks set, and their part
        // is that the loop runs on undisturbed after they are gone.
        QVERIFY(!events.closed);
        QVERIFY(!events.connected);
    }

    void shareListensAcceptsAndBoundsWhatAClientMakesUsHold()
    {
        PollLoop loop;
        PosixLinks links(loop);
        std::vector<int> readable;
        std::vector<int> writable;
        bool listenerReady = false;
        std::unique_ptr<ShareTransport> share =
            links.newShareTransport({[&] { listenerReady = true; }, [&](int client) { readable.push_back(client); },
                                     [&](int client) { writable.push_back(client); }});
        const std::uint16_t port = closedPort();
        QCOMPARE(share->listen({"localhost", port}), std::string());
        auto other = links.newShareTransport({});
        // Refused on the IPv4 loopback address, which shows that the share took "localhost" to be
        // that address.
        QCOMPARE(other->listen({"127.0.0.1", port}), std::string("The bound address is already in use"));

        const int client = connectTo(port);
        QVERIFY(client >= 0);
        QVERIFY(runUntil(loop, [&] { return listenerReady; }));
        const std::optional<int> id = share->accept();
        QVERIFY(id);
        // One connection was waiting and it has been taken; with none left, accept returns empty
        // instead of blocking.
        QVERIFY(!share->accept());

        // A client that never reads: the socket takes a bounded amount, then nothing more.
        const std::string chunk(4096, 'x');
        std::size_t taken = 0;
        // The rounds are limited so that a socket without a bound fails instead of looping
        // forever: 1000 chunks of 4096 bytes make 4096000, well over the 1048576 checked below.
        for (int i = 0; i < 1000; ++i) {
            const std::optional<std::size_t> n = share->send(*id, chunk);
            QVERIFY(n);
            // Zero means full for now, with the client still there; no value would mean the client
            // is gone. A send may also take part of a chunk, so the sum adds what was really
            // taken.
            if (*n == 0)
                break;
            taken += *n;
        }
        QVERIFY2(taken < 1024 * 1024, qPrintable(QString::number(taken)));
        // Reported writable only while watched, once the client reads again.
        settle(loop, 50);
        QVERIFY(writable.empty());
        share->watchWritable(*id, true);
        std::string read(taken, '\0');
        std::size_t got = 0;
        // Everything counted is already with the system, so these blocking reads finish without a
        // turn of the loop.
        while (got < taken) {
            const ssize_t n = ::read(client, read.data() + got, taken - got);
            QVERIFY(n > 0);
            got += static_cast<std::size_t>(n);
        }
        QVERIFY(runUntil(loop, [&] { return !writable.empty(); }));
        QCOMPARE(writable.front(), *id);
        // A socket with room is writable nearly all the time, so the watch is kept only while
        // something waits to go out.
        share->watchWritable(*id, false);

        // What the client sends is drained a bounded amount at a time; its close shows there.
        QCOMPARE(::write(client, "hello", 5), ssize_t(5));
        QVERIFY(runUntil(loop, [&] { return !readable.empty(); }));
        QCOMPARE(readable.front(), *id);
        // Of the 5 bytes, 3 are drained, then the 2 left, then 0: nothing waiting, but still
        // connected. Only after the client closes does drain return no value.
        QCOMPARE(share->drain(*id, 3), std::optional<std::size_t>(3));
        QCOMPARE(share->drain(*id, 4096), std::optional<std::size_t>(2));
        QCOMPARE(share->drain(*id, 4096), std::optional<std::size_t>(0));
        ::close(client);
        QVERIFY(runUntil(loop, [&] { return !share->drain(*id, 4096).has_value(); }));
        share->close(*id);
        // The id is dead once closed, and sending to it gives no value.
        QCOMPARE(share->send(*id, "late"), std::optional<std::size_t>());
    }
};

// No Qt application object is made, so nothing here may rely on Qt's event loop; the tests turn
// their own.
QTEST_APPLESS_MAIN(TestPosixSockets)
#include "tst_posix_sockets.moc"
