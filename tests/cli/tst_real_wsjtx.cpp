// The real WSJT-X from Debian, on a private X server, with its settings, data and temporary files
// in a temporary HOME and TMPDIR, and the real console on a replayed recording giving it the
// grid. WSJT-X sends to one address only, so the test sits in between as a relay: it passes every
// datagram on unchanged both ways and reads WSJT-X's own Status messages to see which grid it
// has taken.
#include <QByteArray>
#include <QCoreApplication>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QNetworkDatagram>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <cerrno>
#include <csignal>
#include <memory>
#include <optional>

#include <sys/ipc.h>
#include <sys/prctl.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr quint32 kMagic = 0xadbccbda;
constexpr quint32 kStatus = 1;
// WSJT-X starts in a few seconds here; this much covers a loaded machine.
constexpr int kStartMs = 20000;

// A UDP port that nobody uses at the moment.
quint16 freeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

// WSJT-X keeps its decoder's 48 MB of shared memory and a semaphore under System V keys made from
// files in its TMPDIR. Ended by a signal it leaves them behind, and a later run whose key happens
// to match cannot create its own ("Shared memory error" in a box, and no message ever sent). They
// go with the run.
void removeSystemVObjects(const QString &tmpDir)
{
    const QDir dir(tmpDir);
    for (const QString &name : dir.entryList({QStringLiteral("qipc_*")}, QDir::Files)) {
        const key_t key = ::ftok(QFile::encodeName(dir.filePath(name)).constData(), 'Q');
        if (key == -1)
            continue;
        if (const int memory = ::shmget(key, 0, 0); memory != -1)
            ::shmctl(memory, IPC_RMID, nullptr);
        if (const int semaphore = ::semget(key, 0, 0); semaphore != -1)
            ::semctl(semaphore, 0, IPC_RMID);
    }
}

// A program in a process group of its own, so that whatever it starts (WSJT-X's jt9) is ended
// with it. The test is the children's subreaper: orphans come back to it and are reaped here.
class GroupProcess {
public:
    explicit GroupProcess(QProcess::ProcessChannelMode channels = QProcess::MergedChannels)
    {
        m_process.setProcessChannelMode(channels);
        // A test that is killed takes the program with it.
        m_process.setChildProcessModifier([] {
            ::setsid();
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        });
    }
    ~GroupProcess() { stop(); }
    GroupProcess(const GroupProcess &) = delete;
    GroupProcess &operator=(const GroupProcess &) = delete;

    void start(const QString &program, const QStringList &args, const QProcessEnvironment &env)
    {
        m_process.setProcessEnvironment(env);
        m_process.start(program, args);
        if (m_process.waitForStarted())
            m_group = static_cast<pid_t>(m_process.processId());
    }
    bool running() const { return m_process.state() == QProcess::Running; }
    QProcess &process() { return m_process; }
    // What it has written (with separate channels: to standard error) so far.
    QByteArray output()
    {
        return m_output += m_process.processChannelMode() == QProcess::MergedChannels ? m_process.readAll()
                                                                                       : m_process.readAllStandardError();
    }

    // SIGTERM to the whole group, SIGKILL to whatever is left after a grace period; returns once
    // no member is left.
    void stop()
    {
        if (m_group <= 0)
            return;
        ::kill(-m_group, SIGTERM);
        if (!m_process.waitForFinished(5000)) {
            ::kill(-m_group, SIGKILL);
            m_process.waitForFinished(5000);
        }
        output();
        // Orphans of the group (jt9) are ours to reap; a member that ignores SIGTERM gets SIGKILL.
        const QDeadlineTimer grace(3000);
        const QDeadlineTimer giveUp(10000);
        while (!giveUp.hasExpired()) {
            while (::waitpid(-m_group, nullptr, WNOHANG) > 0) {
            }
            if (::kill(-m_group, 0) != 0 && errno == ESRCH)
                break;
            if (grace.hasExpired())
                ::kill(-m_group, SIGKILL);
            QTest::qSleep(50);
        }
        m_group = -1;
    }

private:
    QProcess m_process;
    QByteArray m_output;
    pid_t m_group = -1;
};

