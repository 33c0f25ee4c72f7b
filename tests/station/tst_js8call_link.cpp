// The JS8Call link against a stand-in TCP API server on the loopback interface.
#include "station/js8call_link.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

using namespace tolvanic;

namespace {

constexpr int kWaitMs = 20000;

// Accepts one connection at a time and keeps the lines it is sent.
class FakeJs8call {
public:
    bool listen(quint16 port = 0)
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            m_client.reset(m_server.nextPendingConnection());
            ++m_connections;
            QObject::connect(m_client.get(), &QTcpSocket::readyRead, [this] { m_received += m_client->readAll(); });
        });
        return m_server.listen(QHostAddress::LocalHost, port);
    }
    quint16 port() const { return m_server.serverPort(); }
    QList<QByteArray> lines() const
    {
        QList<QByteArray> l = m_received.split('\n');
        l.removeLast(); // what follows the last line feed
        return l;
    }
    void dropClient()
    {
        if (m_client)
            m_client->disconnectFromHost();
    }
    void stop()
    {
        dropClient();
        m_server.close();
    }
    int connections() const { return m_connections; }
    // Events JS8Call sends of its own accord.
    void sendEvent() { m_client->write("{\"type\":\"RIG.FREQ\",\"value\":\"\",\"params\":{\"DIAL\":7078000}}\n"); }

private:
    QTcpServer m_server;
    std::unique_ptr<QTcpSocket> m_client;
    QByteArray m_received;
    int m_connections = 0;
};

} // namespace

class TestJs8callLink : public QObject {
    Q_OBJECT
private slots:
    void setGridLine()
    {
        const QByteArray line = js8callSetGrid("JO22og");
        QCOMPARE(line, QByteArray("{\"type\":\"STATION.SET_GRID\",\"value\":\"JO22og\",\"params\":{}}\n"));
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        QCOMPARE(o.value("type").toString(), QString("STATION.SET_GRID"));
        QCOMPARE(o.value("value").toString(), QString("JO22og"));
        QVERIFY(o.value("params").toObject().isEmpty());
    }

    void gridGoesOutOnConnectAndOnChange()
    {
        FakeJs8call js8;
        QVERIFY(js8.listen());
        Js8callLink link;
        link.setGrid("JO22og"); // known before the connection is there
        link.start("127.0.0.1", js8.port());
        QTRY_COMPARE_WITH_TIMEOUT(js8.lines(), QList<QByteArray>{js8callSetGrid("JO22og").chopped(1)}, kWaitMs);
        QCOMPARE(link.stateText(), QString("JS8Call: JO22og sent"));
        js8.sendEvent();
        link.setGrid("JO22og"); // the same grid is not sent again
        link.setGrid("JO22oh");
        QTRY_COMPARE_WITH_TIMEOUT(js8.lines().size(), 2, kWaitMs);
        QCOMPARE(js8.lines().last(), js8callSetGrid("JO22oh").chopped(1));
        QCOMPARE(link.stateText(), QString("JS8Call: JO22oh sent"));
    }

    // JS8Call closes, is away for a while and comes back on the same port: the link says so,
    // tries every five seconds and sends the grid again.
    void reconnectsWhileJs8callIsAway()
    {
        auto js8 = std::make_unique<FakeJs8call>();
        QVERIFY(js8->listen());
        const quint16 port = js8->port();
        Js8callLink link;
        link.start("127.0.0.1", port);
        QTRY_COMPARE_WITH_TIMEOUT(link.stateText(), QString("JS8Call: connected"), kWaitMs);
        link.setGrid("JO22og");
        QTRY_COMPARE_WITH_TIMEOUT(js8->lines().size(), 1, kWaitMs);

        js8->stop();
        js8.reset();
        QTRY_COMPARE_WITH_TIMEOUT(link.stateText(), QString("JS8Call: not reachable"), kWaitMs);
        const int attemptsBefore = link.attempts();
        QTest::qWait(2500);
        // Refused at once each time, yet no faster than the five seconds.
        QVERIFY(link.attempts() - attemptsBefore <= 1);

        js8 = std::make_unique<FakeJs8call>();
        QVERIFY(js8->listen(port));
        QTRY_COMPARE_WITH_TIMEOUT(js8->lines(), QList<QByteArray>{js8callSetGrid("JO22og").chopped(1)}, kWaitMs);
        QCOMPARE(link.stateText(), QString("JS8Call: JO22og sent"));
    }

    void neverThereIsNotReachable()
    {
        // A port that was free a moment ago: nobody listens there.
        quint16 port = 0;
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            port = probe.serverPort();
        }
        Js8callLink link;
        QElapsedTimer clock;
        clock.start();
        link.start("127.0.0.1", port);
        QTRY_COMPARE_WITH_TIMEOUT(link.stateText(), QString("JS8Call: not reachable"), kWaitMs);
        QTest::qWait(1000);
        QVERIFY(link.attempts() <= 1 + clock.elapsed() / Js8callLink::kRetryMs);
    }
};

QTEST_GUILESS_MAIN(TestJs8callLink)
#include "tst_js8call_link.moc"
