// The grid the station programs get: its form, and the ten seconds a new one must hold, in the
// fixes' own time, fed step by step and from a recorded drive across grid lines.
#include "core/gps_state.h"
#include "pipeline/handle_sentence.h"
#include "station/grid_hysteresis.h"

#include <QFile>
#include <QTest>

using namespace tolvanic;

namespace {

// "JN47GI@101500": a locator and a fix time; "@101500": no fix at that time; "JN47GI@": no time.
StationFix fixOf(const QString &step)
{
    // The locator is the text before the at sign and the time is what follows it. "JO22OG@" leaves
    // an empty second part, which fixTimeOfDayMs turns into no time, and "@101500" leaves an empty
    // locator, which stands for a lost fix.
    const QStringList parts = step.split('@');
    return StationFix{parts[0].toStdString(), fixTimeOfDayMs(parts.value(1).toStdString())};
}

} // namespace

// The tables for the grid's form and the fix times come first because the hysteresis rows rest on
// both: their steps take their times from fixTimeOfDayMs, and the grids they expect are in
// stationGrid's form.
class TestGridHysteresis : public QObject {
    Q_OBJECT
private slots:
    // Only lengths 4 and 6 give a grid, with the field in capitals and the subsquare in small
    // letters. Input that does not fit gives an empty string, so empty means no grid.
    void stationGrids_data()
    {
        QTest::addColumn<QString>("locator");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("grid");
        QTest::newRow("six of eight") << "JO22OG47" << 6 << "JO22og";
        QTest::newRow("four of ten") << "JO22OG47AB" << 4 << "JO22";
        QTest::newRow("six of six") << "JO22OG" << 6 << "JO22og";
        QTest::newRow("any case in") << "jo22Og" << 6 << "JO22og";
        // R and X are the last letters allowed; the rows with JS and OY go one letter past each.
        QTest::newRow("the last field and subsquare") << "RR99XX" << 6 << "RR99xx";
        QTest::newRow("too short for six") << "JO22" << 6 << "";
        QTest::newRow("empty") << "" << 4 << "";
        QTest::newRow("field beyond R") << "JS22OG" << 6 << "";
        QTest::newRow("subsquare beyond X") << "JO22OY" << 6 << "";
        QTest::newRow("digits where letters go") << "1O22OG" << 6 << "";
        QTest::newRow("letters where digits go") << "JOA2OG" << 4 << "";
        // Four characters are enough for length 4, so the check of letters and digits has to
        // refuse this one, not the length.
        QTest::newRow("no value yet") << "...." << 4 << "";
        // Here and in the next row the locator is long enough; it is the requested length that is
        // refused.
        QTest::newRow("length 5") << "JO22OG" << 5 << "";
        QTest::newRow("length 8") << "JO22OG47" << 8 << "";
    }
    void stationGrids()
    {
        QFETCH(QString, locator);
        QFETCH(int, length);
        QFETCH(QString, grid);
        QCOMPARE(QString::fromStdString(stationGrid(locator.toStdString(), length)), grid);
    }

