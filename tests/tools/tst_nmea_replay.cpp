// nmea-replay as a user runs it: a process that prints its device and plays a recording into
// it, read here through the serial component as the program reads a receiver.
#include "serial/line_assembly.h"
#include "serial/port_link_support.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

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

// A recording over midnight and a new year, with every sentence type whose time and date --now
// moves: times with 0, 2 and 3 decimals, steps of 1 s, 2.5 s and 0.5 s, an empty time before
// the fix, and a damaged checksum.
QByteArray withChecksum(const QByteArray &body)
{
    char sum = 0;
    for (char c : body)
        sum ^= c;
    return "$" + body + "*" + QByteArray::number(static_cast<uchar>(sum), 16).rightJustified(2, '0').toUpper() + "\r\n";
}

const QByteArray kOverMidnight = withChecksum("GPGLL,,,,,,V,N")
    + withChecksum("GPRMC,235958,A,4916.45,N,12311.12,W,000.5,054.7,311299,020.3,E")
    + withChecksum("GPGGA,235958,4916.45,N,12311.12,W,1,08,0.9,545.4,M,46.9,M,,")
    + withChecksum("GPZDA,235958.00,31,12,1999,00,00")
    + withChecksum("GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1")
    + withChecksum("GPRMC,235959,A,4916.45,N,12311.12,W,000.5,054.7,311299,020.3,E")
    + withChecksum("GPGLL,4916.46,N,12311.12,W,235959,A")
    + withChecksum("GPGGA,000001.500,4916.45,N,12311.12,W,1,08,0.9,545.4,M,46.9,M,,")
    + "$GPGLL,4916.46,N,12311.12,W,000001.500,A*00\r\n"
    + withChecksum("GPZDA,000002.00,01,01,2000,00,00")
    + withChecksum("GPRMC,000002.00,A,4916.45,N,12311.12,W,000.5,054.7,010100,020.3,E");

bool checksumRight(const QByteArray &sentence)
{
    const qsizetype star = sentence.indexOf('*');
    if (!sentence.startsWith('$') || star < 0)
        return true; // nothing to check
    char sum = 0;
    for (qsizetype i = 1; i < star; ++i)
        sum ^= sentence[i];
    bool ok = false;
    return sentence.mid(star + 1, 2).toUInt(&ok, 16) == static_cast<uchar>(sum) && ok;
}

// Where a sentence keeps its UTC time, and its date when it has one.
struct TimeFields {
    int time = -1;
    int day = -1, month = -1, year = -1; // a ZDA's; an RMC's date is one field, in `day`
};

TimeFields timeFieldsOf(const QByteArray &sentence)
{
    const QByteArray type = sentence.mid(3, 3);
    if (type == "GGA" || type == "GNS" || type == "GST" || type == "GBS")
        return {1};
    if (type == "GLL")
        return {5};
    if (type == "RMC")
        return {1, 9};
    if (type == "ZDA")
        return {1, 2, 3, 4};
    return {};
}

QList<QByteArray> fieldsOf(const QByteArray &sentence)
{
    const qsizetype star = sentence.indexOf('*');
    return (star < 0 ? sentence : sentence.left(star)).split(',');
}

// hhmmss[.f...] as milliseconds of the day, or -1.
qint64 timeOfDayMs(const QByteArray &field)
{
    const QTime t = QTime::fromString(QString::fromLatin1(field.left(6)), QStringLiteral("HHmmss"));
    if (field.size() < 6 || !t.isValid())
        return -1;
    const double fraction = field.size() > 7 ? QByteArray("0" + field.mid(6)).toDouble() : 0.0;
    return t.msecsSinceStartOfDay() + qRound64(fraction * 1000);
}

// The sentence's date and time as one moment, when it has both.
QDateTime momentOf(const QByteArray &sentence)
{
    const TimeFields where = timeFieldsOf(sentence);
    const QList<QByteArray> f = fieldsOf(sentence);
    if (where.day < 0 || f.size() <= std::max({where.time, where.day, where.year}))
        return {};
    QDate date;
    if (where.month < 0)
        date = QDate::fromString(QString::fromLatin1((f[where.day].mid(4, 2).toInt() < 80 ? "20" : "19") + f[where.day].mid(4, 2)
                                                     + f[where.day].left(4)),
                                 QStringLiteral("yyyyddMM"));
    else
        date = QDate(f[where.year].toInt(), f[where.month].toInt(), f[where.day].toInt());
    const qint64 ms = timeOfDayMs(f[where.time]);
    if (!date.isValid() || ms < 0)
        return {};
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)), Qt::UTC);
}

qint64 dayDifferenceMs(qint64 a, qint64 b)
{
    constexpr qint64 day = 86'400'000;
    qint64 d = ((a - b) % day + day) % day;
    return d > day / 2 ? d - day : d;
}

