// The console giving the locator to station programs, as a user runs it: the real tolvanic-cli
// on the project's recorded drive, a stand-in WSJT-X instance on real UDP and a stand-in JS8Call
// TCP server on 127.0.0.1.
#include "wsjtx_peer.h"

#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

namespace {

constexpr int kWaitMs = 30000;

const QString kDrive = QStringLiteral(TOLVANIC_SOURCE_DIR "/data/sample-drive.nmea");

// A UDP port that nobody uses at the moment.
quint16 freeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The console, with what it has written so far.
class Console {
public:
    explicit Console(const QStringList &args)
    {
        QVERIFY(m_work.isValid());
        m_process.setWorkingDirectory(m_work.path());
        m_process.start(TOLVANIC_CLI, QStringList{"--no-log"} + args);
    }
    ~Console()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    QProcess &process() { return m_process; }
    QByteArray err() { return m_err += m_process.readAllStandardError(); }
    QByteArray out() { return m_out += m_process.readAllStandardOutput(); }
    // Ends it as Ctrl-C or systemd would; its exit status.
    int stop()
    {
        ::kill(static_cast<pid_t>(m_process.processId()), SIGTERM);
        if (!m_process.waitForFinished(kWaitMs) || m_process.exitStatus() != QProcess::NormalExit)
            return -1;
        err();
        out();
        return m_process.exitCode();
    }

private:
    QTemporaryDir m_work;
    QProcess m_process;
    QByteArray m_err, m_out;
};

// Heartbeats once a second, as WSJT-X does every 15, until a Location arrives.
bool heartbeatUntilLocation(WsjtxPeer &peer, int count)
{
    return QTest::qWaitFor(
        [&] {
            if (peer.grids().size() >= count)
                return true;
            peer.heartbeat();
            QTest::qWait(1000);
            return peer.grids().size() >= count;
        },
        kWaitMs);
}

} // namespace

class TestCliStation : public QObject {
    Q_OBJECT
private slots:
    // The whole drive replayed: the programs are served afterwards, with the grid that held
    // last (the drive's final nine seconds in JN47hj are too short), and the console's own
    // output is what it is without them.
    void replayServesWsjtxAfterwards()
    {
        const quint16 port = freeUdpPort();
        Console cli({"--replay", kDrive, "--wsjtx", QString("127.0.0.1:%1").arg(port)});
        QTRY_VERIFY_WITH_TIMEOUT(cli.err().contains("serving the station programs until Ctrl-C or SIGTERM"), kWaitMs);
        QVERIFY(cli.err().startsWith("tolvanic-cli: WSJT-X: waiting\n"));

        WsjtxPeer peer("WSJT-X");
        peer.sendTo(QHostAddress::LocalHost, port);
        QVERIFY(heartbeatUntilLocation(peer, 1));
        QCOMPARE(peer.grids().first(), QString("JN47gj"));
        QTRY_VERIFY_WITH_TIMEOUT(cli.err().contains("tolvanic-cli: WSJT-X: JN47gj sent\n"), kWaitMs);
        peer.status("JN47gj");
        QTRY_VERIFY_WITH_TIMEOUT(cli.err().contains("tolvanic-cli: WSJT-X: JN47gj \u2713\n"), kWaitMs);

        QCOMPARE(cli.stop(), 0);
        QCOMPARE(peer.strange(), QStringList());
        QProcess plain;
        plain.start(TOLVANIC_CLI, {"--no-log", "--replay", kDrive});
        QVERIFY(plain.waitForFinished(kWaitMs));
        QCOMPARE(cli.out(), plain.readAllStandardOutput());
    }

