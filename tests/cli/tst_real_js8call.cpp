// The real JS8Call from Debian, on a private X server, with its settings, data and temporary files
// in a temporary HOME and TMPDIR, and the real console on the project's recorded drive giving it
// the grid. JS8Call's own answer to STATION.GET_GRID tells which grid it ended with.
#include "real_program.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

#include <sys/socket.h>

namespace {

// JS8Call starts in a few seconds here; this much covers a loaded machine.
constexpr int kStartMs = 30000;
// A grid that JS8Call did not take is tried again only after the link's retry interval, and the
// drive's second grid comes while that runs: the wait covers the interval and a loaded machine.
constexpr int kWaitMs = 30000 + 20000; // the retry interval (30 s) and a margin

const QString kDrive = QStringLiteral(TOLVANIC_SOURCE_DIR "/data/sample-drive.nmea");

quint16 freeTcpPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Asks JS8Call for its grid as an API client does, and closes as the link does: this side
// first, then waiting for JS8Call's, so that its one connection is free again afterwards.
// Nothing when it does not answer.
std::optional<QString> askGrid(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(1000))
        return std::nullopt;
    socket.write(R"({"type":"STATION.GET_GRID","value":"","params":{"_ID":7}})"
                 "\n");
    std::optional<QString> grid;
    QByteArray received;
    const QDeadlineTimer deadline(3000);
    while (!grid && !deadline.hasExpired() && socket.waitForReadyRead(int(deadline.remainingTime()))) {
        received += socket.readAll();
        for (qsizetype end; (end = received.indexOf('\n')) >= 0; received.remove(0, end + 1)) {
            const QJsonObject o = QJsonDocument::fromJson(received.left(end)).object();
            if (o.value("type").toString() == "STATION.GRID" && o.value("params").toObject().value("_ID").toInt() == 7)
                grid = o.value("value").toString();
        }
    }
    socket.flush();
    ::shutdown(static_cast<int>(socket.socketDescriptor()), SHUT_WR);
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(1000))
        socket.readAll();
    return grid;
}

} // namespace

class TestRealJs8call : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void consoleSetsTheGrid_data();
    void consoleSetsTheGrid();

private:
    void startJs8call(bool autoGrid, quint16 port);
    QByteArray js8callReport();

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<GroupProcess> m_xvfb;
    std::unique_ptr<GroupProcess> m_js8call;
    std::unique_ptr<QProcess> m_console;
    QByteArray m_display;
};

