// nmea-replay as a user runs it: a process that prints its device and plays a recording into
// it, read here through the serial component as the program reads a receiver.
#include "serial/line_assembly.h"
#include "serial/serial_component.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

#include <csignal>

using namespace tolvanic;

namespace {

// A recording as the receivers' logs come: comments, several sentences per fix, CR LF.
const QByteArray kRecording = "# Name: a test receiver\r\n"
                              "$GPGGA,120000.00,4916.45,N,12311.12,W,1,08,0.9,545.4,M,46.9,M,,*40\r\n"
                              "$GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39\r\n"
                              "$GPRMC,120000.00,A,4916.45,N,12311.12,W,000.5,054.7,191194,020.3,E*68\r\n"
                              "# a comment between fixes\r\n"
                              "$GPGGA,120001.00,4916.46,N,12311.12,W,1,08,0.9,545.4,M,46.9,M,,*40\r\n"
                              "$GPRMC,120001.00,A,4916.46,N,12311.12,W,000.5,054.7,191194,020.3,E*68\r\n"
                              "$GPGLL,4916.46,N,12311.12,W,120001.00,A*1D\r\n"
                              "$GPGGA,120002.00,4916.47,N,12311.12,W,1,08,0.9,545.4,M,46.9,M,,*40\r\n";

std::vector<std::string> sentencesOf(const QByteArray &recording)
{
    std::vector<std::string> result;
    for (const QByteArray &line : recording.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (!trimmed.isEmpty() && !trimmed.startsWith('#'))
            result.push_back(trimmed.toStdString());
    }
    return result;
}

// Reads the replay's device as the program does and keeps every sentence.
struct Reader {
    Reader() : port(ComPortMap())
    {
        connectLineAssembly(port, lines, [this](std::exception_ptr) {
            if (afterLine)
                afterLine();
        });
        lines.setRawSentenceHandler([this](const std::string &s) { sentences.push_back(s); });
    }
    void open(const QString &path)
    {
        port.setDevicePath(path);
        port.setOpen(true);
    }
    SerialComponent port;
    LineAssembly lines;
    std::function<void()> afterLine;
    std::vector<std::string> sentences;
};

} // namespace

class TestNmeaReplay : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void playsEveryLineInOrder_data();
    void playsEveryLineInOrder();
    void burstsComeAtTheReceiversPace();
    void loopsOnRequest();
    void endsCleanlyOnSigterm();
    void endsOnSignalWhileNobodyReads_data();
    void endsOnSignalWhileNobodyReads();
    void badInvocations_data();
    void badInvocations();

private:
    QString start(const QStringList &arguments);
    QString writeRecording(const QByteArray &bytes);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_replay;
};

void TestNmeaReplay::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_replay = std::make_unique<QProcess>();
}

void TestNmeaReplay::cleanup()
{
    if (m_replay->state() != QProcess::NotRunning) {
        m_replay->terminate();
        if (!m_replay->waitForFinished(5000))
            m_replay->kill();
        m_replay->waitForFinished();
    }
}

QString TestNmeaReplay::writeRecording(const QByteArray &bytes)
{
    QFile file(m_dir->filePath("recording.log"));
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(bytes);
    return file.fileName();
}

// Starts the replay and returns the device path it prints.
QString TestNmeaReplay::start(const QStringList &arguments)
{
    m_replay->setReadChannel(QProcess::StandardOutput);
    m_replay->start(QStringLiteral(NMEA_REPLAY_PATH), arguments);
    if (!m_replay->waitForStarted())
        return {};
    while (!m_replay->canReadLine()) {
        if (!m_replay->waitForReadyRead(10000))
            return {};
    }
    return QString::fromLocal8Bit(m_replay->readLine()).trimmed();
}

