// The WSJT-X link against stand-in instances over real UDP on the loopback interface, served by
// the POSIX links in the test's Qt event loop.
#include "link/wsjtx_link.h"
#include "qt_links.h"
#include "wsjtx_peer.h"

#include <QDataStream>
#include <QElapsedTimer>
#include <QNetworkInterface>
#include <QTest>

#include <memory>
#include <vector>

using namespace tolvanic;
using tolvanic::link::WsjtxLink;
using tolvanic::test::QtLinks;

namespace {

constexpr int kWaitMs = 10000;

// Lets datagrams that should not come have their chance to arrive.
void settle() { QTest::qWait(300); }

// A heartbeat as WSJT-X writes it, for senders that are one socket with many made-up ids.
QByteArray heartbeatOf(const QByteArray &id)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << quint32(0xadbccbda) << quint32(2) << quint32(0) << id << quint32(3) << QByteArray("2.6.1")
        << QByteArray("0d9b96");
    return bytes;
}

// Heartbeats from `count` made-up ids, all from `socket`.
void madeUpHeartbeats(QUdpSocket &socket, quint16 port, int count, const QByteArray &prefix)
{
    for (int n = 0; n < count; ++n)
        socket.writeDatagram(heartbeatOf(prefix + QByteArray::number(n)), QHostAddress::LocalHost, port);
}

QString stateOf(const WsjtxLink &link) { return QString::fromStdString(link.stateText()); }

int datagramsReceived(QUdpSocket &socket)
{
    int n = 0;
    for (; socket.hasPendingDatagrams(); ++n)
        socket.receiveDatagram();
    return n;
}

} // namespace

class TestWsjtxLink : public QObject {
    Q_OBJECT
private slots:
    void heartbeatGetsTheGridAndStatusConfirmsIt()
    {
        QtLinks links;
        std::vector<std::string> states;
        WsjtxLink link(links, [&](const std::string &text) { states.push_back(text); });
        QVERIFY(link.listen("127.0.0.1", 0));
        QCOMPARE(stateOf(link), QString("WSJT-X: waiting"));
        WsjtxPeer peer("WSJT-X");
        peer.sendTo(QHostAddress::LocalHost, link.localPort());

        // Heard before there is a grid: nothing to send yet.
        peer.heartbeat();
        QTRY_COMPARE_WITH_TIMEOUT(link.instanceCount(), 1, kWaitMs);
        QCOMPARE(stateOf(link), QString("WSJT-X: no grid yet"));
        settle();
        QVERIFY(peer.grids().isEmpty());

        link.setGrid("JO22og");
        QTRY_COMPARE_WITH_TIMEOUT(peer.grids(), QStringList{"JO22og"}, kWaitMs);
        // Answered with the schema its heartbeat offered.
        QCOMPARE(peer.locations().first().schema, 3u);
        QCOMPARE(stateOf(link), QString("WSJT-X: JO22og sent"));

        peer.status("JO22og");
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(link), QString("WSJT-X: JO22og \u2713"), kWaitMs);
        // Once confirmed, heartbeats get nothing more.
        peer.heartbeat();
        settle();
        QCOMPARE(peer.grids(), QStringList{"JO22og"});