void TestRealJs8call::initTestCase()
{
    for (const char *program : {"js8call", "Xvfb"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed (Debian: apt-get install js8call xvfb)").arg(program)));
    QCOMPARE(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
}

void TestRealJs8call::cleanup()
{
    if (m_console && m_console->state() != QProcess::NotRunning) {
        m_console->kill();
        m_console->waitForFinished();
    }
    m_console.reset();
    m_js8call.reset();
    if (m_dir)
        removeSystemVObjects(m_dir->filePath(QStringLiteral("tmp")));
    m_xvfb.reset();
    m_dir.reset();
}

void TestRealJs8call::startJs8call(bool autoGrid, quint16 port)
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    const QString home = m_dir->filePath(QStringLiteral("home"));
    const QString tmp = m_dir->filePath(QStringLiteral("tmp"));
    const QString runtime = m_dir->filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkpath(home + QStringLiteral("/.config")) && QDir().mkpath(tmp) && QDir().mkpath(runtime));
    QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QFile ini(home + QStringLiteral("/.config/JS8Call.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[Configuration]\n"
              "MyCall=G4XYZ\n"
              "MyGrid=IO91\n"
              "AutoGrid=" + QByteArray(autoGrid ? "true" : "false") + "\n"
              "TCPEnabled=true\n"
              "TCPServerPort=" + QByteArray::number(port) + "\n"
              "TCPMaxConnections=1\n"
              "CheckForUpdates=false\n");
    ini.close();

    m_xvfb = std::make_unique<GroupProcess>(QProcess::SeparateChannels);
    QByteArray failure;
    m_display = startXvfb(*m_xvfb, failure);
    QVERIFY2(!m_display.isEmpty(), failure.constData());
    m_js8call = std::make_unique<GroupProcess>();
    m_js8call->start(QStringLiteral("js8call"), {}, programEnvironment(home, tmp, runtime, m_display));
    QVERIFY2(m_js8call->running(), qPrintable("js8call did not start: " + m_js8call->process().errorString()));
}

QByteArray TestRealJs8call::js8callReport()
{
    QByteArray report = "JS8Call on display " + m_display + (m_js8call->running() ? " is running" : " has ended");
    if (!m_js8call->running())
        report += " with status " + QByteArray::number(m_js8call->process().exitCode());
    report += "; its output:\n" + m_js8call->output();
    if (const QByteArray x = m_xvfb->output(); !x.isEmpty())
        report += "Xvfb's messages:\n" + x;
    return report;
}

// With setting the station from the APIs allowed JS8Call takes the drive's grids and the
// console shows the tick; without, JS8Call keeps its own grid and the console says what to tick.
void TestRealJs8call::consoleSetsTheGrid_data()
{
    QTest::addColumn<bool>("autoGrid");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("finalGrid");
    QTest::newRow("AutoGrid on") << true << QString(" \u2713") << "JN47gj";
    QTest::newRow("AutoGrid off") << false
                                  << QString(" not accepted: in JS8Call tick \"Allow setting station information (Grid, "
                                             "Info, Status, etc) from the APIs\" (File, Settings, Reporting)")
                                  << "IO91";
}

void TestRealJs8call::consoleSetsTheGrid()
{
    QFETCH(bool, autoGrid);
    QFETCH(QString, outcome);
    QFETCH(QString, finalGrid);
    const quint16 port = freeTcpPort();
    startJs8call(autoGrid, port);
    if (QTest::currentTestFailed())
        return;
    // Up once it answers; its grid is still the one of its settings.
    std::optional<QString> grid;
    const QDeadlineTimer up(kStartMs);
    while (!(grid = askGrid(port)) && !up.hasExpired() && m_js8call->running())
        QTest::qWait(250);
    QVERIFY2(grid, "JS8Call did not answer on port " + QByteArray::number(port) + " within 30 s. " + js8callReport());
    QCOMPARE(*grid, QString("IO91"));

    m_console = std::make_unique<QProcess>();
    m_console->setWorkingDirectory(m_dir->path());
    m_console->start(TOLVANIC_CLI, {"--no-log", "--replay", kDrive, "--js8call", QStringLiteral("127.0.0.1:%1").arg(port)});
    QVERIFY(m_console->waitForStarted());
    // The drive holds JN47gi and then JN47gj for ten seconds each; the first may go out alone
    // or not at all, the last always does.
    const QRegularExpression state("^tolvanic-cli: (JS8Call: .*)$", QRegularExpression::MultilineOption);
    const QString last = "JS8Call: JN47gj" + outcome;
    QByteArray err;
    QTRY_VERIFY2_WITH_TIMEOUT(QString::fromUtf8(err += m_console->readAllStandardError()).contains(last),
                              "no \"" + last.toUtf8() + "\" from the console; its messages:\n" + err + js8callReport(),
                              kWaitMs);
    m_console->kill();
    m_console->waitForFinished();
    QStringList states;
    for (auto it = state.globalMatch(QString::fromUtf8(err)); it.hasNext();)
        states << it.next().captured(1);
    const QStringList expected{"JS8Call: no grid yet", "JS8Call: JN47gi" + outcome, last};
    for (const QString &s : states)
        QVERIFY2(expected.contains(s), qPrintable("unexpected: " + s + "\n" + QString::fromUtf8(err)));

    grid = askGrid(port);
    QVERIFY2(grid, "JS8Call did not answer afterwards. " + js8callReport());
    QCOMPARE(*grid, finalGrid);
}

QTEST_GUILESS_MAIN(TestRealJs8call)
#include "tst_real_js8call.moc"