struct Message {
    quint32 schema = 0;
    quint32 type = 0;
    QByteArray id;
    QByteArray deGrid; // of a Status
};

// The header, and of a Status the fields up to the DE grid.
std::optional<Message> parse(const QByteArray &datagram)
{
    QDataStream in(datagram);
    in.setVersion(QDataStream::Qt_5_4);
    quint32 magic = 0;
    Message m;
    in >> magic >> m.schema >> m.type >> m.id;
    if (m.type == kStatus) {
        quint64 dialFrequency = 0;
        QByteArray mode, dxCall, report, txMode, deCall;
        bool txEnabled = false, transmitting = false, decoding = false;
        quint32 rxDf = 0, txDf = 0;
        in >> dialFrequency >> mode >> dxCall >> report >> txMode >> txEnabled >> transmitting >> decoding >> rxDf
            >> txDf >> deCall >> m.deGrid;
    }
    if (in.status() != QDataStream::Ok || magic != kMagic)
        return std::nullopt;
    return m;
}

} // namespace

class TestRealWsjtx : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void consoleChangesTheGrid();

private:
    void startWsjtx(quint16 serverPort);
    // The next datagram from WSJT-X within `ms`; nothing when it stays silent.
    std::optional<QNetworkDatagram> receive(QUdpSocket &socket, int ms);
    QByteArray wsjtxReport();

    QTemporaryDir m_dir;
    std::unique_ptr<GroupProcess> m_xvfb;
    std::unique_ptr<GroupProcess> m_wsjtx;
    std::unique_ptr<QProcess> m_console;
    QByteArray m_display;
};

void TestRealWsjtx::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QCOMPARE(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
}

void TestRealWsjtx::cleanup()
{
    m_wsjtx.reset();
    removeSystemVObjects(m_dir.filePath(QStringLiteral("tmp")));
    m_xvfb.reset();
    if (m_console && m_console->state() != QProcess::NotRunning) {
        m_console->kill();
        m_console->waitForFinished();
    }
    m_console.reset();
}

void TestRealWsjtx::startWsjtx(quint16 serverPort)
{
    const QString home = m_dir.filePath(QStringLiteral("home"));
    const QString tmp = m_dir.filePath(QStringLiteral("tmp"));
    const QString runtime = m_dir.filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkpath(home + QStringLiteral("/.config")) && QDir().mkpath(tmp) && QDir().mkpath(runtime));
    QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QFile ini(home + QStringLiteral("/.config/WSJT-X.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[Configuration]\n"
              "AcceptUDPRequests=true\n"
              "AutoGrid=true\n"
              "UDPServer=127.0.0.1\n"
              "UDPServerPort=" + QByteArray::number(serverPort) + "\n"
              "MyCall=G4XYZ\n"
              "MyGrid=IO91\n");
    ini.close();

    // The X server picks a free display and writes its number, alone on a line, to standard output.
    m_xvfb = std::make_unique<GroupProcess>(QProcess::SeparateChannels);
    m_xvfb->start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x1024x24"},
                  QProcessEnvironment::systemEnvironment());
    QVERIFY2(m_xvfb->running(), qPrintable(m_xvfb->process().errorString()));
    QByteArray display;
    const QDeadlineTimer xStart(10000);
    while (!display.endsWith('\n') && !xStart.hasExpired() && m_xvfb->running()) {
        m_xvfb->process().waitForReadyRead(200);
        display += m_xvfb->process().readAllStandardOutput();
    }
    display = display.trimmed();
    bool isNumber = false;
    display.toUInt(&isNumber);
    QVERIFY2(isNumber, "Xvfb gave no display: " + display + "; its messages:\n" + m_xvfb->output());
    m_display = ":" + display;

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Nothing of the test's own settings: no silenced Qt messages, no other place for its files.
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "WAYLAND_DISPLAY",
                             "QT_LOGGING_RULES"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("TMPDIR"), tmp);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_display));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    m_wsjtx = std::make_unique<GroupProcess>();
    m_wsjtx->start(QStringLiteral("wsjtx"), {}, env);
    QVERIFY2(m_wsjtx->running(), qPrintable("wsjtx did not start: " + m_wsjtx->process().errorString()));
}