    // The drive through a pipe, as a receiver would send it: WSJT-X is heard in JN47gi, gets
    // JN47gj once the car has been there ten seconds, and nothing else.
    void pipedDriveMovesWsjtxAcrossAGridLine()
    {
        const QByteArray drive = readFile(kDrive);
        const qsizetype split = drive.indexOf("$GPRMC,101700");
        QVERIFY(split > 0);
        const quint16 port = freeUdpPort();
        Console cli({"--replay", "-", "--wsjtx", QString("127.0.0.1:%1").arg(port), "--wsjtx-grid", "6"});
        QVERIFY(cli.process().waitForStarted());
        cli.process().write(drive.left(split));

        WsjtxPeer peer("WSJT-X");
        peer.sendTo(QHostAddress::LocalHost, port);
        QVERIFY(heartbeatUntilLocation(peer, 1));
        QCOMPARE(peer.grids(), QStringList{"JN47gi"});
        peer.status("JN47gi");
        QTRY_VERIFY_WITH_TIMEOUT(cli.err().contains("WSJT-X: JN47gi \u2713\n"), kWaitMs);

        cli.process().write(drive.mid(split));
        cli.process().closeWriteChannel();
        QTRY_COMPARE_WITH_TIMEOUT(peer.grids(), (QStringList{"JN47gi", "JN47gj"}), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(cli.err().contains("serving the station programs"), kWaitMs);
        QTest::qWait(500);
        QCOMPARE(peer.grids(), (QStringList{"JN47gi", "JN47gj"}));
        QCOMPARE(cli.stop(), 0);
        const QByteArray err = cli.err();
        QVERIFY2(err.indexOf("WSJT-X: JN47gi \u2713") < err.indexOf("WSJT-X: JN47gj sent"), err.constData());
    }

    // The connection may come up while the drive is replayed or after: JS8Call gets the grids
    // that held from then on, in order, ending with the last.
    void js8callGetsTheGrid_data()
    {
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QByteArrayList>("grids");
        QTest::newRow("six characters") << QStringList{} << QByteArrayList{"JN47gi", "JN47gj"};
        QTest::newRow("four characters") << QStringList{"--wsjtx-grid", "4"} << QByteArrayList{"JN47"};
    }
    void js8callGetsTheGrid()
    {
        QFETCH(QStringList, extra);
        QFETCH(QByteArrayList, grids);
        QTcpServer js8;
        QVERIFY(js8.listen(QHostAddress::LocalHost, 0));
        Console cli(QStringList{"--replay", kDrive, "--js8call", QString("127.0.0.1:%1").arg(js8.serverPort())} + extra);
        QVERIFY(js8.waitForNewConnection(kWaitMs));
        std::unique_ptr<QTcpSocket> client(js8.nextPendingConnection());
        const auto line = [](const QByteArray &grid) {
            return "{\"type\":\"STATION.SET_GRID\",\"value\":\"" + grid + "\",\"params\":{}}";
        };
        QByteArray received;
        QTRY_VERIFY_WITH_TIMEOUT((received += client->readAll()).endsWith(line(grids.last()) + "\n"), kWaitMs);
        QByteArrayList expected;
        for (const QByteArray &g : grids)
            expected << line(g);
        QByteArrayList lines = received.split('\n');
        lines.removeLast();
        QVERIFY2(!lines.isEmpty() && expected.mid(expected.size() - lines.size()) == lines, received.constData());
        QTRY_VERIFY_WITH_TIMEOUT(cli.err().contains("tolvanic-cli: JS8Call: " + grids.last() + " sent\n"), kWaitMs);
        QCOMPARE(cli.stop(), 0);
        QCOMPARE(client->readAll(), QByteArray());
    }

    void badStationOptions_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("a host name for WSJT-X")
            << QStringList{"--replay", "-", "--wsjtx", "wsjtx.local"}
            << "tolvanic-cli: the WSJT-X address must be an IP address (127.0.0.1, 224.0.0.1 ...), not 'wsjtx.local'";
        QTest::newRow("broadcast") << QStringList{"--replay", "-", "--wsjtx", "255.255.255.255"}
                                   << "tolvanic-cli: the WSJT-X address must not be a broadcast address: "
                                      "'255.255.255.255' would reach every host of the network";
        QTest::newRow("port 0") << QStringList{"--replay", "-", "--wsjtx", "127.0.0.1:0"}
                                << "tolvanic-cli: --wsjtx needs ADDRESS[:PORT] with a port of 1-65535, not '127.0.0.1:0'";
        QTest::newRow("five characters") << QStringList{"--replay", "-", "--wsjtx", "--wsjtx-grid", "5"}
                                         << "tolvanic-cli: --wsjtx-grid needs 4 or 6";
        QTest::newRow("JS8Call port beyond 65535")
            << QStringList{"--port", "COM1", "--js8call=localhost:70000"}
            << "tolvanic-cli: --js8call needs HOST[:PORT] with a port of 1-65535, not 'localhost:70000'";
        QTest::newRow("with --list-ports") << QStringList{"--list-ports", "--js8call"}
                                           << "tolvanic-cli: --wsjtx and --js8call go with --port, --gpsd or --replay";
    }
    void badStationOptions()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        Console cli(args);
        QVERIFY(cli.process().waitForFinished(kWaitMs));
        QCOMPARE(cli.process().exitCode(), 2);
        QCOMPARE(QString::fromUtf8(cli.err().split('\n').first()), message);
    }
};

QTEST_GUILESS_MAIN(TestCliStation)
#include "tst_cli_station.moc"
