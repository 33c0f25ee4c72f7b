#include "core_fixture.h"
#include "core/errors.h"
#include "position/position_log.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tolvanic;
using tolvanic::test::Core;
using tolvanic::test::failureOf;
using tolvanic::test::sentence;

namespace {

const QByteArray kHeader = "Date   Time  : Grid,     Lat,            Long,    Sats\r\n";

std::string gga(int sats)
{
    char s[8];
    std::snprintf(s, sizeof s, "%02d", sats);
    return sentence(std::string("GPGGA,123519,2728.2071,S,15301.2813,E,1,") + s + ",0.9,545.4,M,46.9,M,,");
}
const std::string kGll = sentence("GPGLL,2728.2071,S,15301.2813,E,123455,A,A");
const std::string kGllNextSquare = sentence("GPGLL,2728.2071,S,15301.3313,E,123456,A,A"); // 1.25" east

QByteArray line(const char *grid, int sats)
{
    return QByteArray("240115 0930: ") + grid + ",-27.47011,153.02133,No. sats: " +
           QByteArray::number(sats).rightJustified(2, '0') + " \r\n";
}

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
        core.feed(kGllNextSquare); // only the tenth pair changes
        QVERIFY(core.field(Field::Locator) != QString("GRID: QG62MM27NE"));
        QCOMPARE(readAll(logPath()), kHeader + line("QG62MM27", 9));
    }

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
        core.feed(sentence("GPRMC,225446,A,2728.2071,S,15301.2813,E,000.5,054.7,191194,020.3,E,A"));
        QVERIFY(!QFile::exists(logPath()));
    }

    // A full disk loses no line: the locator is tried again on the next update, and the same
    // failure is reported once, not on every sentence.
    void failedWriteIsRetriedAndReportedOnce()
    {
        if (!QFile::exists("/dev/full"))
            QSKIP("/dev/full is not available here");
        QVERIFY(QFile::link("/dev/full", logPath()));
        Core core({}, m_dir.path().toStdString());
        core.feed(gga(8));
        QVERIFY(core.feed(kGll).has_value());
        QVERIFY(core.state.LastGrid.empty());
        QVERIFY(!core.feed(kGll).has_value()); // the same failure again: not reported a second time
        QVERIFY(core.state.LastGrid.empty());

        QVERIFY(QFile::remove(logPath()));
        core.feed(kGll);
        QCOMPARE(QString::fromStdString(core.state.LastGrid), QString("QG62MM27"));
        QCOMPARE(readAll(logPath()), kHeader + line("QG62MM27", 8));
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
        QCOMPARE(core.field(Field::Decimal), QString("Dec: -27,47011\u00B0 ^ 153,02133\u00B0"));
        QCOMPARE(readAll(logPath()), kHeader + line("QG62MM27", 8));
    }

    void forgetButtonLogsTheCurrentLocatorAgain()
    {
        Core core({}, m_dir.path().toStdString());
        RecordingGridSetting setting;
        core.feed(gga(8));
        core.feed(kGll);
        forgetLastGrid(core.state, setting);
        QCOMPARE(setting.writes, QStringList{""});
        core.feed(kGll);
        core.feed(kGll);
        QCOMPARE(readAll(logPath()), kHeader + line("QG62MM27", 8) + line("QG62MM27", 8));
    }

    void storedGridLongerThanEightIsCut()
    {
        Core core({}, m_dir.path().toStdString());
        core.state.LastGrid = "QG62MM27NE";
        core.feed(gga(8));
        core.feed(kGll);
        QVERIFY(!QFile::exists(logPath()));
        QCOMPARE(QString::fromStdString(core.state.LastGrid), QString("QG62MM27"));
    }

    void timestampFormat()
    {
        std::string out;
        appendLogTimestamp(out, LocalDateTime{2009, 12, 3, 7, 5, 59});
        QCOMPARE(QString::fromStdString(out), QString("091203 0705"));
    }
};

QTEST_APPLESS_MAIN(TestPositionLog)
#include "tst_position_log.moc"