        // A new grid goes out at once and waits for its own confirmation.
        link.setGrid("JO22oh");
        QTRY_COMPARE_WITH_TIMEOUT(peer.grids(), (QStringList{"JO22og", "JO22oh"}), kWaitMs);
        QCOMPARE(stateOf(link), QString("WSJT-X: JO22oh sent"));
        peer.status("JO22OH");
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(link), QString("WSJT-X: JO22oh \u2713"), kWaitMs);
        QCOMPARE(peer.strange(), QStringList());
        QVERIFY(!states.empty());
    }

    // A Location sent while "Accept UDP requests" was off is lost: heartbeats bring it again
    // until a Status shows the grid.
    void unconfirmedGridIsRepeatedAtHeartbeats()
    {
        constexpr int intervalMs = 200;
        QtLinks links;
        WsjtxLink link(links);
        link.setAnswerInterval(intervalMs);
        QVERIFY(link.listen("127.0.0.1", 0));
        link.setGrid("JO22");
        WsjtxPeer peer("WSJT-X");
        peer.sendTo(QHostAddress::LocalHost, link.localPort());
        peer.heartbeat();
        QTRY_COMPARE_WITH_TIMEOUT(peer.grids().size(), 1, kWaitMs);
        peer.status("JO31");
        QTest::qWait(intervalMs + 50);
        peer.heartbeat();
        QTRY_COMPARE_WITH_TIMEOUT(peer.grids().size(), 2, kWaitMs);
        // A Status is no reason to send: only a heartbeat or a change is.
        peer.status("JO31");
        settle();
        QCOMPARE(peer.grids(), (QStringList{"JO22", "JO22"}));
        QCOMPARE(stateOf(link), QString("WSJT-X: JO22 sent"));
    }

    void severalInstancesEachGetTheGrid()
    {
        QtLinks links;
        WsjtxLink link(links);
        QVERIFY(link.listen("127.0.0.1", 0));
        link.setGrid("JO22og");
        WsjtxPeer first("WSJT-X");
        WsjtxPeer second("WSJT-X - rig2");
        // The same Id from another socket is another instance too (two machines, one name).
        WsjtxPeer third("WSJT-X");
        for (WsjtxPeer *p : {&first, &second, &third}) {
            p->sendTo(QHostAddress::LocalHost, link.localPort());
            p->heartbeat();
        }
        QTRY_COMPARE_WITH_TIMEOUT(link.instanceCount(), 3, kWaitMs);
        for (WsjtxPeer *p : {&first, &second, &third})
            QTRY_COMPARE_WITH_TIMEOUT(p->grids(), QStringList{"JO22og"}, kWaitMs);

        first.status("JO22og");
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(link), QString("WSJT-X: JO22og \u2713 1 of 3"), kWaitMs);
        link.setGrid("JO22oh");
        for (WsjtxPeer *p : {&first, &second, &third})
            QTRY_COMPARE_WITH_TIMEOUT(p->grids(), (QStringList{"JO22og", "JO22oh"}), kWaitMs);

        // An instance that closes is forgotten; the others stay.
        second.close();
        QTRY_COMPARE_WITH_TIMEOUT(link.instanceCount(), 2, kWaitMs);
        first.close();
        third.close();
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(link), QString("WSJT-X: waiting"), kWaitMs);
    }

    // Nothing foreign makes an instance, and nothing stops the link from hearing the next one.
    void foreignDatagramsAreDropped()
    {
        QtLinks links;
        WsjtxLink link(links);
        QVERIFY(link.listen("127.0.0.1", 0));
        link.setGrid("JO22og");
        WsjtxPeer peer("WSJT-X");
        peer.sendTo(QHostAddress::LocalHost, link.localPort());
        QByteArray ours = QByteArray::fromHex("adbccbda000000030000000b00000003616263000000044a4f3232");
        for (const QByteArray &bytes :
             {QByteArray(), QByteArray("hello"), QByteArray(70000 / 2, '\xff'), QByteArray::fromHex("adbccbda00000002"),
              QByteArray::fromHex("adbccbda0000000200000000fffffff0abcd"), ours})
            peer.raw(bytes);
        settle();
        QCOMPARE(link.instanceCount(), 0);
        QVERIFY(peer.grids().isEmpty());
        peer.heartbeat();
        QTRY_COMPARE_WITH_TIMEOUT(peer.grids(), QStringList{"JO22og"}, kWaitMs);
    }

    // A burst of heartbeats (or ones sent under another host's address) gets one answer per
    // interval, not one each.
    void heartbeatBurstIsAnsweredOnce()
    {
        QtLinks links;
        WsjtxLink link(links);
        QVERIFY(link.listen("127.0.0.1", 0));
        link.setGrid("JO22og");
        WsjtxPeer peer("WSJT-X");
        peer.sendTo(QHostAddress::LocalHost, link.localPort());
        for (int n = 0; n < 50; ++n)
            peer.heartbeat();
        QTRY_COMPARE_WITH_TIMEOUT(peer.grids(), QStringList{"JO22og"}, kWaitMs);
        settle();
        QCOMPARE(peer.grids(), QStringList{"JO22og"});
        QCOMPARE(peer.strange(), QStringList());
    }

    // After the interval the grid, still unconfirmed, comes again; then the next burst waits.
    void heartbeatAfterTheIntervalIsAnsweredAgain()
    {
        constexpr int intervalMs = 1500;
        QtLinks links;
        WsjtxLink link(links);
        link.setAnswerInterval(intervalMs);
        QVERIFY(link.listen("127.0.0.1", 0));
        link.setGrid("JO22og");
        WsjtxPeer peer("WSJT-X");
        peer.sendTo(QHostAddress::LocalHost, link.localPort());
        QElapsedTimer sinceFirst;
        sinceFirst.start();
        for (int n = 0; n < 20; ++n)
            peer.heartbeat();
        QTRY_COMPARE_WITH_TIMEOUT(peer.grids().size(), 1, kWaitMs);
        settle();
        if (sinceFirst.hasExpired(intervalMs))
            QSKIP("this machine took longer than the interval for the first burst");
        QCOMPARE(peer.grids().size(), 1);
        QTest::qWait(static_cast<int>(intervalMs - sinceFirst.elapsed() + 100));
        for (int n = 0; n < 20; ++n)
            peer.heartbeat();
        QTRY_COMPARE_WITH_TIMEOUT(peer.grids(), (QStringList{"JO22og", "JO22og"}), kWaitMs);
        settle();
        QCOMPARE(peer.grids().size(), 2);
    }

    // One socket, a new made-up id in each heartbeat: each id is a new instance, but the answers
    // in all stop at their limit per interval.
    void madeUpIdsGetBoundedAnswers()
    {
        QtLinks links;
        WsjtxLink link(links);
        QVERIFY(link.listen("127.0.0.1", 0));
        link.setGrid("JO22og");
        QUdpSocket flood;
        QVERIFY(flood.bind(QHostAddress::LocalHost, 0));
        madeUpHeartbeats(flood, link.localPort(), 3 * WsjtxLink::kMaxAnswersPerInterval, "made up ");
        int answers = 0;
        QVERIFY(QTest::qWaitFor(
            [&] { return (answers += datagramsReceived(flood)) >= WsjtxLink::kMaxAnswersPerInterval; }, kWaitMs));
        settle();
        answers += datagramsReceived(flood);
        QCOMPARE(answers, WsjtxLink::kMaxAnswersPerInterval);
        QCOMPARE(link.instanceCount(), static_cast<int>(WsjtxLink::kMaxInstances));
    }

    // Made-up senders by the dozen: the list stops at its limit, and each newcomer takes the
    // place of the one silent longest, so the last is answered too.
    void floodOfSendersIsCapped()
    {
        QtLinks links;
        WsjtxLink link(links);
        QVERIFY(link.listen("127.0.0.1", 0));
        link.setGrid("JO22og");
        std::vector<std::unique_ptr<WsjtxPeer>> peers;
        for (std::size_t n = 0; n < WsjtxLink::kMaxInstances + 8; ++n) {
            peers.push_back(std::make_unique<WsjtxPeer>("WSJT-X " + QByteArray::number(qulonglong(n))));
            peers.back()->sendTo(QHostAddress::LocalHost, link.localPort());
            peers.back()->heartbeat();
        }
        QTRY_COMPARE_WITH_TIMEOUT(link.instanceCount(), static_cast<int>(WsjtxLink::kMaxInstances), kWaitMs);
        settle();
        QCOMPARE(link.instanceCount(), static_cast<int>(WsjtxLink::kMaxInstances));
        QTRY_COMPARE_WITH_TIMEOUT(peers.front()->grids(), QStringList{"JO22og"}, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(peers.back()->grids(), QStringList{"JO22og"}, kWaitMs);
    }

    // The list full of made-up ids, kept fresh: a real WSJT-X still gets in, and once it has sent
    // a Status no flood pushes it out. Only a list full of instances that sent one is closed.
    void madeUpIdsCannotLockWsjtxOut()
    {
        QtLinks links;
        WsjtxLink link(links);
        QVERIFY(link.listen("127.0.0.1", 0));
        link.setGrid("JO22og");
        QUdpSocket flood;
        QVERIFY(flood.bind(QHostAddress::LocalHost, 0));
        madeUpHeartbeats(flood, link.localPort(), static_cast<int>(WsjtxLink::kMaxInstances), "made up ");
        QTRY_COMPARE_WITH_TIMEOUT(link.instanceCount(), static_cast<int>(WsjtxLink::kMaxInstances), kWaitMs);

        WsjtxPeer wsjtx("WSJT-X");
        wsjtx.sendTo(QHostAddress::LocalHost, link.localPort());
        wsjtx.heartbeat();
        QTRY_COMPARE_WITH_TIMEOUT(wsjtx.grids(), QStringList{"JO22og"}, kWaitMs);
        wsjtx.status("JO22og");
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(link), QString("WSJT-X: JO22og \u2713 1 of 32"), kWaitMs);

        madeUpHeartbeats(flood, link.localPort(), 4 * static_cast<int>(WsjtxLink::kMaxInstances), "more ");
        settle();
        QCOMPARE(stateOf(link), QString("WSJT-X: JO22og \u2713 1 of 32"));
        wsjtx.close();
        QTRY_COMPARE_WITH_TIMEOUT(link.instanceCount(), static_cast<int>(WsjtxLink::kMaxInstances) - 1, kWaitMs);
    }

    void listOfInstancesThatSentStatusIsClosed()
    {
        QtLinks links;
        WsjtxLink link(links);
        QVERIFY(link.listen("127.0.0.1", 0));
        link.setGrid("JO22og");
        std::vector<std::unique_ptr<WsjtxPeer>> peers;
        for (std::size_t n = 0; n < WsjtxLink::kMaxInstances; ++n) {
            peers.push_back(std::make_unique<WsjtxPeer>("WSJT-X " + QByteArray::number(qulonglong(n))));
            peers.back()->sendTo(QHostAddress::LocalHost, link.localPort());
            peers.back()->status("JO22og");
        }
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(link), QString("WSJT-X: JO22og \u2713"), kWaitMs);
        WsjtxPeer late("WSJT-X late");
        late.sendTo(QHostAddress::LocalHost, link.localPort());
        late.heartbeat();
        settle();
        QVERIFY(late.grids().isEmpty());
        QCOMPARE(stateOf(link), QString("WSJT-X: JO22og \u2713"));
    }

    void portInUseIsReported()
    {
        QtLinks links;
        WsjtxLink first(links);
        QVERIFY(first.listen("127.0.0.1", 0));
        WsjtxLink second(links);
        QVERIFY(!second.listen("127.0.0.1", first.localPort()));
        QVERIFY2(stateOf(second).startsWith(QString("WSJT-X: cannot listen on 127.0.0.1:%1: ").arg(first.localPort())),
                 qPrintable(stateOf(second)));
    }

    // WSJT-X sending to 224.0.0.1, another listener (JTAlert, GridTracker) on the same group and
    // port: both hear it, and the answer goes to WSJT-X alone.
    void multicastGroupIsShared()
    {
        const QHostAddress group("224.0.0.1");
        QUdpSocket other;
        if (!other.bind(QHostAddress::AnyIPv4, 0, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint))
            QSKIP("no UDP port for the other listener");
        const quint16 port = other.localPort();
        bool joined = other.joinMulticastGroup(group);
        for (const QNetworkInterface &i : QNetworkInterface::allInterfaces())
            if (i.flags().testFlag(QNetworkInterface::IsLoopBack))
                joined = other.joinMulticastGroup(group, i) || joined;
        if (!joined)
            QSKIP("this machine does not let a socket join 224.0.0.1");

        QtLinks links;
        WsjtxLink link(links);
        QVERIFY2(link.listen("224.0.0.1", port), qPrintable(stateOf(link)));
        link.setGrid("JO22og");
        WsjtxPeer peer("WSJT-X");
        peer.sendTo(group, port);
        peer.heartbeat();
        if (!QTest::qWaitFor([&] { return link.instanceCount() == 1; }, kWaitMs))
            QSKIP("multicast does not loop back on this machine");
        QTRY_COMPARE_WITH_TIMEOUT(peer.grids(), QStringList{"JO22og"}, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(other.hasPendingDatagrams(), kWaitMs);
        QCOMPARE(other.receiveDatagram().data().mid(8, 4), QByteArray::fromHex("00000000")); // the heartbeat
    }

    // Bound to the group, the link hears what is sent to the group and nothing sent to this
    // host's own addresses.
    void multicastModeHearsOnlyTheGroup()
    {
        const QHostAddress group("224.0.0.1");
        QtLinks links;
        WsjtxLink link(links);
        QVERIFY2(link.listen("224.0.0.1", 0), qPrintable(stateOf(link)));
        link.setGrid("JO22og");
        WsjtxPeer viaGroup("WSJT-X");
        viaGroup.sendTo(group, link.localPort());
        viaGroup.heartbeat();
        if (!QTest::qWaitFor([&] { return link.instanceCount() == 1; }, kWaitMs))
            QSKIP("multicast does not loop back on this machine");
        QTRY_COMPARE_WITH_TIMEOUT(viaGroup.grids(), QStringList{"JO22og"}, kWaitMs);

        WsjtxPeer unicast("WSJT-X unicast");
        unicast.sendTo(QHostAddress::LocalHost, link.localPort());
        unicast.heartbeat();
        settle();
        QVERIFY(unicast.grids().isEmpty());
        QCOMPARE(link.instanceCount(), 1);
    }
};

QTEST_GUILESS_MAIN(TestWsjtxLink)
#include "tst_wsjtx_link.moc"
