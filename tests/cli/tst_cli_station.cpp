// The console giving the locator to station programs, as a user runs it: the real tolvanic-cli
// on the project's recorded drive, a stand-in WSJT-X instance on real UDP and a stand-in JS8Call
// TCP server on 127.0.0.1.
#include "js8call_peer.h"
#include "process_end.h"
#include "wsjtx_peer.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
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
        tolvanic::test::endProcess(m_process);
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

    // JS8Call gets each grid that held while the drive is replayed, six characters whatever
    // WSJT-X's length, one connection per grid that is closed after the answer; a grid that
    // comes during an exchange is sent right after it, so the last always goes.
    void js8callGetsTheGrid_data()
    {
        QTest::addColumn<QStringList>("extra");
        QTest::newRow("six characters") << QStringList{};
        QTest::newRow("WSJT-X's four characters are WSJT-X's alone") << QStringList{"--wsjtx-grid", "4"};
    }
    void js8callGetsTheGrid()
    {
        QFETCH(QStringList, extra);
        Js8callPeer js8;
        QVERIFY(js8.listen());
        Console cli(QStringList{"--replay", kDrive, "--js8call", QString("127.0.0.1:%1").arg(js8.port())} + extra);
        QTRY_VERIFY_WITH_TIMEOUT(cli.err().contains("tolvanic-cli: JS8Call: JN47gj \u2713\n"), kWaitMs);
        QVERIFY(cli.err().startsWith("tolvanic-cli: JS8Call: no grid yet\n"));
        QCOMPARE(js8.grid, QString("JN47gj"));
        QByteArrayList grids;
        for (const QByteArray &request : js8.requests())
            grids << QJsonDocument::fromJson(request).object().value("value").toString().toUtf8();
        QVERIFY2(grids == QByteArrayList{"JN47gj"} || grids == (QByteArrayList{"JN47gi", "JN47gj"}), grids.join(", "));
        QCOMPARE(js8.connections(), grids.size());
        QTRY_COMPARE_WITH_TIMEOUT(js8.open(), 0, kWaitMs);
        QCOMPARE(cli.stop(), 0);
        QVERIFY2(!cli.err().contains("sent"), cli.err().constData());
    }

    // JS8Call's one connection held by another client, and its box for settings from the APIs
    // unticked: the console says so once each, not at every retry.
    void js8callRefuses_data()
    {
        QTest::addColumn<bool>("full");
        QTest::addColumn<QString>("state");
        QTest::newRow("connections full")
            << true
            << QRegularExpression::escape(
                   "JS8Call: connections full: JS8Call allows no more API connections (its TCP server settings)");
        // The first grid that held, or the second when both held before the first went out.
        QTest::newRow("not accepted")
            << false
            << "JS8Call: JN47g[ij]"
                   + QRegularExpression::escape(" not accepted: in JS8Call tick \"Allow setting station information "
                                                "(Grid, Info, Status, etc) from the APIs\" (File, Settings, Reporting)");
    }
    void js8callRefuses()
    {
        QFETCH(bool, full);
        QFETCH(QString, state);
        Js8callPeer js8;
        js8.autoGrid = false;
        QVERIFY(js8.listen());
        QTcpSocket logger;
        if (full) {
            logger.connectToHost(QHostAddress::LocalHost, js8.port());
            QVERIFY(logger.waitForConnected(kWaitMs));
            QTRY_COMPARE(js8.open(), 1);
        }
        Console cli({"--replay", kDrive, "--js8call", QString("127.0.0.1:%1").arg(js8.port())});
        const QRegularExpression line("^tolvanic-cli: " + state + "$", QRegularExpression::MultilineOption);
        QTRY_VERIFY_WITH_TIMEOUT(line.match(QString::fromUtf8(cli.err())).hasMatch(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(cli.err().contains("serving the station programs"), kWaitMs);
        QCOMPARE(cli.stop(), 0);
        QCOMPARE(cli.err().count("JS8Call:"), 2); // "no grid yet", then that
    }

    // Standard error that nobody reads (a full pipe) must not stall the thread that serves the
    // programs and takes the stop signal: the state messages wait, the replay runs on, and
    // SIGTERM still ends the run.
    void unreadStandardErrorLeavesTheStopWorking()
    {
        QTemporaryDir dir;
        const QByteArray fifo = QFile::encodeName(dir.filePath("stderr"));
        QVERIFY(::mkfifo(fifo.constData(), 0600) == 0);
        const int reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); // never read
        QVERIFY(reader >= 0);
        const int filler = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(filler >= 0);
        const std::string block(4096, 'x');
        while (::write(filler, block.data(), block.size()) > 0) {
        }
        ::close(filler);

        QProcess cli;
        cli.setWorkingDirectory(dir.path());
        cli.setStandardOutputFile(dir.filePath("out.json"));
        cli.setStandardErrorFile(QFile::decodeName(fifo));
        cli.start(TOLVANIC_CLI, {"--no-log", "--json", "--replay", kDrive, "--wsjtx",
                                 QString("127.0.0.1:%1").arg(freeUdpPort()), "--js8call", "127.0.0.1:1"});
        QVERIFY(cli.waitForStarted());
        // The whole drive goes through while the messages wait.
        const qsizetype lines = readFile(kDrive).count('\n');
        QVERIFY(QTest::qWaitFor([&] { return readFile(dir.filePath("out.json")).count('\n') >= lines - 5; }, kWaitMs));
        ::kill(static_cast<pid_t>(cli.processId()), SIGTERM);
        const bool ended = cli.waitForFinished(kWaitMs);
        if (!ended)
            cli.kill();
        ::close(reader);
        QVERIFY2(ended, "SIGTERM was not taken while standard error was full");
        QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
        QCOMPARE(cli.exitCode(), 0);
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
