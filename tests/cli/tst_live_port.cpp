// The console's live receiver, run as its own process: lines in, signals end it with status 0,
// an unplugged receiver is waited for, and refusals give status 1 with a reason.
#include "serial/serial_test_support.h"
#include "process_end.h"

#include "cli/list_ports.h"
#include "serial/pseudo_terminal.h"
#include "serial/reopen_on_loss.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <csignal>
#include <cstdio>

using namespace tolvanic;

// Pseudo-terminals play the receivers here. Most tests run one child process: init() makes a fresh
// runner, start() launches it, out() and err() collect what it prints, and cleanup() ends it. The
// port listing is the exception, as it is called directly in the test process.
class TestLivePort : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void readsUntilSignalled_data();
    void readsUntilSignalled();
    void waitsForAnUnpluggedReceiver();
    void refusals_data();
    void refusals();
    void listPortsPrintsPresentPorts();

private:
    void start(const QString &port, const QByteArray &com5, int baud = 9600);
    // QProcess hands over each byte once, so the text is appended and the whole output so far
    // returned. A polling check can thus find a line that arrived in pieces. m_stdout is only as
    // fresh as the last call; the same goes for err() and m_stderr.
    QByteArray out() { return m_stdout += m_runner->readAllStandardOutput(); }
    QByteArray err() { return m_stderr += m_runner->readAllStandardError(); }

    std::unique_ptr<QProcess> m_runner;
    QByteArray m_stdout;
    QByteArray m_stderr;
};

// Qt Test calls this before each data row as well as each test, so no output carries over from one
// row to the next.
void TestLivePort::init()
{
    m_runner = std::make_unique<QProcess>();
    m_stdout.clear();
    m_stderr.clear();
}

void TestLivePort::cleanup()
{
    // Runs after a failed check too, which leaves the test function early with the child possibly
    // still running.
    test::endProcess(*m_runner);
}

void TestLivePort::start(const QString &port, const QByteArray &com5, int baud)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Set for the child only; the environment of the test process stays as it is.
    env.insert(QStringLiteral("TOLVANIC_COM5"), QString::fromLocal8Bit(com5));
    m_runner->setProcessEnvironment(env);
    m_runner->start(QStringLiteral(LIVE_PORT_RUNNER_PATH), {port, QString::number(baud)});
    QVERIFY(m_runner->waitForStarted());
}

void TestLivePort::readsUntilSignalled_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("signal");
    QTest::newRow("COM5, SIGTERM") << "COM5" << SIGTERM;
    QTest::newRow("com5 in lower case, SIGINT") << "com5" << SIGINT;
    // An empty port stands for the device path, which is not known until the test has opened its
    // pseudo-terminal.
    QTest::newRow("device path, SIGINT") << "" << SIGINT;
    QTest::newRow("device path, SIGHUP") << "" << SIGHUP;
}

void TestLivePort::readsUntilSignalled()
{
    QFETCH(QString, port);
    QFETCH(int, signal);
    PseudoTerminal receiver;
    QVERIFY(receiver.ok());
    const QByteArray path = QByteArray::fromStdString(receiver.slavePath());
    start(port.isEmpty() ? QString::fromLocal8Bit(path) : port, path);

    // The middle line makes the runner print "error: boom"; the third line shows that reading goes
    // on after such an error.
    QVERIFY(receiver.write("$GPGLL,1*00\r\nTHROW\r\n$GPGLL,2*00\r\n"));
    QTRY_VERIFY(out().contains("line: $GPGLL,2*00\n"));
    QCOMPARE(m_stdout, QByteArray("line: $GPGLL,1*00\nerror: boom\nline: $GPGLL,2*00\n"));

    ::kill(static_cast<pid_t>(m_runner->processId()), signal);
    QVERIFY(m_runner->waitForFinished(10000));
    // A process killed by an unhandled signal would count as CrashExit, so this and the exit code
    // together show that the signal was caught and led to an orderly end.
    QCOMPARE(m_runner->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_runner->exitCode(), 0);
    QVERIFY(out().endsWith("status: 0\n"));
    QCOMPARE(err(), QByteArray());
}

