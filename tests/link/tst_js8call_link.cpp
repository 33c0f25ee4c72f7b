// The JS8Call link against a stand-in TCP API server on the loopback interface that answers as
// JS8Call 2.2.0 does, served by the POSIX links in the test's Qt event loop.
#include "js8call_peer.h"
#include "link/js8call_link.h"
#include "qt_links.h"
#include "station/js8call_api.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace tolvanic;
using tolvanic::link::Js8callLink;
using tolvanic::test::QtLinks;

namespace {

constexpr int kWaitMs = 20000;

const QString kNotAccepted =
    QStringLiteral("JS8Call: %1 not accepted: in JS8Call tick \"Allow setting station information (Grid, Info, "
                   "Status, etc) from the APIs\" (File, Settings, Reporting)");
const QString kFull =
    QStringLiteral("JS8Call: connections full: JS8Call allows no more API connections (its TCP server settings)");

// A port that was free a moment ago: nobody listens there.
quint16 unusedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

QString stateOf(const Js8callLink &link) { return QString::fromStdString(link.stateText()); }

} // namespace

Q_DECLARE_METATYPE(Js8callPeer::Extra)

class TestJs8callLink : public QObject {
    Q_OBJECT
private slots:
    // One exchange: one connection, one request with an id, the answer read, the connection
    // closed by the link.
    void answers_data()
    {
        QTest::addColumn<bool>("autoGrid");
        QTest::addColumn<Js8callPeer::Extra>("extra");
        QTest::addColumn<QString>("state");
        const QString taken = QStringLiteral("JS8Call: JN47gj \u2713");
        const QString kept = kNotAccepted.arg("JN47gj");
        QTest::newRow("taken") << true << Js8callPeer::Extra::None << taken;
        QTest::newRow("taken, answered in capitals") << true << Js8callPeer::Extra::Capitals << taken;
        QTest::newRow("not taken: setting it from the APIs is off") << false << Js8callPeer::Extra::None << kept;
        QTest::newRow("an event of its own first") << true << Js8callPeer::Extra::EventFirst << taken;
        QTest::newRow("an answer to another request first") << false << Js8callPeer::Extra::OtherIdFirst << kept;
        QTest::newRow("an over-long line first") << false << Js8callPeer::Extra::LongLineFirst << kept;
    }
    void answers()
    {
        QFETCH(bool, autoGrid);
        QFETCH(Js8callPeer::Extra, extra);
        QFETCH(QString, state);
        Js8callPeer js8;
        js8.autoGrid = autoGrid;
        js8.extra = extra;
        QVERIFY(js8.listen());
        // The answer to another request and the over-long line carry the grid sent: the link
        // must not take them for its answer.
        if (extra == Js8callPeer::Extra::OtherIdFirst || extra == Js8callPeer::Extra::LongLineFirst)
            js8.grid = QStringLiteral("JN47gj");
        QtLinks links;
        Js8callLink link(links);
        QCOMPARE(stateOf(link), QString("JS8Call: no grid yet"));
        link.start("127.0.0.1", js8.port());
        QTest::qWait(300);
        QCOMPARE(js8.connections(), 0); // nothing to send yet
        link.setGrid("JN47gj");
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(link), state, kWaitMs);
        QCOMPARE(js8.requests().size(), 1);
        const QJsonObject request = QJsonDocument::fromJson(js8.requests().first()).object();
        QCOMPARE(js8.requests().first(), QByteArray::fromStdString(js8callSetGridRequest("JN47gj", request.value("params").toObject().value("_ID").toInteger())).chopped(1));
        // The connection is free again for other clients.
        QTRY_COMPARE_WITH_TIMEOUT(js8.open(), 0, kWaitMs);
        QCOMPARE(js8.connections(), 1);
    }

    // Another client holds JS8Call's only connection: the link says so, and gets in once it
    // is free.
    void connectionsFull()
    {
        Js8callPeer js8;
        QVERIFY(js8.listen());
        QTcpSocket logger;
        logger.connectToHost(QHostAddress::LocalHost, js8.port());
        QVERIFY(logger.waitForConnected(kWaitMs));
        QTRY_COMPARE(js8.open(), 1);

        QtLinks links;
        QStringList states;
        Js8callLink link(links, [&](const std::string &s) { states << QString::fromStdString(s); });
        link.setRetryInterval(1000);
        link.setGrid("JN47gj");
        link.start("127.0.0.1", js8.port());
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(link), kFull, kWaitMs);
        QVERIFY(js8.requests().isEmpty());
        // Turned away again at the retry: the state says nothing new.
        QTRY_VERIFY_WITH_TIMEOUT(js8.connections() >= 3, kWaitMs);
        QCOMPARE(states, QStringList{kFull});

        logger.disconnectFromHost();
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(link), QString("JS8Call: JN47gj \u2713"), kWaitMs);
        QCOMPARE(states, (QStringList{kFull, "JS8Call: JN47gj \u2713"}));
    }

    // Nobody listens: not reachable, tried again at the retry interval only, and the grid goes
    // out once JS8Call is there.
    void notReachableUntilJs8callStarts()
    {
        const quint16 port = unusedPort();
        QtLinks links;
        Js8callLink link(links);
        link.setRetryInterval(3000);
        link.setGrid("JN47gj");
        link.start("127.0.0.1", port);
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(link), QString("JS8Call: not reachable"), kWaitMs);
        // Refused at once each time, yet not tried again before the interval is over.
        QCOMPARE(link.attempts(), 1);
        QTest::qWait(1000);
        QCOMPARE(link.attempts(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(link.attempts(), 2, kWaitMs);
        link.setGrid("JN47gk"); // waits for the next retry

        Js8callPeer js8;
        QVERIFY(js8.listen(port));
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(link), QString("JS8Call: JN47gk \u2713"), kWaitMs);
        QCOMPARE(js8.requests().size(), 1);
    }

    // The retry interval as the link comes: well beyond the five seconds that once flooded
    // JS8Call's log with refused connections.
    void notReachableWaitsLong()
    {
        QCOMPARE(Js8callLink::kRetryMs, 30000);
        QtLinks links;
        Js8callLink link(links);
        link.setGrid("JN47gj");
        link.start("127.0.0.1", unusedPort());
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(link), QString("JS8Call: not reachable"), kWaitMs);
        QTest::qWait(6000);
        QCOMPARE(link.attempts(), 1);
    }

    // Accepted the connection, never answered: not reachable after kAnswerMs, the connection
    // closed.
    void silentIsNotReachable()
    {
        Js8callPeer js8;
        js8.extra = Js8callPeer::Extra::Silent;
        QVERIFY(js8.listen());
        QtLinks links;
        Js8callLink link(links);
        link.start("127.0.0.1", js8.port());
        link.setGrid("JN47gj");
        QTRY_COMPARE_WITH_TIMEOUT(js8.requests().size(), 1, kWaitMs);
        QCOMPARE(js8.open(), 1);
        QCOMPARE(stateOf(link), QString("JS8Call: no grid yet"));
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(link), QString("JS8Call: not reachable"), Js8callLink::kAnswerMs + kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(js8.open(), 0, kWaitMs);
    }

    // A confirmed grid is not sent again, however often it is given; a grid that comes during
    // an exchange goes right after it.
    void confirmedGridIsNotSentAgain()
    {
        Js8callPeer js8;
        QVERIFY(js8.listen());
        QtLinks links;
        Js8callLink link(links);
        link.setRetryInterval(200);
        link.start("127.0.0.1", js8.port());
        link.setGrid("JN47gj");
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(link), QString("JS8Call: JN47gj \u2713"), kWaitMs);
        link.setGrid("JN47gj");
        QTest::qWait(1000);
        QCOMPARE(js8.connections(), 1);

        link.setGrid("JN47gk");
        link.setGrid("JN47hk"); // while JN47gk is under way
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(link), QString("JS8Call: JN47hk \u2713"), kWaitMs);
        QCOMPARE(js8.requests().size(), 3);
        QVERIFY(js8.requests()[1].contains("\"JN47gk\""));
        QVERIFY(js8.requests()[2].contains("\"JN47hk\""));
        QTRY_COMPARE_WITH_TIMEOUT(js8.open(), 0, kWaitMs);
    }

    // The box is ticked in JS8Call later: the retry finds it, with the newest grid.
    void notAcceptedIsTriedAgain()
    {
        Js8callPeer js8;
        js8.autoGrid = false;
        QVERIFY(js8.listen());
        QtLinks links;
        Js8callLink link(links);
        link.setRetryInterval(1000);
        link.start("127.0.0.1", js8.port());
        link.setGrid("JN47gj");
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(link), kNotAccepted.arg("JN47gj"), kWaitMs);
        link.setGrid("JN47gk");
        js8.autoGrid = true;
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(link), QString("JS8Call: JN47gk \u2713"), kWaitMs);
        QCOMPARE(js8.requests().size(), 2);
        QCOMPARE(js8.grid, QString("JN47gk"));
    }
};

QTEST_GUILESS_MAIN(TestJs8callLink)
#include "tst_js8call_link.moc"