void TestNmeaReplay::playsEveryLineInOrder_data()
{
    QTest::addColumn<QString>("recording");
    QTest::newRow("made up") << QString();
    for (const char *name : {"bu353s4.log", "ublox-zed-f9p-nmea.log"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestNmeaReplay::playsEveryLineInOrder()
{
    QFETCH(QString, recording);
    QByteArray bytes = kRecording;
    if (!recording.isEmpty()) {
        QFile shared(QDir(QStringLiteral(TOLVANIC_SHARED_NMEA)).filePath(recording));
        if (!shared.exists())
            QSKIP("the receiver recordings beside the project (TOLVANIC_SHARED_NMEA) are absent");
        QVERIFY(shared.open(QIODevice::ReadOnly));
        bytes = shared.readAll();
    }
    const QString file = writeRecording(bytes);
    const QString device = start({file, QStringLiteral("--fast")});
    QVERIFY2(device.startsWith(QLatin1String("/dev/")), qPrintable(device));

    Reader reader;
    reader.open(device);
    const std::vector<std::string> expected = sentencesOf(bytes);
    QTRY_COMPARE_WITH_TIMEOUT(reader.sentences.size(), expected.size(), 20000);
    QCOMPARE(reader.sentences, expected);
}

void TestNmeaReplay::burstsComeAtTheReceiversPace()
{
    const QString device = start({writeRecording(kRecording)});
    QVERIFY(!device.isEmpty());
    Reader reader;
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> arrivals;
    reader.afterLine = [&] { arrivals.push_back(clock.elapsed()); };
    reader.open(device);

    QTRY_COMPARE_WITH_TIMEOUT(reader.sentences.size(), std::size_t(7), 10000);
    QCOMPARE(reader.sentences, sentencesOf(kRecording));
    // The last fix comes a second after the one before it; however late the reader attached,
    // its sentence cannot have come with the previous burst. Loose on purpose: this checks that
    // there is a pace, not how exact it is.
    QVERIFY2(arrivals[6] - arrivals[5] >= 300, qPrintable(QString::number(arrivals[6] - arrivals[5])));
}

void TestNmeaReplay::loopsOnRequest()
{
    const QString device = start({writeRecording(kRecording), QStringLiteral("--fast"), QStringLiteral("--loop")});
    QVERIFY(!device.isEmpty());
    Reader reader;
    reader.open(device);
    const std::vector<std::string> once = sentencesOf(kRecording);
    QTRY_VERIFY(reader.sentences.size() >= 3 * once.size());
    // Whatever the reader caught first, the recording repeats from its start after each end.
    const auto firstStart = std::find(reader.sentences.begin(), reader.sentences.end(), once.front());
    QVERIFY(firstStart != reader.sentences.end());
    const std::size_t offset = static_cast<std::size_t>(firstStart - reader.sentences.begin());
    for (std::size_t i = offset; i < offset + 2 * once.size(); ++i)
        QCOMPARE(reader.sentences[i], once[(i - offset) % once.size()]);
}

void TestNmeaReplay::endsCleanlyOnSigterm()
{
    const QString device = start({writeRecording(kRecording), QStringLiteral("--loop")});
    QVERIFY(!device.isEmpty());
    m_replay->terminate();
    QVERIFY(m_replay->waitForFinished(10000));
    QCOMPARE(m_replay->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_replay->exitCode(), 0);
}

void TestNmeaReplay::endsOnSignalWhileNobodyReads_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGTERM") << SIGTERM;
}

// A device that nobody reads fills up, and the replay waits to write the rest of a burst; a
// signal must end it all the same. One burst far larger than the terminal's queue makes sure the
// signal comes while a write is under way.
void TestNmeaReplay::endsOnSignalWhileNobodyReads()
{
    QFETCH(int, signal);
    QByteArray recording = "$GPGGA,120000.00,4916.45,N,12311.12,W,1,08,0.9,545.4,M,46.9,M,,*40\r\n";
    for (int i = 0; i < 20000; ++i)
        recording += "$GPGSV,3,1,12,01,02,003,04,05,06,007,08,09,10,011,12,13,14,015,16*70\r\n";
    const QString device = start({writeRecording(recording), QStringLiteral("--fast"), QStringLiteral("--loop")});
    QVERIFY(!device.isEmpty());
    // Time to fill the queue; a signal that came earlier would pass this test the easy way.
    QTest::qWait(300);
    ::kill(static_cast<pid_t>(m_replay->processId()), signal);
    QVERIFY(m_replay->waitForFinished(10000));
    QCOMPARE(m_replay->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_replay->exitCode(), 0);
}

void TestNmeaReplay::badInvocations_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("no file") << QStringList{} << 2;
    QTest::newRow("unknown option") << QStringList{"x.log", "--slow"} << 2;
    QTest::newRow("rate of zero") << QStringList{"x.log", "--rate-hz", "0"} << 2;
    QTest::newRow("missing file") << QStringList{"/nonexistent/x.log"} << 1;
}

void TestNmeaReplay::badInvocations()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    m_replay->start(QStringLiteral(NMEA_REPLAY_PATH), arguments);
    QVERIFY(m_replay->waitForFinished(10000));
    QCOMPARE(m_replay->exitCode(), exitCode);
    QVERIFY(m_replay->readAllStandardOutput().isEmpty());
    QVERIFY(!m_replay->readAllStandardError().isEmpty());
}

QTEST_GUILESS_MAIN(TestNmeaReplay)
#include "tst_nmea_replay.moc"
