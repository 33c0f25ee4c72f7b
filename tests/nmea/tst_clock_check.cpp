/*
 * Checks the text that gives the PC clock's error against GPS time, and when and from which
 * instant it is measured. ClockErrorText is first called directly with a time and a PC time in
 * milliseconds; then whole GLL sentences go through a Core whose UTC and monotonic clocks are set
 * by hand. Those clocks, and the record of serial reads, must be set before feed(), because the
 * check happens while the sentence is handled.
 */
#include "core_fixture.h"
#include "nmea/clock_check.h"

#include <QTest>

using namespace tolvanic;
using tolvanic::test::Core;

namespace {
constexpr long long kDay = 86'400'000;
// 2024-01-15 00:00:00 UTC
constexpr long long kMidnight = 1705276800000LL;
// Hours are not limited to 23: at(24, 0, 0, 500) is half a second into the next day, which the
// midnight row uses.
long long at(int h, int m, int s, int ms = 0) { return kMidnight + ((h * 60LL + m) * 60 + s) * 1000 + ms; }
} // namespace

class TestClockCheck : public QObject {
    Q_OBJECT
private slots:
    void text_data()
    {
        QTest::addColumn<QString>("gps");
        QTest::addColumn<qlonglong>("pcUtc");
        QTest::addColumn<QString>("text"); // empty: no valid time
        QTest::newRow("2.25 s ahead") << "12:00:00" << at(12, 0, 2, 250) << "00:02.250";
        // A clock that is behind has no minus sign; the error is shown as what is left of the
        // hour, 60:00 - 00:02.250 = 59:57.750.
        QTest::newRow("2.25 s behind") << "12:00:00" << at(11, 59, 57, 750) << "59:57.750";
        // Milliseconds are written without leading zeros, so .50 means 50 ms and .5 in the next
        // row means 5 ms.
        QTest::newRow("0.05 s ahead") << "12:00:00" << at(12, 0, 0, 50) << "00:00.50";
        QTest::newRow("0.005 s ahead") << "12:00:00" << at(12, 0, 0, 5) << "00:00.5";
        // Whole hours drop out of the minutes and seconds text, so 1:00:03 reads as 00:03.
        QTest::newRow("1 h 3 s ahead") << "12:00:00" << at(13, 0, 3) << "00:03.0";
        QTest::newRow("1 min 2.5 s behind") << "12:00:00" << at(11, 58, 57, 500) << "58:57.500";
        QTest::newRow("across midnight") << "23:59:50" << at(24, 0, 0, 500) << "00:10.500";
        QTest::newRow("hours above 23") << "24:00:00" << at(0, 0, 0) << "";
        QTest::newRow("minutes above 59") << "12:60:00" << at(0, 0, 0) << "";
        QTest::newRow("not a digit") << "12:0x:00" << at(0, 0, 0) << "";
        QTest::newRow("too short") << "12:00:" << at(0, 0, 0) << "";
        QTest::newRow("empty") << "::" << at(0, 0, 0) << "";
    }
    void text()
    {
        QFETCH(QString, gps);
        QFETCH(qlonglong, pcUtc);
        QFETCH(QString, text);
        const auto r = ClockErrorText(gps.toStdString(), pcUtc, ':');
        // A missing result becomes an empty string, which no valid time produces, so one column
        // serves both outcomes.
        QCOMPARE(r ? QString::fromStdString(*r) : QString(), text);
    }

    // The check runs at GPS seconds ending in 0 only, and a damaged time touches nothing.
    void runsFromGll_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("label8");
        QTest::newRow("seconds end in 0") << "$GPGLL,,,,,123450.00,A,A*00" << "PC clock error (M:S): 00:02.250";
        QTest::newRow("seconds end in 5") << "$GPGLL,,,,,123455,A,A*00" << "....";
        // This text also ends in 0, but with five digits it is no full time and the field keeps
        // its initial dots.
        QTest::newRow("time too short") << "$GPGLL,,,,,12340,A,A*00" << "....";
        QTest::newRow("damaged time") << "$GPGLL,,,,,9x3450,A,A*00" << "....";
    }
    void runsFromGll()
    {
        QFETCH(QString, line);
        QFETCH(QString, label8);
        Core core;
        // The sentence carries a time of day and no date, so a PC date 30 days later must still
        // give 2.250 s.
        core.clock.utc = at(12, 34, 52, 250) + 30 * kDay;
        core.feed(line.toStdString());
        QCOMPARE(core.field(Field::ClockError), label8);
    }

    // A GLL handled a second after its burst began: measured from the burst's first byte where
    // the reads show one, else from now. The monotonic stamp turns into UTC at the check.
    void measuredFromTheBurstStart_data()
    {
        QTest::addColumn<int>("baud");
        QTest::addColumn<bool>("pauseBefore");
        QTest::addColumn<QString>("label8");
        QTest::newRow("4800 baud, pause before the burst") << 4800 << true << "PC clock error (M:S): 00:00.20";
        QTest::newRow("4800 baud, no pause seen") << 4800 << false << "PC clock error (M:S): 00:01.20";
        // At this speed the pause is present too, yet the time is taken from now: 12:34:51.020 -
        // 12:34:50 = 1.020 s.
        QTest::newRow("9600 baud") << 9600 << true << "PC clock error (M:S): 00:01.20";
    }
    void measuredFromTheBurstStart()
    {
        QFETCH(int, baud);
        QFETCH(bool, pauseBefore);
        QFETCH(QString, label8);
        Core core;
        core.state.burst.bytesRead({5'000, baud, true});
        // Starting at 7000 leaves two silent seconds after the read at 5000, which marks 7000 as
        // the burst's start. Starting at 5050 gives a read every 50 ms and so no pause to find.
        for (std::int64_t t = pauseBefore ? 7'000 : 5'050; t < 8'000; t += 50)
            core.state.burst.bytesRead({t, baud, false});
        // One second after the burst's start at 7000. Taking that second off the UTC below gives
        // 12:34:50.020, hence the 00:00.20 of the first row.
        core.clock.steady = 8'000;
        // The PC clock runs 20 ms ahead; the burst began 1 s before the GLL is handled.
        core.clock.utc = at(12, 34, 51, 20);
        core.feed("$GPGLL,,,,,123450,A,A*00");
        QCOMPARE(core.field(Field::ClockError), label8);
    }
};

QTEST_APPLESS_MAIN(TestClockCheck)
#include "tst_clock_check.moc"
