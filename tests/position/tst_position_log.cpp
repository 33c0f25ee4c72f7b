/*
 * Feeds sentences to a Core and compares the resulting PosnLog.txt byte for byte with kHeader and
 * the output of line(). Logging starts with the first GLL; after that a GGA that changes the
 * locator's length is enough for a new line. LastGrid in the core's state holds the last logged
 * locator, cut to eight characters, and decides whether a line is due, so many tests check it
 * beside the file. The tests share one temporary directory, and init() clears the log from it.
 * Others cover failed writes, names taken by something else and several processes starting the log
 * together.
 */
#include "core_fixture.h"
#include "core/errors.h"
#include "file_faults.h"
#include "position/position_log.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/wait.h>

#include <vector>

using namespace tolvanic;
using tolvanic::test::Core;
using tolvanic::test::failureOf;
using tolvanic::test::FileSizeLimit;
using tolvanic::test::NameTaker;
using tolvanic::test::sentence;

namespace {

const QByteArray kHeader = "Date   Time  : Grid,     Lat,            Long,    Sats\r\n";

// The count is padded to two digits as in a real GGA, so 8 becomes "08". The position is the one
// in kGll, which leaves the count as the only thing that changes between calls.
std::string gga(int sats)
{
    char s[8];
    std::snprintf(s, sizeof s, "%02d", sats);
    return sentence(std::string("GPGGA,123519,2728.2071,S,15301.2813,E,1,") + s + ",0.9,545.4,M,46.9,M,,");
}
const std::string kGll = sentence("GPGLL,2728.2071,S,15301.2813,E,123455,A,A");
const std::string kGllNextSquare = sentence("GPGLL,2728.2071,S,15301.3313,E,123456,A,A"); // 1.25" east

// The timestamp is constant, so Core has to run on a fixed clock. The decimals are those of 28'
// 12.4" and 1' 16.8": 153 + 1/60 + 16.8/3600 = 153.02133, whereas 1.2813 minutes divided directly
// by 60 would give 153.021355.
QByteArray line(const char *grid, int sats)
{
    return QByteArray("240115 0930: ") + grid + ",-27.47011,153.02133,No. sats: " +
           QByteArray::number(sats).rightJustified(2, '0') + " \r\n";
}

// The marker keeps a log that does not exist apart from an empty one, which would both read as no
// bytes.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

struct RecordingGridSetting : GridSetting {
    QStringList writes;
    void writeGrid(const std::string &grid) override { writes << QString::fromStdString(grid); }
};

} // namespace

class TestPositionLog : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString logPath() const { return m_dir.filePath("PosnLog.txt"); }

