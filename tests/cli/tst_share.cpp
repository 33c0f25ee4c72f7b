// The console's share with real clients: gpsd reading it as its device (tcp://127.0.0.1:PORT), so
// that a program that speaks only gpsd has the receiver the console holds; a plain client that
// gets the lines byte for byte; and clients that misbehave, which must change nothing of the run.
#include "gpsd_fixture.h"
#include "process_end.h"
#include "serial/serial_test_support.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>

#include <memory>
#include <vector>

using namespace tolvanic;
using namespace tolvanic::test;

namespace {

const QString kDrive = QStringLiteral(TOLVANIC_SOURCE_DIR "/data/sample-drive.nmea");

// The drive's lines as the console gets them: without their CR LF.
QList<QByteArray> driveLines()
{
    QFile f(kDrive);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
    return lines;
}

class Console {
public:
    Console(const QString &dir, const QStringList &arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TOLVANIC_SETTINGS"), dir + QStringLiteral("/Belwyn.ini"));
        m_process.setProcessEnvironment(env);
        m_process.setWorkingDirectory(dir);
        m_process.start(TOLVANIC_CLI, arguments + QStringList{QStringLiteral("--json"), QStringLiteral("--no-log")});
    }
    ~Console()
    {
        endProcess(m_process);
    }
    QProcess &process() { return m_process; }
    const QByteArray &out()
    {
        m_out += m_process.readAllStandardOutput();
        return m_out;
    }
    const QByteArray &err()
    {
        m_err += m_process.readAllStandardError();
        return m_err;
    }
    bool waitForError(const QByteArray &wanted, int timeoutMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!err().contains(wanted) && !deadline.hasExpired())
            QTest::qWait(20);
        return err().contains(wanted);
    }

private:
    QProcess m_process;
    QByteArray m_out;
    QByteArray m_err;
};

QString shareAt(quint16 port)
{
    return QStringLiteral("127.0.0.1:%1").arg(port);
}

QByteArray listening(quint16 port)
{
    return "Shared on " + shareAt(port).toLatin1() + ": no program connected";
}

} // namespace