std::optional<QNetworkDatagram> TestRealWsjtx::receive(QUdpSocket &socket, int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!socket.hasPendingDatagrams()) {
        if (deadline.hasExpired() || !m_wsjtx->running())
            return std::nullopt;
        socket.waitForReadyRead(100);
        // Lets the process notice that WSJT-X has ended.
        QCoreApplication::processEvents();
    }
    return socket.receiveDatagram();
}

QByteArray TestRealWsjtx::wsjtxReport()
{
    QByteArray report = "WSJT-X on display " + m_display + (m_wsjtx->running() ? " is running" : " has ended");
    if (!m_wsjtx->running())
        report += " with status " + QByteArray::number(m_wsjtx->process().exitCode());
    report += "; its output:\n" + m_wsjtx->output();
    if (const QByteArray x = m_xvfb->output(); !x.isEmpty())
        report += "Xvfb's messages:\n" + x;
    return report;
}

void TestRealWsjtx::consoleChangesTheGrid()
{
    // A Telit receiver in Brussels: the console's grid is JO20eu once it has held for 10 s.
    const QString recording = QStringLiteral(TOLVANIC_SHARED_NMEA "/telit-he910.log");
    if (!QFile::exists(recording))
        QSKIP(qPrintable(recording + " is not there"));
    const QByteArray grid = "JO20eu";

    QUdpSocket relay;
    QVERIFY(relay.bind(QHostAddress::LocalHost, 0));
    const quint16 consolePort = freeUdpPort();
    m_console = std::make_unique<QProcess>();
    m_console->setWorkingDirectory(m_dir.path());
    m_console->start(TOLVANIC_CLI, {"--no-log", "--replay", recording, "--wsjtx", QStringLiteral("127.0.0.1:%1").arg(consolePort)});
    QVERIFY(m_console->waitForStarted());
    startWsjtx(relay.localPort());
    if (QTest::currentTestFailed())
        return;

    const auto report = [&](const QByteArrayList &grids, int fromConsole) {
        return "DE grids that WSJT-X reported: " + (grids.isEmpty() ? QByteArray("none") : grids.join(", "))
               + "; datagrams from the console: " + QByteArray::number(fromConsole) + "; the console's messages:\n"
               + m_console->readAllStandardError() + wsjtxReport();
    };
    QByteArrayList grids;
    int fromConsole = 0;
    QHostAddress wsjtxAddress;
    quint16 wsjtxPort = 0;
    QDeadlineTimer deadline(kStartMs);
    while (!deadline.hasExpired()) {
        const std::optional<QNetworkDatagram> d = receive(relay, int(deadline.remainingTime()));
        if (!d)
            break;
        if (d->senderPort() == consolePort) {
            ++fromConsole;
            if (wsjtxPort != 0)
                relay.writeDatagram(d->data(), wsjtxAddress, wsjtxPort);
            continue;
        }
        if (wsjtxPort == 0) // WSJT-X is up: from now on the console has its time to answer
            deadline.setRemainingTime(kStartMs);
        wsjtxAddress = d->senderAddress();
        wsjtxPort = quint16(d->senderPort());
        relay.writeDatagram(d->data(), QHostAddress::LocalHost, consolePort);
        const std::optional<Message> m = parse(d->data());
        if (!m || m->type != kStatus)
            continue;
        grids << m->deGrid;
        // WSJT-X shows and reports a locator in capitals.
        if (m->deGrid.compare(grid, Qt::CaseInsensitive) == 0) {
            qInfo("WSJT-X (%s) reported the DE grids %s", m->id.constData(), grids.join(", ").constData());
            return;
        }
    }
    if (wsjtxPort == 0)
        QFAIL("no message from WSJT-X (waited up to 20 s). " + report(grids, fromConsole));
    QFAIL("WSJT-X's Status never reported the grid " + grid + ". " + report(grids, fromConsole));
}

QTEST_GUILESS_MAIN(TestRealWsjtx)
#include "tst_real_wsjtx.moc"
