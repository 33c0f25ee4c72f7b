// The real WSJT-X from Debian, on a private X server, with its settings, data and temporary files
// in a temporary HOME and TMPDIR, and the real console on a replayed recording giving it the
// grid. WSJT-X sends to one address only, so the test sits in between as a relay: it passes every
// datagram on unchanged both ways and reads WSJT-X's own Status messages to see which grid it
// has taken.
#include "real_program.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QNetworkDatagram>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <memory>
#include <optional>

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

    m_xvfb = std::make_unique<GroupProcess>(QProcess::SeparateChannels);
    QByteArray failure;
    m_display = startXvfb(*m_xvfb, failure);
    QVERIFY2(!m_display.isEmpty(), failure.constData());

    const QProcessEnvironment env = programEnvironment(home, tmp, runtime, m_display);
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
