// gpsd that falls silent: a stand-in on 127.0.0.1 for the ways a gpsd can stop talking (hung
// from the start, hung after its greeting, answering but with no receiver), and the real gpsd
// with a receiver and without one. The silence limits are shortened; the rest is as in use.
#include "gpsd_fixture.h"
#include "link/gpsd_client.h"
#include "serial/port_link_support.h"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>
#include <vector>

using namespace tolvanic;

namespace {

const QByteArray kVersion = R"({"class":"VERSION","release":"3.22","rev":"3.22","proto_major":3,"proto_minor":14})" "\r\n";
const QByteArray kNoDevices = R"({"class":"DEVICES","devices":[]})" "\r\n";
const QString kRecording = QStringLiteral(TOLVANIC_SHARED_NMEA "/GPSmap-76S.log");

enum class Manner {
    Silent,          // accepts, then says nothing: a hung gpsd, whose socket the kernel still serves
    GreetsOnceThenHangs, // greets its first client, then hangs
    NoReceiver,      // answers every question, and lists no device
};

// A stand-in gpsd on 127.0.0.1 that counts its connections and the questions put to it.
class StandIn : public QObject {
public:
    explicit StandIn(Manner manner) : m_manner(manner)
    {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *client = m_server.nextPendingConnection()) {
                ++connections;
                if (m_manner == Manner::NoReceiver || (m_manner == Manner::GreetsOnceThenHangs && connections == 1))
                    client->write(kVersion);
                connect(client, &QTcpSocket::readyRead, this, [this, client] { answer(client); });
            }
        });
    }
    GpsdEndpoint endpoint() const { return {"127.0.0.1", m_server.serverPort()}; }

    int connections = 0;
    int questions = 0;

private:
    void answer(QTcpSocket *client)
    {
        const QByteArray asked = client->readAll();
        const int n = static_cast<int>(asked.count(link::GpsdClient::kDevicesRequest));
        questions += n;
        if (m_manner == Manner::NoReceiver)
            for (int i = 0; i < n; ++i)
                client->write(kNoDevices);
    }

    Manner m_manner;
    QTcpServer m_server;
};

// The port link on gpsd, with the retry the window and the console have behind it.
struct GpsdReader final : link::PortSink {
    explicit GpsdReader(const GpsdEndpoint &endpoint, int quietMs, int answerMs)
    {
        port.setSink(this);
        link::PortLink::Reports reports;
        reports.lossReported = [this](const std::string &message) { lost.push_back(QString::fromStdString(message)); };
        reports.notice = [this](const std::string &message) { notices.push_back(QString::fromStdString(message)); };
        port.setReports(std::move(reports));
        port.setGpsdEndpoint(endpoint);
        port.useGpsd(true);
        port.setGpsdSilenceLimits(quietMs, answerMs);
        port.setOpen(true);
    }
    void portBytes(const std::optional<PortRead> &, std::string_view, const std::function<bool()> &) override { ++nmea; }

    test::QtLinks qt;
    link::PortLink port{qt.links, ComPortMap{}};
    QStringList lost;
    QStringList notices;
    int nmea = 0;
};

QString text(const GpsdEndpoint &endpoint) { return QString::fromStdString(hostPortText(endpoint)); }

} // namespace

class TestGpsdConnection : public QObject {
    Q_OBJECT

private slots:
    void silentGpsdIsLostOnceAndTriedAgain_data()
    {
        QTest::addColumn<Manner>("manner");
        QTest::addColumn<int>("greetings");
        QTest::newRow("silent from the start") << Manner::Silent << 0;
        QTest::newRow("hangs after its greeting") << Manner::GreetsOnceThenHangs << 1;
    }
    void silentGpsdIsLostOnceAndTriedAgain()
    {
        QFETCH(Manner, manner);
        QFETCH(int, greetings);
        StandIn gpsd(manner);
        GpsdReader reader(gpsd.endpoint(), 200, 300);
        // The loss is said once; the retries go on each second after it.
        QTRY_VERIFY_WITH_TIMEOUT(gpsd.connections >= 3, 15000);
        QCOMPARE(reader.lost.count(), 1);
        QCOMPARE(reader.lost.front(), "gpsd at " + text(gpsd.endpoint()) + " does not answer");
        // Only a gpsd that spoke was asked, and only it counted as there.
        QCOMPARE(gpsd.questions > 0, greetings > 0);
        QCOMPARE(reader.notices.count(), 0);
        QVERIFY(reader.port.retrying() || reader.port.isOpen());
    }

    void gpsdWithoutReceiverIsSaidOnceAndKept()
    {
        StandIn gpsd(Manner::NoReceiver);
        GpsdReader reader(gpsd.endpoint(), 100, 2000);
        QTRY_VERIFY_WITH_TIMEOUT(gpsd.questions >= 3, 10000);
        QCOMPARE(reader.notices.count(), 1);
        QCOMPARE(reader.notices.front(), "gpsd at " + text(gpsd.endpoint()) + " has no receiver");
        QCOMPARE(reader.lost.count(), 0);
        QCOMPARE(gpsd.connections, 1);
        QVERIFY(reader.port.isOpen());
    }

    // Asked often while the receiver's sentences come, the real gpsd lists its device each time:
    // no loss and no word, and the sentences keep coming.
    void realGpsdWithReceiverRaisesNoAlarm()
    {
        if (test::gpsdProgram().isEmpty())
            QSKIP("gpsd is not installed (scripts/install-deps.sh installs it)");
        if (!QFile::exists(kRecording))
            QSKIP("the receiver recordings are not beside the project");
        test::ReplayedReceiver receiver(QStringLiteral(NMEA_REPLAY_PATH), kRecording, {QStringLiteral("--rate-hz"), QStringLiteral("5")});
        QVERIFY2(!receiver.device().isEmpty(), "nmea-replay did not start");
        test::RunningGpsd daemon(receiver.device(), test::freeTcpPort());
        QVERIFY2(gpsdDevices("127.0.0.1", daemon.port(), 1000), qPrintable(daemon.output()));
        GpsdReader reader({"127.0.0.1", daemon.port()}, 50, 2000);
        QTRY_VERIFY_WITH_TIMEOUT(reader.nmea > 0, 10000);
        reader.nmea = 0;
        QTest::qWait(3000);
        QVERIFY(reader.nmea > 0);
        QCOMPARE(reader.lost.count(), 0);
        QCOMPARE(reader.notices.count(), 0);
    }

    // gpsd started with no device lists none when asked.
    void realGpsdWithoutDeviceHasNoReceiver()
    {
        if (test::gpsdProgram().isEmpty())
            QSKIP("gpsd is not installed (scripts/install-deps.sh installs it)");
        test::RunningGpsd daemon({}, test::freeTcpPort());
        QVERIFY2(gpsdDevices("127.0.0.1", daemon.port(), 1000), qPrintable(daemon.output()));
        const GpsdEndpoint endpoint{"127.0.0.1", daemon.port()};
        GpsdReader reader(endpoint, 200, 2000);
        QTRY_COMPARE_WITH_TIMEOUT(reader.notices.count(), 1, 10000);
        QCOMPARE(reader.notices.front(), "gpsd at " + text(endpoint) + " has no receiver");
        QTest::qWait(1000); // asked again several times meanwhile
        QCOMPARE(reader.notices.count(), 1);
        QCOMPARE(reader.lost.count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestGpsdConnection)
#include "tst_gpsd_connection.moc"