void TestLivePort::waitsForAnUnpluggedReceiver()
{
    // The receiver's stable name is a link, as /dev/serial/by-id gives one; pulling it out takes
    // the name away and hangs up its readers, and the device's return gives the name back.
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("gps"));
    PseudoTerminal receiver;
    QVERIFY(QFile::link(QString::fromStdString(receiver.slavePath()), link));
    start(QStringLiteral("COM5"), link.toLocal8Bit());

    // The second sentence has no line end, so the reader holds an unfinished "$GPGL" when the
    // device goes.
    QVERIFY(receiver.write("$GPGLL,1*00\r\n$GPGL"));
    QTRY_VERIFY(out().contains("line: $GPGLL,1*00\n"));
    // Pulled out in the middle of a line.
    QVERIFY(QFile::remove(link));
    // The link is already gone at this point, so a reopening by name finds nothing until a link is
    // made again.
    if (!test::hangUp(receiver.slavePath()))
        QSKIP("hanging up a terminal needs CAP_SYS_ADMIN");
    // Waits for the end of the message, because the anchored pattern below needs the complete line
    // in m_stderr.
    QTRY_VERIFY(err().contains("every second\n"));
    // The reason is the one the device gives at the loss, not an errno left over from before.
    const QString lostLine = QString::fromLocal8Bit(m_stderr);
    QVERIFY2(QRegularExpression("^tolvanic-cli: Lost " + QRegularExpression::escape(link)
                                + ": (the device hung up|Input/output error); trying to reopen it every second\n$")
                 .match(lostLine)
                 .hasMatch(),
             qPrintable(lostLine));

    // Another device at the name: said once, never read.
    PseudoTerminal other;
    QVERIFY(QFile::link(QString::fromStdString(other.slavePath()), link));
    const QByteArray otherLine = "tolvanic-cli: COM5 is now another device: " + QByteArray::fromStdString(other.slavePath())
        + "; still waiting for the one that was lost\n";
    QTRY_VERIFY_WITH_TIMEOUT(err().contains(otherLine), 10000);
    // If this device were read, its sentence would turn up in the exact comparison of m_stdout
    // further down.
    QVERIFY(other.write("$GPRMC,9*00\r\n"));
    // Leaves time for a repeated message to appear, which the count of "another device" at the end
    // would catch.
    QTest::qWait(2 * ReopenOnLoss::kRetryIntervalMs + 200); // two more retries

    QVERIFY(QFile::remove(link));
    QVERIFY(QFile::link(QString::fromStdString(receiver.slavePath()), link));
    // The sentence is written only after the port is reported open again.
    QTRY_VERIFY_WITH_TIMEOUT(err().contains("is back"), 10000);
    QVERIFY(receiver.write("$GPRMC,2*00\r\n"));
    QTRY_VERIFY_WITH_TIMEOUT(out().contains("line: $GPRMC,2*00\n"), 10000);
    // The half line from before the unplug is dropped, not glued to the first line after it.
    QCOMPARE(m_stdout, QByteArray("line: $GPGLL,1*00\nline: $GPRMC,2*00\n"));
    QCOMPARE(err().count("Lost"), 1);
    QCOMPARE(err().count("another device"), 1);

    m_runner->terminate();
    QVERIFY(m_runner->waitForFinished(10000));
    QCOMPARE(m_runner->exitCode(), 0);
}

void TestLivePort::refusals_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("baud");
    QTest::addColumn<QByteArray>("reason");
    QTest::newRow("baud rate not in the table") << "COM5" << 1234
        << QByteArray("unsupported baud rate 1234 (use 300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600 or 115200)\n");
    QTest::newRow("device path that does not exist") << "/nonexistent/ttyUSB0" << 9600
                                                     << QByteArray("tolvanic-cli: /nonexistent/ttyUSB0: the device is not there\n");
    // The reasons are matched as fragments of standard error, so a row may give just the telling
    // part.
    QTest::newRow("COM number out of range") << "COM16" << 9600 << QByteArray("COM1 to COM15");
    QTest::newRow("COM number without a device") << "COM5" << 9600 << QByteArray("COM5 (/nonexistent/com5): the device is not there (COM5 maps to /nonexistent/com5");
    QTest::newRow("com in lower case names the port too") << "com5" << 9600 << QByteArray("COM5 (/nonexistent/com5): the device is not there");
}

void TestLivePort::refusals()
{
    QFETCH(QString, port);
    QFETCH(int, baud);
    QFETCH(QByteArray, reason);
    // Every row gets this missing device for COM5, though only rows whose port is COM5 can reach
    // it.
    start(port, "/nonexistent/com5", baud);
    QVERIFY(m_runner->waitForFinished(10000));
    QCOMPARE(m_runner->exitCode(), 1);
    QVERIFY2(err().contains(reason), m_stderr.constData());
    // Exact, so a refused start must print no received line before its status.
    QCOMPARE(out(), QByteArray("status: 1\n"));
}

// A port with a link in the by-id folder is listed with the link's name, one without as before.
void TestLivePort::listPortsPrintsPresentPorts()
{
    test::unplugAll();
    PseudoTerminal first;
    PseudoTerminal second;
    QVERIFY(first.ok() && second.ok());
    // Set in reverse on purpose: the expected text has COM3 before COM12, which is neither the
    // order of setting nor alphabetical order, where "COM12" would come first.
    qputenv("TOLVANIC_COM12", QByteArray::fromStdString(second.slavePath()));
    qputenv("TOLVANIC_COM3", QByteArray::fromStdString(first.slavePath()));
    QTemporaryDir byId;
    const QString gpsName = QStringLiteral("usb-u-blox_AG_-_www.u-blox.com_u-blox_GNSS_receiver-if00");
    // Only the second device gets a link, so only the COM12 line ends with a name.
    QVERIFY(QFile::link(QString::fromStdString(second.slavePath()), byId.filePath(gpsName)));

    std::FILE *out = std::tmpfile();
    QVERIFY(out);
    QCOMPARE(cli::listPorts(test::isolatedMap(), out, byId.path().toStdString()), 0);
    // The stream was just written to; it must be repositioned before it can be read, and reading
    // has to begin at the start.
    std::rewind(out);
    char buffer[512] = {};
    const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, out);
    std::fclose(out);
    QCOMPARE(QByteArray(buffer, static_cast<qsizetype>(n)),
             "COM3 " + QByteArray::fromStdString(first.slavePath()) + "\nCOM12 "
                 + QByteArray::fromStdString(second.slavePath()) + " " + gpsName.toLatin1() + "\n");
    test::unplugAll();
}

QTEST_GUILESS_MAIN(TestLivePort)
#include "tst_live_port.moc"
