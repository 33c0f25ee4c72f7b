// The sentence share over a transport that records what it is asked and answers as told: a
// socket that takes only so many bytes, a client that is gone, a listener that cannot bind.
#include "station/sentence_share.h"
#include "station/station_plan.h"

#include <QTest>

#include <deque>
#include <map>
#include <set>

using namespace tolvanic;

namespace {

class FakeTransport final : public ShareTransport {
public:
    std::string listenFailure;
    bool listenerOpen = false;
    std::deque<int> waiting;                // connections waiting to be accepted
    std::map<int, std::size_t> room;        // bytes each socket takes now; absent: unlimited
    std::map<int, std::string> out;         // what each client was sent, byte for byte
    std::map<int, std::size_t> unread;      // what each client has sent and we not yet read
    std::map<int, std::size_t> drainLimits; // the largest read asked of each client
    std::set<int> gone;                     // closed by the other side
    std::vector<int> closed;
    std::map<int, bool> watched;

    std::string listen(const ShareAddress &) override
    {
        listenerOpen = listenFailure.empty();
        return listenFailure;
    }
    void closeListener() override { listenerOpen = false; }
    std::optional<int> accept() override
    {
        if (waiting.empty())
            return std::nullopt;
        const int id = waiting.front();
        waiting.pop_front();
        return id;
    }
    std::optional<std::size_t> send(int client, std::string_view bytes) override
    {
        if (gone.contains(client))
            return std::nullopt;
        std::size_t n = bytes.size();
        if (const auto it = room.find(client); it != room.end()) {
            n = std::min(n, it->second);
            it->second -= n;
        }
        out[client].append(bytes.substr(0, n));
        return n;
    }
    std::optional<std::size_t> drain(int client, std::size_t limit) override
    {
        drainLimits[client] = std::max(drainLimits[client], limit);
        std::size_t &left = unread[client];
        const std::size_t n = std::min(left, limit);
        left -= n;
        if (n == 0 && gone.contains(client))
            return std::nullopt;
        return n;
    }
    void close(int client) override { closed.push_back(client); }
    void watchWritable(int client, bool watch) override { watched[client] = watch; }
};

struct Rig {
    FakeTransport transport;
    std::vector<std::string> said;
    SentenceShare share{transport, [this](const std::string &text) { said.push_back(text); }};

    void connect(std::initializer_list<int> ids)
    {
        transport.waiting.insert(transport.waiting.end(), ids);
        share.listenerReadable();
    }
};

} // namespace