// Reads the replay's device as the program does and keeps every sentence.
struct Reader {
    Reader() : port(qt.links, ComPortMap())
    {
        port.setSink(&sink);
        lines.setRawSentenceHandler([this](const std::string &s) { sentences.push_back(s); });
    }
    void open(const QString &path)
    {
        port.setDevicePath(path.toStdString());
        port.setOpen(true);
    }
    test::QtLinks qt;
    link::PortLink port;
    LineAssembly lines;
    std::function<void()> afterLine;
    test::LinesSink sink{lines, [this](std::exception_ptr) {
                             if (afterLine)
                                 afterLine();
                         }};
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
    void nowMovesTimesAndDates_data();
    void nowMovesTimesAndDates();
    void nowFollowsTheClock();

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

void TestNmeaReplay::nowMovesTimesAndDates_data()
{
    QTest::addColumn<QString>("recording");
    QTest::newRow("over midnight and a new year") << QString();
    for (const char *name : {"bt451.log", "ublox-zed-f9p-nmea.log"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// Against the recording, sentence by sentence: only the times and dates differ, all by the same
// amount (the recording's steps kept), which puts the first fix at the present; every checksum
// that was right is right again, and a damaged one stays damaged.
void TestNmeaReplay::nowMovesTimesAndDates()
{
    QFETCH(QString, recording);
    QByteArray bytes = kOverMidnight;
    if (!recording.isEmpty()) {
        QFile shared(QDir(QStringLiteral(TOLVANIC_SHARED_NMEA)).filePath(recording));
        if (!shared.exists())
            QSKIP("the receiver recordings beside the project (TOLVANIC_SHARED_NMEA) are absent");
        QVERIFY(shared.open(QIODevice::ReadOnly));
        bytes = shared.readAll();
    }
    const QDateTime started = QDateTime::currentDateTimeUtc();
    const QString device = start({writeRecording(bytes), QStringLiteral("--fast"), QStringLiteral("--now")});
    QVERIFY2(device.startsWith(QLatin1String("/dev/")), qPrintable(device));
    Reader reader;
    reader.open(device);
    const std::vector<std::string> expected = sentencesOf(bytes);
    QTRY_COMPARE_WITH_TIMEOUT(reader.sentences.size(), expected.size(), 20000);

    std::optional<qint64> timeShift;   // of the time of day
    std::optional<qint64> momentShift; // of date and time together
    int moved = 0, dated = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const QByteArray was = QByteArray::fromStdString(expected[i]);
        const QByteArray got = QByteArray::fromStdString(reader.sentences[i]);
        QCOMPARE(checksumRight(got), checksumRight(was));
        const TimeFields where = timeFieldsOf(was);
        const QList<QByteArray> wasFields = fieldsOf(was), gotFields = fieldsOf(got);
        const qint64 wasMs = where.time >= 0 && where.time < wasFields.size() ? timeOfDayMs(wasFields[where.time]) : -1;
        if (wasMs < 0) {
            QCOMPARE(got, was);
            continue;
        }
        QCOMPARE(gotFields.size(), wasFields.size());
        for (int f = 0; f < wasFields.size(); ++f) {
            if (f == where.time || f == where.day || f == where.month || f == where.year)
                QCOMPARE(gotFields[f].size(), wasFields[f].size());
            else
                QCOMPARE(gotFields[f], wasFields[f]);
        }
        const qint64 shift = dayDifferenceMs(timeOfDayMs(gotFields[where.time]), wasMs);
        if (!timeShift) {
            timeShift = shift;
            // The first fix is now, to the second (the fields may have no decimals).
            const qint64 late = dayDifferenceMs(timeOfDayMs(gotFields[where.time]), started.time().msecsSinceStartOfDay());
            QVERIFY2(late > -2000 && late < 5000, qPrintable(QString::number(late)));
        }
        // Whole seconds cut the shift when a field carries no decimals.
        QVERIFY2(qAbs(shift - *timeShift) < 1000, qPrintable(QString::fromLatin1(got)));
        ++moved;
        const QDateTime wasMoment = momentOf(was), gotMoment = momentOf(got);
        if (wasMoment.isValid()) {
            QVERIFY2(gotMoment.isValid(), qPrintable(QString::fromLatin1(got)));
            const qint64 momentDiff = wasMoment.msecsTo(gotMoment);
            if (!momentShift)
                momentShift = momentDiff;
            QVERIFY2(qAbs(momentDiff - *momentShift) < 1000, qPrintable(QString::fromLatin1(got)));
            QVERIFY2(qAbs(dayDifferenceMs(momentDiff, *timeShift)) < 1000, qPrintable(QString::fromLatin1(got)));
            ++dated;
        }
    }
    QVERIFY(moved > 0);
    if (recording.isEmpty())
        QCOMPARE(dated, 5);
}

// At the recording's pace each fix carries the time it arrives at.
void TestNmeaReplay::nowFollowsTheClock()
{
    const QString device = start({writeRecording(kOverMidnight), QStringLiteral("--now")});
    QVERIFY(!device.isEmpty());
    Reader reader;
    QList<qint64> lateness;
    reader.afterLine = [&] {
        const qint64 now = QDateTime::currentDateTimeUtc().time().msecsSinceStartOfDay();
        for (std::size_t i = static_cast<std::size_t>(lateness.size()); i < reader.sentences.size(); ++i) {
            const QByteArray got = QByteArray::fromStdString(reader.sentences[i]);
            const TimeFields where = timeFieldsOf(got);
            const QList<QByteArray> f = fieldsOf(got);
            const qint64 ms = where.time >= 0 && where.time < f.size() ? timeOfDayMs(f[where.time]) : -1;
            lateness << (ms < 0 ? 0 : dayDifferenceMs(now, ms));
        }
    };
    reader.open(device);
    QTRY_COMPARE_WITH_TIMEOUT(lateness.size(), qsizetype(sentencesOf(kOverMidnight).size()), 10000);
    // Loose on purpose: the sentence's time is the clock's, not a measure of speed. The 2.5 s
    // step of the recording comes in the next second, so that fix is early.
    for (qsizetype i = 0; i < 7; ++i)
        QVERIFY2(lateness[i] > -1000 && lateness[i] < 1500, qPrintable(QString::number(lateness[i])));
}

QTEST_GUILESS_MAIN(TestNmeaReplay)
#include "tst_nmea_replay.moc"