    void fixTimes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qlonglong>("ms"); // -1: none
        // 10 h and 15 min are 36900 s, so 36900000 ms.
        QTest::newRow("whole seconds") << "101500" << 36900000LL;
        // The fraction counts by its decimal place: .25 adds 250 ms, not 25.
        QTest::newRow("hundredths") << "101500.25" << 36900250LL;
        QTest::newRow("thousandths") << "235959.999" << 86399999LL;
        // Second 60 is accepted and lands on 86400000, one past the last millisecond of an
        // ordinary day, so a fix time can equal the length of the day.
        QTest::newRow("leap second") << "235960" << 86400000LL;
        QTest::newRow("empty") << "" << -1LL;
        QTest::newRow("short") << "10150" << -1LL;
        QTest::newRow("hour 24") << "240000" << -1LL;
        QTest::newRow("minute 60") << "106000" << -1LL;
        QTest::newRow("bare point") << "101500." << -1LL;
        QTest::newRow("comma") << "101500,00" << -1LL;
        QTest::newRow("letter") << "10150a" << -1LL;
        // Six characters long, so a check of the length alone would let it through.
        QTest::newRow("sign") << "-10150" << -1LL;
    }
    void fixTimes()
    {
        QFETCH(QString, text);
        QFETCH(qlonglong, ms);
        const auto t = fixTimeOfDayMs(text.toStdString());
        // No time becomes -1, which cannot be mistaken for midnight, whose value is 0.
        QCOMPARE(t ? static_cast<qlonglong>(*t) : -1LL, ms);
    }

    // Each step is one line; `sent` is the grid to send after each one.
    void holdsTenSeconds_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("sent");
        // The tenth second itself counts: 120010 is 10000 ms after the first fix and sends, 120009
        // is 9000 ms and does not.
        QTest::newRow("the first grid waits too")
            << 6 << QStringList{"JO22OG@120000", "JO22OG@120009", "JO22OG@120010", "JO22OG@120011"}
            << QStringList{"", "", "JO22og", "JO22og"};
        // Four fixes in 9900 ms send nothing; elapsed time decides, not the number of fixes.
        QTest::newRow("nine seconds are not enough, at any rate of fixes")
            << 6 << QStringList{"JO22OG@120000", "JO22OG@120000.5", "JO22OG@120004", "JO22OG@120009.9"}
            << QStringList{"", "", "", ""};
        // Each return to JO22OG ends the run of JO22OH. Counted from 120011, the last step would
        // be 23 s in, but the run that matters began at 120025 and is only 9 s old.
        QTest::newRow("flipping along a grid line changes nothing")
            << 6
            << QStringList{"JO22OG@120000", "JO22OG@120010", "JO22OH@120011", "JO22OG@120015", "JO22OH@120016",
                           "JO22OG@120020", "JO22OH@120025", "JO22OH@120034"}
            << QStringList{"", "JO22og", "JO22og", "JO22og", "JO22og", "JO22og", "JO22og", "JO22og"};
        QTest::newRow("then holding on one side moves")
            << 6 << QStringList{"JO22OG@120000", "JO22OG@120010", "JO22OH@120011", "JO22OH@120020", "JO22OH@120021"}
            << QStringList{"", "JO22og", "JO22og", "JO22og", "JO22oh"};
        // The run starts over at 120006, so 120015 is 9 s and 120016 is 10 s. Had the loss been
        // ignored, the grid would already have gone out at 120015.
        QTest::newRow("a lost fix breaks the run")
            << 6 << QStringList{"JO22OG@120000", "@120005", "JO22OG@120006", "JO22OG@120015", "JO22OG@120016"}
            << QStringList{"", "", "", "", "JO22og"};
        QTest::newRow("a lost fix keeps what was sent")
            << 6 << QStringList{"JO22OG@120000", "JO22OG@120010", "@120011", "@120030"}
            << QStringList{"", "JO22og", "JO22og", "JO22og"};
        // A line without a time neither breaks the run nor lengthens it: the start stays at 120000
        // and 120010 completes it.
        QTest::newRow("lines without a time count no time")
            << 6 << QStringList{"JO22OG@120000", "JO22OG@", "JO22OG@", "JO22OG@120009", "JO22OG@120010"}
            << QStringList{"", "", "", "", "JO22og"};
        // From 235955 to 000005 is 10 s once the day's 86400 s are added to the negative
        // difference.
        QTest::newRow("across midnight") << 6 << QStringList{"JO22OG@235955", "JO22OG@000004", "JO22OG@000005"}
                                         << QStringList{"", "", "JO22og"};
        // A step back of 9 s must not be read as a pass over midnight, which would make it 86391 s
        // and send at once. The run restarts at 120000 instead.
        QTest::newRow("a clock that goes back starts again")
            << 6 << QStringList{"JO22OG@120009", "JO22OG@120000", "JO22OG@120009", "JO22OG@120010"}
            << QStringList{"", "", "", "JO22og"};
        QTest::newRow("four characters ignore the subsquare")
            << 4 << QStringList{"JO22OG@120000", "JO22OH@120005", "JO22AA99@120010", "JO23AA@120011"}
            << QStringList{"", "", "JO22", "JO22"};
        // Extra characters come and go with the receiver's precision; only the first six decide
        // whether the run goes on.
        QTest::newRow("longer locators as they come")
            << 6 << QStringList{"JO22OG@120000", "JO22OG12@120005", "JO22OG1234@120010"}
            << QStringList{"", "", "JO22og"};
    }
    void holdsTenSeconds()
    {
        QFETCH(int, length);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, sent);
        GridHysteresis h(length);
        // A null QString equals an empty one, so a first step that sends nothing counts as
        // unchanged.
        QString previous;
        // A row needs as many entries in sent as in steps, since both are read with the same
        // index.
        for (qsizetype i = 0; i < steps.size(); ++i) {
            const bool changed = h.feed(fixOf(steps[i]));
            const QString grid = QString::fromStdString(h.grid());
            QVERIFY2(grid == sent[i], qPrintable(QString("step %1 (%2): %3").arg(i).arg(steps[i], grid)));
            // The return value of feed must be true exactly on the step where grid() takes a new
            // value, because callers send on it.
            QCOMPARE(changed, grid != previous);
            previous = grid;
        }
    }

    // The station programs get the locator that the line's way found, not a text cut out of
    // the field: a caption other than ours gives nothing of its own, and the field put back to
    // no value (another port was chosen) gives no locator.
    void stationFixIsTheLocatorFound()
    {
        QFile file(QStringLiteral(TOLVANIC_SOURCE_DIR "/data/sample-drive.nmea"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        FixedClock clock;
        GpsState state(CoreOptions{}, clock);
        // The first lines show "GRID: " alone, until the receiver counts its satellites.
        while (!file.atEnd() && state.display.get(Field::Locator).size() <= 6) {
            const QByteArray line = file.readLine().trimmed();
            handleSentence(state, std::string_view(line.constData(), static_cast<std::size_t>(line.size())));
        }
        QCOMPARE(QString::fromStdString(state.display.get(Field::Locator)), QStringLiteral("GRID: JN47GI"));
        QCOMPARE(QString::fromStdString(stationFixOf(state).locator), QStringLiteral("JN47GI"));
        // This caption is one character shorter than "GRID: ". Cutting six characters off the
        // field would leave N47GI.
        state.display.set(Field::Locator, "Grid JN47GI");
        QCOMPARE(QString::fromStdString(stationFixOf(state).locator), QStringLiteral("JN47GI"));
        state.display.set(Field::Locator, kNoValue);
        QCOMPARE(QString::fromStdString(stationFixOf(state).locator), QString());
    }

    // The project's sample drive: JN47gi for two minutes, JN47gj for three, then nine seconds
    // in JN47hj before the recording ends. The last one never holds long enough.
    void recordedDriveAcrossGridLines()
    {
        QFile file(QStringLiteral(TOLVANIC_SOURCE_DIR "/data/sample-drive.nmea"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        FixedClock clock;
        GpsState state(CoreOptions{}, clock);
        GridHysteresis h(6);
        QStringList sent, shown;
        while (!file.atEnd()) {
            const QByteArray line = file.readLine().trimmed();
            handleSentence(state, std::string_view(line.constData(), static_cast<std::size_t>(line.size())));
            const StationFix fix = stationFixOf(state);
            // Six characters, so that a finer locator within the same subsquare is not listed as a
            // new one.
            const QString square = QString::fromStdString(fix.locator).left(6);
            // Lines without a locator are passed over, so a gap in the fixes does not list the
            // same square twice.
            if (!square.isEmpty() && (shown.isEmpty() || shown.last() != square))
                shown << square;
            // Lines without a locator are fed as well, since a lost fix has to break the run.
            if (h.feed(fix))
                sent << QString::fromStdString(h.grid());
        }
        // Shows that the drive really enters the third square; otherwise two grids sent would
        // prove nothing about the hold.
        QCOMPARE(shown, (QStringList{"JN47GI", "JN47GJ", "JN47HJ"}));
        QCOMPARE(sent, (QStringList{"JN47gi", "JN47gj"}));
    }
};

QTEST_GUILESS_MAIN(TestGridHysteresis)
#include "tst_grid_hysteresis.moc"