class TestShare : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QList<QByteArray> m_drive;
    QList<QByteArray> m_baseline; // the console's JSON of the drive without clients

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_drive = driveLines();
        QVERIFY(m_drive.size() > 1000);
    }

    // gpsd takes the share as its device and makes TPV reports of the drive's position from it;
    // at the same time a plain client gets every line as received, with CR LF, in order.
    void gpsdAndAPlainClientReadTheShare()
    {
        if (gpsdProgram().isEmpty())
            QSKIP("gpsd is not installed (scripts/install-deps.sh installs it)");
        const QString gpspipe = QStandardPaths::findExecutable(QStringLiteral("gpspipe"));
        if (gpspipe.isEmpty())
            QSKIP("gpspipe is not installed (scripts/install-deps.sh installs gpsd-clients)");
        ReplayedReceiver receiver(QStringLiteral(NMEA_REPLAY_PATH), kDrive, {QStringLiteral("--rate-hz"), QStringLiteral("20")});
        QVERIFY2(!receiver.device().isEmpty(), "nmea-replay did not start");
        const quint16 sharePort = freeTcpPort();
        Console cli(m_dir.path(), {QStringLiteral("--port"), receiver.device(), QStringLiteral("--share"), shareAt(sharePort)});
        QVERIFY2(cli.waitForError(listening(sharePort), 10000), cli.err().constData());

        RunningGpsd gpsd(QStringLiteral("tcp://") + shareAt(sharePort), freeTcpPort());
        QVERIFY2(gpsdDevices("127.0.0.1", gpsd.port(), 1000), qPrintable(gpsd.output()));
        QTcpSocket watch;
        watch.connectToHost(QHostAddress::LocalHost, gpsd.port());
        QVERIFY(watch.waitForConnected(5000));
        watch.write("?WATCH={\"enable\":true,\"json\":true};\n");

        QTcpSocket plain;
        plain.connectToHost(QHostAddress::LocalHost, sharePort);
        QVERIFY(plain.waitForConnected(5000));

        int reports = 0;
        QJsonObject fix;
        // Waits run the event loop, so that the console's output is read meanwhile and never
        // holds it up.
        QDeadlineTimer deadline(20000);
        while ((reports < 20 || fix.isEmpty()) && !deadline.hasExpired()) {
            QTest::qWait(20);
            cli.out();
            while (watch.canReadLine()) {
                const QJsonObject report = QJsonDocument::fromJson(watch.readLine()).object();
                ++reports;
                if (report.value("class") == "TPV" && report.value("mode").toInt() >= 2)
                    fix = report;
            }
        }
        QVERIFY2(!fix.isEmpty(), qPrintable(QStringLiteral("%1 reports, no TPV with a fix").arg(reports)));
        const double lat = fix.value("lat").toDouble();
        const double lon = fix.value("lon").toDouble();
        QVERIFY2(lat > 47.36 && lat < 47.39 && lon > 8.53 && lon < 8.59, qPrintable(QStringLiteral("%1 %2").arg(lat).arg(lon)));

        // gpsd's own client, as a user would ask it: its TPV reports carry the drive's position.
        QByteArray got; // what the plain client has been sent, read on meanwhile
        {
            QProcess pipe;
            pipe.start(gpspipe, {QStringLiteral("-w"), QStringLiteral("-n"), QStringLiteral("20"),
                                 QStringLiteral("127.0.0.1:%1").arg(gpsd.port())});
            QVERIFY(pipe.waitForStarted(5000));
            QDeadlineTimer piped(20000);
            while (pipe.state() != QProcess::NotRunning && !piped.hasExpired()) {
                QTest::qWait(20);
                cli.out();
                got += plain.readAll();
            }
            QVERIFY2(pipe.state() == QProcess::NotRunning, "gpspipe did not end after 20 reports");
            bool tpv = false;
            for (const QByteArray &line : pipe.readAllStandardOutput().split('\n')) {
                const QJsonObject report = QJsonDocument::fromJson(line).object();
                if (report.value("class") == "TPV" && report.value("mode").toInt() >= 2) {
                    const double pipedLat = report.value("lat").toDouble();
                    QVERIFY2(pipedLat > 47.36 && pipedLat < 47.39, line.constData());
                    tpv = true;
                }
            }
            QVERIFY2(tpv, "gpspipe gave no TPV report with a fix");
        }

        // The plain client's bytes: whole lines from the moment it connected, each the drive's
        // next one (the replay goes round), ended with CR LF and nothing else.
        QDeadlineTimer enough(20000);
        while (got.count('\n') < 300 && !enough.hasExpired()) {
            QTest::qWait(20);
            cli.out();
            got += plain.readAll();
        }
        const QList<QByteArray> lines = got.left(got.lastIndexOf('\n') + 1).split('\n');
        QVERIFY2(lines.size() > 300, qPrintable(QString("%1 bytes; %2").arg(got.size()).arg(QString::fromUtf8(cli.err()))));
        qsizetype at = m_drive.indexOf(lines.first().chopped(1));
        QVERIFY2(at >= 0, lines.first().constData());
        for (qsizetype i = 0; i + 1 < lines.size(); ++i, at = (at + 1) % m_drive.size())
            QCOMPARE(lines[i], m_drive[at] + '\r');
        QCOMPARE(got.count('\r'), got.count('\n'));

        cli.process().terminate();
        QVERIFY(cli.process().waitForFinished(5000));
        QCOMPARE(cli.process().exitCode(), 0);
    }

    // An address that another program holds is said, and the console reads on without sharing.
    void addressInUseIsSaidAndTheReceiverReadOn()
    {
        MappedPty com1(1);
        QVERIFY2(com1.ok(), com1.error().c_str());
        QTcpServer taken;
        QVERIFY(taken.listen(QHostAddress::LocalHost, 0));
        Console cli(m_dir.path(), {QStringLiteral("--port"), QStringLiteral("COM1"), QStringLiteral("--share"),
                                   QString::number(taken.serverPort())});
        QVERIFY2(cli.waitForError("tolvanic-cli: cannot share the receiver on " + shareAt(taken.serverPort()).toLatin1() + ": ", 10000),
                 cli.err().constData());
        QDeadlineTimer deadline(10000);
        while (!cli.out().contains(m_drive.first()) && !deadline.hasExpired()) {
            QVERIFY(com1.write((m_drive.first() + "\r\n").toStdString()));
            QTest::qWait(100);
        }
        QVERIFY2(cli.out().contains(m_drive.first()), cli.err().constData());
        cli.process().terminate();
        QVERIFY(cli.process().waitForFinished(5000));
        QCOMPARE(cli.process().exitCode(), 0);
    }

    // Clients that misbehave while the drive comes in: the console's JSON is that of the run
    // without clients, line for line, and SIGTERM ends it.
    void misbehavingClientsChangeNothing_data()
    {
        QTest::addColumn<QString>("attack");
        // The first row is the run the others are compared with.
        QTest::newRow("no client") << "none";
        QTest::newRow("connects and closes") << "churn";
        QTest::newRow("16 clients that never read, a 17th refused") << "silent";
        QTest::newRow("a client that sends without end") << "flood";
        QTest::newRow("half-open clients") << "halfopen";
    }
    void misbehavingClientsChangeNothing()
    {
        QFETCH(QString, attack);
        MappedPty com1(1);
        QVERIFY2(com1.ok(), com1.error().c_str());
        const quint16 sharePort = freeTcpPort();
        Console cli(m_dir.path(), {QStringLiteral("--port"), QStringLiteral("COM1"), QStringLiteral("--share"), shareAt(sharePort)});
        QVERIFY2(cli.waitForError(listening(sharePort), 10000), cli.err().constData());
        // The console reads once a probe comes back.
        const QByteArray probe = "$GPTXT,01,01,02,probe*00";
        QDeadlineTimer opened(10000);
        while (!cli.out().contains(probe) && !opened.hasExpired()) {
            QVERIFY(com1.write((probe + "\r\n").toStdString()));
            QTest::qWait(100);
        }
        QVERIFY2(cli.out().contains(probe), cli.err().constData());

        std::vector<std::unique_ptr<QTcpSocket>> clients;
        const auto connectOne = [&](qint64 readBuffer) {
            auto c = std::make_unique<QTcpSocket>();
            c->setReadBufferSize(readBuffer);
            c->connectToHost(QHostAddress::LocalHost, sharePort);
            const bool up = c->waitForConnected(5000);
            clients.push_back(std::move(c));
            return up;
        };
        std::unique_ptr<QTcpSocket> refused;
        if (attack == "silent") {
            // Qt reads one byte for each, and the rest waits in the kernel, unread.
            for (int i = 0; i < 16; ++i)
                QVERIFY(connectOne(1));
            refused = std::make_unique<QTcpSocket>();
            refused->connectToHost(QHostAddress::LocalHost, sharePort);
            QVERIFY(refused->waitForConnected(5000));
            QTRY_COMPARE(refused->state(), QAbstractSocket::UnconnectedState);
        }
        if (attack == "halfopen") {
            for (int i = 0; i < 8; ++i) {
                QVERIFY(connectOne(1));
                ::shutdown(static_cast<int>(clients.back()->socketDescriptor()), SHUT_WR);
            }
        }
        if (attack == "flood")
            QVERIFY(connectOne(1));
        const QByteArray junk(64 * 1024, 'x');

        // The drive in runs of 40 lines, the attack between them.
        for (qsizetype i = 0; i < m_drive.size(); i += 40) {
            QByteArray run;
            for (qsizetype j = i; j < std::min(i + 40, m_drive.size()); ++j)
                run += m_drive[j] + "\r\n";
            QVERIFY(com1.write(run.toStdString()));
            if (attack == "churn") {
                for (int k = 0; k < 20; ++k) {
                    QTcpSocket c;
                    c.connectToHost(QHostAddress::LocalHost, sharePort);
                    c.waitForConnected(1000);
                    c.abort();
                }
            }
            if (attack == "flood") {
                for (int k = 0; k < 4; ++k)
                    clients.front()->write(junk);
            }
            QTest::qWait(5);
        }
        QDeadlineTimer done(20000);
        while (!cli.out().contains(QByteArray("\"sentence\":\"") + m_drive.last()) && !done.hasExpired())
            QTest::qWait(20);

        // The JSON without its line numbers (the probes before the drive differ in number).
        QList<QByteArray> json;
        // Nor the PC's clock error, which is the time of the run.
        static const QRegularExpression number(QStringLiteral("^\\{\"line\":\\d+,"));
        static const QRegularExpression clock(QStringLiteral("\"Label8\":\"PC clock error[^\"]*\","));
        for (const QByteArray &line : cli.out().split('\n'))
            if (!line.isEmpty() && !line.contains(probe))
                json << QString::fromUtf8(line).remove(number).remove(clock).toUtf8();
        QCOMPARE(json.size(), m_drive.size());
        if (attack == "none")
            m_baseline = json;
        else
            for (qsizetype i = 0; i < json.size(); ++i)
                QCOMPARE(json[i], m_baseline[i]);

        cli.process().terminate();
        QVERIFY(cli.process().waitForFinished(5000));
        QCOMPARE(cli.process().exitCode(), 0);
        if (attack == "silent")
            QVERIFY2(cli.err().contains("refused a program: 16 programs already share the receiver"), cli.err().constData());
    }
};

QTEST_GUILESS_MAIN(TestShare)
#include "tst_share.moc"
