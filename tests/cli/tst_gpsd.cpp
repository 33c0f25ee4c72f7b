// The console on the real gpsd: gpsd owns a pseudo-terminal that nmea-replay feeds, and
// tolvanic-cli --gpsd reads the receiver through it, through gpsd stopping and starting again.
#include "gpsd_fixture.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace tolvanic;
using namespace tolvanic::test;

namespace {

const QString kRecording = QStringLiteral(TOLVANIC_SHARED_NMEA "/GPSmap-76S.log");
const QByteArray kRecordingLocator = "\"Label7\":\"GRID: FM18GV78\"";

// User and system CPU time of a process so far, in clock ticks.
long cpuTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The fields after the command name, which may itself hold blanks and parentheses.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields[11].toLong() + fields[12].toLong() : -1;
}

} // namespace

class TestGpsd : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    void startConsole(QProcess &cli, const QStringList &source, const QString &gpsdVariable = {})
    {
        cli.setWorkingDirectory(m_dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TOLVANIC_SETTINGS"), m_dir.filePath(QStringLiteral("Belwyn.ini")));
        env.insert(QStringLiteral("TOLVANIC_GPSD"), gpsdVariable);
        cli.setProcessEnvironment(env);
        cli.start(TOLVANIC_CLI, source + QStringList{QStringLiteral("--json"), QStringLiteral("--no-log")});
        QVERIFY(cli.waitForStarted());
    }

    // Waits until `wanted` has come on the channel; `seen` keeps what came.
    static bool waitFor(QProcess &cli, QProcess::ProcessChannel channel, const QByteArray &wanted, int timeoutMs, QByteArray &seen)
    {
        cli.setReadChannel(channel);
        QDeadlineTimer deadline(timeoutMs);
        while (true) {
            seen += cli.readAll();
            if (seen.contains(wanted))
                return true;
            if (deadline.hasExpired())
                return false;
            cli.waitForReadyRead(100);
        }
    }
    static bool waitForOutput(QProcess &cli, const QByteArray &wanted, int timeoutMs)
    {
        QByteArray seen;
        return waitFor(cli, QProcess::StandardOutput, wanted, timeoutMs, seen);
    }

private slots:
    void initTestCase()
    {
        if (gpsdProgram().isEmpty())
            QSKIP("gpsd is not installed (scripts/install-deps.sh installs it)");
        if (!QFile::exists(kRecording))
            QSKIP("the receiver recordings are not beside the project");
        QVERIFY(m_dir.isValid());
    }

    void readsTheReceiverThroughGpsdAndFollowsItsRestart()
    {
        ReplayedReceiver receiver(QStringLiteral(NMEA_REPLAY_PATH), kRecording, {QStringLiteral("--rate-hz"), QStringLiteral("5")});
        QVERIFY2(!receiver.device().isEmpty(), "nmea-replay did not start");
        RunningGpsd gpsd(receiver.device(), freeTcpPort());
        QVERIFY2(gpsdDevices("127.0.0.1", gpsd.port(), 1000), qPrintable(gpsd.output()));

        QProcess cli;
        startConsole(cli, {QStringLiteral("--gpsd"), gpsd.endpoint()});
        QByteArray out;
        QVERIFY2(waitFor(cli, QProcess::StandardOutput, kRecordingLocator, 20000, out), cli.readAllStandardError().constData());
        // gpsd's own JSON reports (VERSION, DEVICES, WATCH) never reach the line assembly.
        QVERIFY(out.startsWith("{\"line\":1,\"sentence\":\"$"));
        QVERIFY(!out.contains("\"sentence\":\"{"));

        // gpsd goes away: said once, and the console waits without spinning.
        gpsd.stop();
        QByteArray err;
        QVERIFY2(waitFor(cli, QProcess::StandardError, "Lost gpsd at " + gpsd.endpoint().toLatin1(), 5000, err), err.constData());
        const long before = cpuTicks(cli.processId());
        QTest::qWait(2000);
        const long used = cpuTicks(cli.processId()) - before;
        QVERIFY2(used >= 0 && used < sysconf(_SC_CLK_TCK) / 5, qPrintable(QStringLiteral("%1 ticks in 2 s").arg(used)));
        QTest::qWait(1000);
        QCOMPARE(cli.readAllStandardError(), QByteArray()); // the failed retries are not news
        QCOMPARE(cli.state(), QProcess::Running);

        // Back again: picked up with no help.
        cli.readAllStandardOutput();
        QVERIFY2(gpsd.start(), qPrintable(gpsd.output()));
        QVERIFY(waitForOutput(cli, kRecordingLocator, 20000));
        err.clear();
        QVERIFY2(waitFor(cli, QProcess::StandardError, "gpsd at " + gpsd.endpoint().toLatin1() + " is back", 5000, err), err.constData());

        cli.terminate();
        QVERIFY(cli.waitForFinished(5000));
        QCOMPARE(cli.exitCode(), 0);
    }

    // "--port gpsd" is the window's port name for --gpsd; TOLVANIC_GPSD says where it is.
    void gpsdAwayAtTheStartIsReportedOnceAndWaitedFor()
    {
        const QString endpoint = QStringLiteral("127.0.0.1:%1").arg(freeTcpPort());
        QProcess cli;
        startConsole(cli, {QStringLiteral("--port"), QStringLiteral("gpsd")}, endpoint);
        QByteArray err;
        QVERIFY2(waitFor(cli, QProcess::StandardError, "gpsd at " + endpoint.toLatin1() + " does not answer", 5000, err), err.constData());
        QTest::qWait(2500);
        QCOMPARE(cli.readAllStandardError(), QByteArray());
        QCOMPARE(cli.state(), QProcess::Running);
        cli.terminate();
        QVERIFY(cli.waitForFinished(5000));
        QCOMPARE(cli.exitCode(), 0);
    }

    void badEndpointIsAUsageError_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::newRow("port zero") << QStringLiteral("localhost:0");
        QTest::newRow("port too large") << QStringLiteral("localhost:65536");
        QTest::newRow("no port after colon") << QStringLiteral("localhost:");
        QTest::newRow("unclosed bracket") << QStringLiteral("[::1:2947");
    }
    void badEndpointIsAUsageError()
    {
        QFETCH(QString, endpoint);
        QProcess cli;
        startConsole(cli, {QStringLiteral("--gpsd"), endpoint});
        QVERIFY(cli.waitForFinished(5000));
        QCOMPARE(cli.exitCode(), 2);
        QVERIFY(cli.readAllStandardError().contains("--gpsd needs HOST"));
    }
};

QTEST_GUILESS_MAIN(TestGpsd)
#include "tst_gpsd.moc"