class TestSentenceShare : public QObject {
    Q_OBJECT
private slots:
    void addresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("parsed"); // empty: refused
        QTest::newRow("port alone is this machine only") << "10110" << "127.0.0.1:10110";
        QTest::newRow("every interface") << "0.0.0.0:10110" << "0.0.0.0:10110";
        QTest::newRow("localhost") << "localhost:2000" << "localhost:2000";
        QTest::newRow("highest port") << "192.168.1.20:65535" << "192.168.1.20:65535";
        QTest::newRow("port 0") << "0" << "";
        QTest::newRow("port too large") << "65536" << "";
        QTest::newRow("port with a sign") << "+10110" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("host without port") << "127.0.0.1:" << "";
        QTest::newRow("empty host") << ":10110" << "";
        QTest::newRow("host name") << "gps.example:10110" << "";
        QTest::newRow("three numbers") << "127.0.1:10110" << "";
        QTest::newRow("number over 255") << "127.0.0.256:10110" << "";
        QTest::newRow("five numbers") << "1.2.3.4.5:10110" << "";
        QTest::newRow("empty number") << "1..3.4:10110" << "";
        QTest::newRow("IPv6") << "::1:10110" << "";
        QTest::newRow("blank") << "127.0.0.1: 10110" << "";
    }
    void addresses()
    {
        QFETCH(QString, text);
        QFETCH(QString, parsed);
        const std::optional<ShareAddress> a = parseShareAddress(text.toStdString());
        QCOMPARE(a ? QString::fromStdString(shareAddressText(*a)) : QString(), parsed);
    }

    // Each line as it was received, CR LF after it, to every client from the moment it
    // connects; one that connects later gets nothing from before.
    void linesGoOutByteForByte()
    {
        Rig r;
        QVERIFY(r.share.start({}));
        QCOMPARE(r.said, std::vector<std::string>{"sharing the receiver on 127.0.0.1:10110"});
        r.share.sentence("$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47");
        r.connect({7, 8});
        QCOMPARE(r.share.stateText(), std::string("2 programs connected"));
        r.share.sentence("$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A");
        r.connect({9});
        r.share.sentence("");
        // A line keeps what it came with, a trailing blank and a control character too.
        const std::string odd = std::string("!AIVDM,1,1,,A,13u?etPv2;0n:dDPwUM1U1Cb069D,0*24 ") + '\x01';
        r.share.sentence(odd);
        const std::string rmc = "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n";
        const std::string vdm = odd + "\r\n";
        QCOMPARE(r.transport.out[7], rmc + vdm);
        QCOMPARE(r.transport.out[8], rmc + vdm);
        QCOMPARE(r.transport.out[9], vdm);
        QVERIFY(r.transport.watched.empty()); // nothing waited, so no client was watched
        QCOMPARE(r.share.stateText(), std::string("3 programs connected"));
        QCOMPARE(r.share.stateLine(), std::string("Shared on 127.0.0.1:10110: 3 programs connected"));
    }

    // A socket that takes part of a line gets the rest, in order, when it is writable again; past
    // 64 KiB waiting the client is dropped, said once, and the others are not held up.
    void slowClientQueuedThenDropped()
    {
        Rig r;
        r.share.start({});
        r.connect({1, 2});
        r.transport.room[1] = 5;
        const std::string line(80, 'A');
        r.share.sentence(line);
        r.share.sentence("$B");
        QCOMPARE(r.transport.out[1], line.substr(0, 5));
        QCOMPARE(r.transport.watched[1], true);
        r.transport.room[1] = 77;
        r.share.clientWritable(1);
        QCOMPARE(r.transport.out[1], line + "\r\n");
        QCOMPARE(r.transport.watched[1], true);
        r.transport.room[1] = 1000;
        r.share.clientWritable(1);
        QCOMPARE(r.transport.out[1], line + "\r\n$B\r\n");
        QCOMPARE(r.transport.watched[1], false);

        r.transport.room[1] = 0;
        const std::size_t lines = 64 * 1024 / 82; // what fits in the queue, whole lines
        for (std::size_t i = 0; i < lines; ++i)
            r.share.sentence(line);
        QCOMPARE(r.share.clientCount(), std::size_t(2));
        QVERIFY(r.said.size() == 1);
        for (int i = 0; i < 50; ++i)
            r.share.sentence(line);
        QCOMPARE(r.share.clientCount(), std::size_t(1));
        QCOMPARE(r.transport.closed, std::vector<int>{1});
        QCOMPARE(r.said.size(), std::size_t(2));
        QCOMPARE(r.said.back(),
                 std::string("dropped a program that did not keep up with the sentences (64 KiB waiting); it may connect again"));
        QCOMPARE(r.transport.out[2].size(), (lines + 50 + 2) * 82 - 80 + 2); // every line, the short one too
        r.share.clientWritable(1); // a readiness reported late for the dropped one does nothing
        QCOMPARE(r.transport.closed.size(), std::size_t(1));

        r.connect({1}); // it may come back, and gets what comes from then on
        r.transport.room.erase(1);
        r.share.sentence("$C");
        QCOMPARE(r.transport.out[1].substr(r.transport.out[1].size() - 4), std::string("$C\r\n"));
        QCOMPARE(r.share.clientCount(), std::size_t(2));
    }

    // Sixteen at most: the rest are closed as they come, said once while the share is full; a
    // place freed is taken again.
    void seventeenthRefused()
    {
        Rig r;
        r.share.start({});
        for (int id = 100; id < 116; ++id)
            r.connect({id});
        QCOMPARE(r.share.clientCount(), std::size_t(16));
        QVERIFY(r.transport.closed.empty());
        r.connect({116, 117});
        QCOMPARE(r.transport.closed, (std::vector<int>{116, 117}));
        QCOMPARE(r.share.clientCount(), std::size_t(16));
        QCOMPARE(r.said.back(), std::string("refused a program: 16 programs already share the receiver"));
        QCOMPARE(r.said.size(), std::size_t(2));
        r.share.sentence("$X");
        QVERIFY(!r.transport.out.contains(116));

        r.transport.gone.insert(100);
        r.share.clientReadable(100);
        QCOMPARE(r.share.clientCount(), std::size_t(15));
        r.connect({118, 119});
        QCOMPARE(r.share.clientCount(), std::size_t(16));
        QCOMPARE(r.transport.closed, (std::vector<int>{116, 117, 100, 119}));
        QCOMPARE(r.said.size(), std::size_t(3)); // full again: said again
    }

    // What a client sends is read a bounded amount per readiness and thrown away; it stays
    // connected and keeps getting the lines. One that has closed, or fails a write, goes.
    void clientDataDrainedAndClosedClientsRemoved()
    {
        Rig r;
        r.share.start({});
        r.connect({3, 4, 5});
        r.transport.unread[3] = 100 * 1024 * 1024;
        for (int i = 0; i < 10; ++i)
            r.share.clientReadable(3);
        QCOMPARE(r.transport.drainLimits[3], std::size_t(4096));
        QCOMPARE(r.transport.unread[3], std::size_t(100 * 1024 * 1024 - 10 * 4096));
        r.share.sentence("$A");
        QCOMPARE(r.transport.out[3], std::string("$A\r\n"));

        r.transport.gone.insert(4);
        r.share.clientReadable(4);
        QCOMPARE(r.transport.closed, std::vector<int>{4});
        r.transport.gone.insert(5); // gone, and found so by the next line
        r.share.sentence("$B");
        QCOMPARE(r.transport.closed, (std::vector<int>{4, 5}));
        QCOMPARE(r.share.stateText(), std::string("1 program connected"));
        QCOMPARE(r.transport.out[3], std::string("$A\r\n$B\r\n"));
        QVERIFY(r.said.size() == 1); // a program that leaves is no news

        r.share.stop();
        QCOMPARE(r.transport.closed, (std::vector<int>{4, 5, 3}));
        QVERIFY(!r.transport.listenerOpen);
        QCOMPARE(r.share.stateText(), std::string("no program connected"));
        QCOMPARE(r.share.stateLine(), std::string());
    }

    // An address in use is said with the system's reason; the share stays off and harmless.
    void listenRefused()
    {
        Rig r;
        r.transport.listenFailure = "Address already in use";
        QVERIFY(!r.share.start(*parseShareAddress("0.0.0.0:10110")));
        QCOMPARE(r.said, std::vector<std::string>{"cannot share the receiver on 0.0.0.0:10110: Address already in use"});
        QVERIFY(!r.share.listening());
        QCOMPARE(r.share.stateLine(), r.said.front());
        r.transport.waiting.push_back(1);
        r.share.listenerReadable();
        r.share.sentence("$A");
        QCOMPARE(r.share.clientCount(), std::size_t(0));
        QVERIFY(r.transport.out.empty());
    }

    // When the dialog or the console's options change: the share listens anew only when it was
    // switched on, moved, or could not listen on the address before.
    void shareChange_data()
    {
        QTest::addColumn<bool>("wasOn");
        QTest::addColumn<bool>("on");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("listening");
        QTest::addColumn<int>("change");
        using C = StationPlan::Change;
        QTest::newRow("switched on") << false << true << 10110 << false << int(C::Start);
        QTest::newRow("left as it was") << true << true << 10110 << true << int(C::Keep);
        QTest::newRow("moved") << true << true << 10111 << true << int(C::Start);
        QTest::newRow("tried again where it could not listen") << true << true << 10110 << false << int(C::Start);
        QTest::newRow("switched off") << true << false << 10110 << true << int(C::Stop);
        QTest::newRow("off and left off") << false << false << 10110 << false << int(C::Stop);
    }
    void shareChange()
    {
        QFETCH(bool, wasOn);
        QFETCH(bool, on);
        QFETCH(int, port);
        QFETCH(bool, listening);
        QFETCH(int, change);
        StationConfig before;
        before.share = wasOn;
        StationConfig now;
        now.share = on;
        now.shareAddress.port = static_cast<std::uint16_t>(port);
        QCOMPARE(int(StationPlan::shareChange(before, now, listening)), change);
    }
};

QTEST_GUILESS_MAIN(TestSentenceShare)
#include "tst_sentence_share.moc"