private slots:
    // Runs before each test function and each data row. Only the log is removed, so a test that
    // creates other files beside it has to delete them itself.
    void init()
    {
        QVERIFY(m_dir.isValid());
        QFile::remove(logPath());
    }

    void logsEachChangeOnce()
    {
        Core core({}, m_dir.path().toStdString());
        core.feed(gga(8));
        core.feed(kGll);
        core.feed(kGll);                // same locator: no line
        core.feed(gga(4));              // 8 to 6 characters: a change
        core.feed(gga(0));              // no usable count: no line, forgets the last
        // An empty LastGrid matches no locator. That is why the next usable count writes QG62MM
        // again although the last line in the file already has it.
        QVERIFY(core.state.LastGrid.empty());
        core.feed(gga(3));              // the same locator again is logged again
        QCOMPARE(readAll(logPath()), kHeader + line("QG62MM27", 8) + line("QG62MM", 4) + line("QG62MM", 3));
    }

    void tenCharacterLocatorLogsFirstEight()
    {
        Core core(" /XG", m_dir.path().toStdString());
        core.feed(gga(9));
        core.feed(kGll);
        QCOMPARE(core.field(Field::Locator), QString("GRID: QG62MM27NE"));
        // The move of 0.05 minute changes the field but not the first eight characters, so the
        // file must still hold a single line.
        core.feed(kGllNextSquare); // only the tenth pair changes
        QVERIFY(core.field(Field::Locator) != QString("GRID: QG62MM27NE"));
        QCOMPARE(readAll(logPath()), kHeader + line("QG62MM27", 9));
    }

    // The header belongs to creating the file, not to finding it empty: a log that exists with
    // zero bytes gets the position line only.
    void existingEmptyFileGetsNoHeader()
    {
        QFile f(logPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        Core core({}, m_dir.path().toStdString());
        core.feed(gga(8));
        core.feed(kGll);
        QCOMPARE(readAll(logPath()), line("QG62MM27", 8));
    }

    void nothingBeforeTheFirstGll()
    {
        Core core({}, m_dir.path().toStdString());
        core.feed(gga(8));
        // Both sentences carry a valid position and the GGA a usable count, yet neither may create
        // the log.
        core.feed(sentence("GPRMC,225446,A,2728.2071,S,15301.2813,E,000.5,054.7,191194,020.3,E,A"));
        QVERIFY(!QFile::exists(logPath()));
    }

    // A full disk loses no line and leaves no part of one: the locator is tried again on the
    // next update, and the same failure is reported once, not on every sentence.
    void failedWriteIsRetriedAndReportedOnce_data()
    {
        QTest::addColumn<bool>("logExists");
        QTest::newRow("the log would be created") << false;
        QTest::newRow("room for half a line in the log") << true;
    }
    void failedWriteIsRetriedAndReportedOnce()
    {
        QFETCH(bool, logExists);
        Core core({}, m_dir.path().toStdString());
        QByteArray before;
        // Without a log the GLL triggers the first write. Once one line is there, repeating the
        // GLL would change nothing, so the GGA that raises the count from 4 to 8 takes its place.
        std::string update = kGll; // the sentence that brings the new locator
        if (logExists) {
            core.feed(gga(4));
            core.feed(kGll);
            before = readAll(logPath());
            QCOMPARE(before, kHeader + line("QG62MM", 4));
            update = gga(8);
        } else {
            core.feed(gga(8));
        }
        const std::string lastGrid = core.state.LastGrid;
        // Twenty bytes are too few in both rows: the header is longer, and the timestamp with an
        // eight-character locator already takes 13 + 8 = 21. The write therefore fails partway,
        // not at its first byte.
        FileSizeLimit fullDisk(static_cast<rlim_t>(before.size() + 20));
        QVERIFY(core.feed(update).has_value());
        // LastGrid must not move ahead of the file; if it did, the locator would count as logged
        // and the line would be lost.
        QCOMPARE(core.state.LastGrid, lastGrid);
        QVERIFY(!core.feed(update).has_value()); // the same failure again: not reported a second time
        QCOMPARE(core.state.LastGrid, lastGrid);
        QCOMPARE(readAll(logPath()), logExists ? before : QByteArray("<missing>"));
        // Hidden files are listed too, so a temporary file left by the failed attempt would be
        // counted.
        QVERIFY(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).size() <= 1); // no leftovers

        fullDisk.lift();
        core.feed(update);
        QCOMPARE(QString::fromStdString(core.state.LastGrid), QString("QG62MM27"));
        QCOMPARE(readAll(logPath()), (logExists ? before : kHeader) + line("QG62MM27", 8));
    }

    // A FIFO would hang the program in open() until someone reads it, and a device swallows the
    // lines: neither is written, the refusal is reported once, and logging works again once the
    // name is free.
    void nameThatIsNotAFileIsRefused_data()
    {
        test::addNameTakerRows();
    }
    void nameThatIsNotAFileIsRefused()
    {
        QFETCH(NameTaker, taker);
        // Stays -1 unless takeName opens a reading end, so the check and the close below apply
        // only to takers that have one.
        int reader = -1;
        QVERIFY(test::takeName(logPath(), taker, reader));
        Core core({}, m_dir.path().toStdString());
        core.feed(gga(8));
        {
            // The watchdog covers just the two feeds that could block in open().
            test::HangWatchdog watchdog;
            QCOMPARE(failureOf(core.feed(kGll)), QString("Cannot write \"PosnLog.txt\": Not a regular file"));
            QVERIFY(!core.feed(kGll).has_value()); // reported once
        }
        QVERIFY(core.state.LastGrid.empty());
        if (reader >= 0) {
            // Nothing may reach the reader, not even a header written before the refusal.
            QCOMPARE(test::bytesWaiting(reader), qint64(0));
            ::close(reader);
        }

        QVERIFY(QFile::remove(logPath()));
        core.feed(kGll);
        QCOMPARE(readAll(logPath()), kHeader + line("QG62MM27", 8));
    }

    void linkToAFileIsFollowed()
    {
        const QString target = m_dir.filePath("elsewhere.txt");
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(kHeader);
        f.close();
        // The link itself must survive, and since its target already exists, the header is not
        // written a second time.
        QVERIFY(QFile::link(target, logPath()));
        Core core({}, m_dir.path().toStdString());
        core.feed(gga(8));
        core.feed(kGll);
        QCOMPARE(readAll(target), kHeader + line("QG62MM27", 8));
        QVERIFY(QFile::remove(logPath()));
        QVERIFY(QFile::remove(target));
    }

    // Programs that start the log at the same moment: whoever creates it, the header is the
    // first line, it is there once, and every program's line is below it.
    void simultaneousFirstLinesKeepTheHeaderFirst()
    {
        constexpr int kTrials = 200;
        constexpr int kWriters = 4;
        int misplaced = 0;
        QByteArray firstBad;
        for (int trial = 0; trial < kTrials; ++trial) {
            const QString dir = m_dir.filePath(QString("trial%1").arg(trial));
            QVERIFY(QDir().mkpath(dir));
            // The pipe serves as a starting gate. A read on it ends only when all copies of the
            // write end are closed, so each child closes its own copy and the parent closes the
            // last one after forking all writers.
            int gate[2];
            QVERIFY(::pipe(gate) == 0);
            std::vector<pid_t> writers;
            for (int w = 0; w < kWriters; ++w) {
                const pid_t pid = ::fork();
                QVERIFY(pid >= 0);
                if (pid == 0) {
                    ::close(gate[1]);
                    char c;
                    while (::read(gate[0], &c, 1) < 0 && errno == EINTR) {
                    } // all start together when the gate closes
                    // Both outcomes leave through _exit. A child that returned from here would go
                    // on running the remaining tests and, at the end, remove the directory its
                    // parent still uses.
                    try {
                        PositionLogFile(dir.toStdString()).appendLine("writer " + std::to_string(w));
                        ::_exit(0);
                    } catch (...) {
                        ::_exit(1);
                    }
                }
                writers.push_back(pid);
            }
            ::close(gate[0]);
            ::close(gate[1]);
            // All writers are reaped before the log is read, so a missing line is lost and not
            // merely late.
            for (pid_t pid : writers) {
                int status = 0;
                QCOMPARE(::waitpid(pid, &status, 0), pid);
                QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            }
            const QByteArray log = readAll(dir + "/PosnLog.txt");
            const QList<QByteArray> lines = log.split('\n');
            // Splitting after one header and four lines gives five texts and an empty piece behind
            // the last newline, hence kWriters + 2. The order of the writers is left open.
            const bool good = log.startsWith(kHeader) && log.count(kHeader.trimmed()) == 1 &&
                              lines.size() == kWriters + 2 && lines.last().isEmpty();
            // The increment runs only for a bad trial, and its old value is 0 only for the first,
            // whose log is kept for the message.
            if (!good && misplaced++ == 0)
                firstBad = log;
            QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                     QStringList{"PosnLog.txt"});
        }
        QVERIFY2(misplaced == 0, qPrintable(QString("%1 of %2 trials, first:\n").arg(misplaced).arg(kTrials) +
                                            QString::fromLatin1(firstBad)));
    }

    void unwritableDirectoryMessage()
    {
        Core core({}, m_dir.filePath("no-such-dir").toStdString());
        core.feed(gga(8));
        QCOMPARE(failureOf(core.feed(kGll)), QString("Cannot write \"PosnLog.txt\": No such file or directory"));
    }

    // The log is comma-separated: a comma locale must not split its numbers.
    void commaLocaleLogsWithPoint()
    {
        Core core({}, m_dir.path().toStdString(), ',');
        core.feed(gga(8));
        core.feed(kGll);
        // The display follows the separator while the log line below keeps its points, in the same
        // run.
        QCOMPARE(core.field(Field::Decimal), QString("Dec: -27,47011\u00B0 ^ 153,02133\u00B0"));
        QCOMPARE(readAll(logPath()), kHeader + line("QG62MM27", 8));
    }

    void forgetButtonLogsTheCurrentLocatorAgain()
    {
        Core core({}, m_dir.path().toStdString());
        RecordingGridSetting setting;
        core.feed(gga(8));
        core.feed(kGll);
        // Forgetting clears the stored setting as well as the state, so the first GLL afterwards
        // logs and the second finds the locator known again.
        forgetLastGrid(core.state, setting);
        QCOMPARE(setting.writes, QStringList{""});
        core.feed(kGll);
        core.feed(kGll);
        QCOMPARE(readAll(logPath()), kHeader + line("QG62MM27", 8) + line("QG62MM27", 8));
    }

    void storedGridLongerThanEightIsCut()
    {
        Core core({}, m_dir.path().toStdString());
        // The comparison uses eight characters: QG62MM27NE counts as QG62MM27, so nothing is
        // logged and the shorter form replaces the stored one.
        core.state.LastGrid = "QG62MM27NE";
        core.feed(gga(8));
        core.feed(kGll);
        QVERIFY(!QFile::exists(logPath()));
        QCOMPARE(QString::fromStdString(core.state.LastGrid), QString("QG62MM27"));
    }

    void timestampFormat()
    {
        std::string out;
        // Year, month, day, hour and minute take two digits each; the 59 seconds are dropped, not
        // rounded up to 0706.
        appendLogTimestamp(out, LocalDateTime{2009, 12, 3, 7, 5, 59});
        QCOMPARE(QString::fromStdString(out), QString("091203 0705"));
    }
};

QTEST_APPLESS_MAIN(TestPositionLog)
#include "tst_position_log.moc"
