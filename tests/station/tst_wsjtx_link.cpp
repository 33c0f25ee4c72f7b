// The WSJT-X link against stand-in instances over real UDP on the loopback interface.
#include "station/wsjtx_link.h"
#include "wsjtx_peer.h"

#include <QNetworkInterface>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

using namespace tolvanic;

namespace {

constexpr int kWaitMs = 10000;

// Lets datagrams that should not come have their chance to arrive.
void settle() { QTest::qWait(300); }

} // namespace

class TestWsjtxLink : public QObject {
    Q_OBJECT
private slots:
    void heartbeatGetsTheGridAndStatusConfirmsIt()
    {
        WsjtxLink link;
        QSignalSpy states(&link, &WsjtxLink::stateChanged);
        QVERIFY(link.listen(QHostAddress::LocalHost, 0));
        QCOMPARE(link.stateText(), QString("WSJT-X: waiting"));
        WsjtxPeer peer("WSJT-X");
        peer.sendTo(QHostAddress::LocalHost, link.localPort());

        // Heard before there is a grid: nothing to send yet.
        peer.heartbeat();
        QTRY_COMPARE_WITH_TIMEOUT(link.instanceCount(), 1, kWaitMs);
        QCOMPARE(link.stateText(), QString("WSJT-X: no grid yet"));
        settle();
        QVERIFY(peer.grids().isEmpty());

        link.setGrid("JO22og");
        QTRY_COMPARE_WITH_TIMEOUT(peer.grids(), QStringList{"JO22og"}, kWaitMs);
        // Answered with the schema its heartbeat offered.
        QCOMPARE(peer.locations().first().schema, 3u);
        QCOMPARE(link.stateText(), QString("WSJT-X: JO22og sent"));

        peer.status("JO22og");
        QTRY_COMPARE_WITH_TIMEOUT(link.stateText(), QString("WSJT-X: JO22og \u2713"), kWaitMs);
        // Once confirmed, heartbeats get nothing more.
        peer.heartbeat();
        settle();
        QCOMPARE(peer.grids(), QStringList{"JO22og"});

        // A new grid goes out at once and waits for its own confirmation.
        link.setGrid("JO22oh");
        QTRY_COMPARE_WITH_TIMEOUT(peer.grids(), (QStringList{"JO22og", "JO22oh"}), kWaitMs);
        QCOMPARE(link.stateText(), QString("WSJT-X: JO22oh sent"));
        peer.status("JO22OH");
        QTRY_COMPARE_WITH_TIMEOUT(link.stateText(), QString("WSJT-X: JO22oh \u2713"), kWaitMs);
        QCOMPARE(peer.strange(), QStringList());
        QVERIFY(!states.isEmpty());
    }

    // A Location sent while "Accept UDP requests" was off is lost: heartbeats bring it again
    // until a Status shows the grid.
    void unconfirmedGridIsRepeatedAtHeartbeats()
    {
        WsjtxLink link;
        QVERIFY(link.listen(QHostAddress::LocalHost, 0));
        link.setGrid("JO22");
        WsjtxPeer peer("WSJT-X");
        peer.sendTo(QHostAddress::LocalHost, link.localPort());
        peer.heartbeat();
        QTRY_COMPARE_WITH_TIMEOUT(peer.grids().size(), 1, kWaitMs);
        peer.status("JO31");
        peer.heartbeat();
        QTRY_COMPARE_WITH_TIMEOUT(peer.grids().size(), 2, kWaitMs);
        // A Status is no reason to send: only a heartbeat or a change is.
        peer.status("JO31");
        settle();
        QCOMPARE(peer.grids(), (QStringList{"JO22", "JO22"}));
        QCOMPARE(link.stateText(), QString("WSJT-X: JO22 sent"));
    }

    void severalInstancesEachGetTheGrid()
    {
        WsjtxLink link;
        QVERIFY(link.listen(QHostAddress::LocalHost, 0));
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
        QTRY_COMPARE_WITH_TIMEOUT(link.stateText(), QString("WSJT-X: JO22og \u2713 1 of 3"), kWaitMs);
        link.setGrid("JO22oh");
        for (WsjtxPeer *p : {&first, &second, &third})
            QTRY_COMPARE_WITH_TIMEOUT(p->grids(), (QStringList{"JO22og", "JO22oh"}), kWaitMs);

        // An instance that closes is forgotten; the others stay.
        second.close();
        QTRY_COMPARE_WITH_TIMEOUT(link.instanceCount(), 2, kWaitMs);
        first.close();
        third.close();
        QTRY_COMPARE_WITH_TIMEOUT(link.stateText(), QString("WSJT-X: waiting"), kWaitMs);
    }

    // Nothing foreign makes an instance, and nothing stops the link from hearing the next one.
    void foreignDatagramsAreDropped()
    {
        WsjtxLink link;
        QVERIFY(link.listen(QHostAddress::LocalHost, 0));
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

    // Made-up senders by the dozen: the list stops at its limit and the rest get no answer.
    void floodOfSendersIsCapped()
    {
        WsjtxLink link;
        QVERIFY(link.listen(QHostAddress::LocalHost, 0));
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
        QVERIFY(peers.back()->grids().isEmpty());
    }

    void portInUseIsReported()
    {
        WsjtxLink first;
        QVERIFY(first.listen(QHostAddress::LocalHost, 0));
        WsjtxLink second;
        QVERIFY(!second.listen(QHostAddress::LocalHost, first.localPort()));
        QVERIFY2(second.stateText().startsWith(QString("WSJT-X: cannot listen on 127.0.0.1:%1: ").arg(first.localPort())),
                 qPrintable(second.stateText()));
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

        WsjtxLink link;
        QVERIFY2(link.listen(group, port), qPrintable(link.stateText()));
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
};

QTEST_GUILESS_MAIN(TestWsjtxLink)
#include "tst_wsjtx_link.moc"
