// Which reads start a burst, and when the clock check has to fall back to the sentence's time.
#include "core/burst_timing.h"

#include <QTest>

#include <vector>

using namespace tolvanic;

namespace {

// Reads every `step` ms from `from` to `to` inclusive, none of them the first of an opening.
std::vector<PortRead> steady(std::int64_t from, std::int64_t to, std::int64_t step, std::int32_t baud = 4800)
{
    std::vector<PortRead> reads;
    for (std::int64_t t = from; t <= to; t += step)
        reads.push_back({t, baud, false});
    return reads;
}

// The left side is taken by value, so it can grow and be returned while kOpened and the other
// operands stay as they are. As + binds tighter than <<, a row's reads are joined before they
// enter the table.
std::vector<PortRead> operator+(std::vector<PortRead> a, const std::vector<PortRead> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const PortRead kOpened{0, 4800, true};

} // namespace

Q_DECLARE_METATYPE(std::vector<tolvanic::PortRead>)

class TestBurstTiming : public QObject {
    Q_OBJECT
private slots:
    void burstStart_data()
    {
        QTest::addColumn<std::vector<PortRead>>("reads");
        QTest::addColumn<qlonglong>("now");
        QTest::addColumn<qlonglong>("start"); // -1: the sentence's own time
        // The last read comes at `at` + 850, and the pause before the next burst counts from
        // there: burst(1000) ends at 1850, 150 ms before burst(2000).
        const auto burst = [](std::int64_t at, std::int32_t baud = 4800) { return steady(at, at + 850, 10, baud); };
        QTest::newRow("nothing read, as in a replay") << std::vector<PortRead>{} << 1000LL << -1LL;
        QTest::newRow("first burst of an opening: no pause seen") << std::vector{kOpened} + burst(10) << 900LL << -1LL;
        QTest::newRow("burst after a pause") << std::vector{kOpened} + burst(1000) << 1900LL << 1000LL;
        QTest::newRow("second burst after the first") << std::vector{kOpened} + burst(1000) + burst(2000) << 2850LL << 2000LL;
        // burst(10) ends at 860, so a read at 960 comes 100 ms later and starts a burst; 959 in
        // the next row leaves only 99 ms.
        QTest::newRow("a pause of exactly 100 ms") << std::vector{kOpened} + burst(10) + burst(960) << 1800LL << 960LL;
        QTest::newRow("99 ms are no pause") << std::vector{kOpened} + burst(10) + burst(959) << 1800LL << -1LL;
        QTest::newRow("no pause ever") << std::vector{kOpened} + steady(10, 5000, 20) << 5000LL << -1LL;
        // The age of a start decides, not that of the last read: 2000 - 500 = 1500 ms is still
        // accepted, 2020 - 500 = 1520 ms in the next row is not.
        QTest::newRow("pauses stopped 1.5 s ago") << std::vector{kOpened} + steady(500, 2000, 20) << 2000LL << 500LL;
        QTest::newRow("pauses stopped longer ago") << std::vector{kOpened} + steady(500, 2020, 20) << 2020LL << -1LL;
        QTest::newRow("a start after now") << std::vector{kOpened} + burst(1000) << 900LL << -1LL;
        QTest::newRow("9600 baud") << std::vector{PortRead{0, 9600, true}} + burst(1000, 9600) << 1900LL << -1LL;
        // The 9600 baud reads end at 1850, so the pause before 2000 is 150 ms and the start counts
        // again, since it was read at 4800.
        QTest::newRow("4800 baud again") << std::vector{kOpened} + burst(1000, 9600) + burst(2000) << 2900LL << 2000LL;
        // A port reopened in the middle of a burst: its first read is no burst's start.
        QTest::newRow("reopened after a pause") << std::vector{kOpened} + burst(1000) + std::vector{PortRead{3000, 4800, true}}
                                                       + steady(3010, 3500, 10)
                                                << 3500LL << -1LL;
        // The reopening rules out only its own read at 500; the 500 ms of silence after it make
        // 1000 a start.
        QTest::newRow("reopened, then a pause") << std::vector{kOpened, PortRead{500, 4800, true}} + burst(1000)
                                                << 1900LL << 1000LL;
    }
    void burstStart()
    {
        QFETCH(std::vector<PortRead>, reads);
        QFETCH(qlonglong, now);
        QFETCH(qlonglong, start);
        BurstTiming timing;
        for (const PortRead &r : reads)
            timing.bytesRead(r);
        const std::optional<std::int64_t> found = timing.burstStart(now);
        // An empty result becomes -1, which no real start can be mistaken for, as the reads' times
        // begin at 0.
        QCOMPARE(found ? qlonglong(*found) : -1LL, start);
    }
};

QTEST_APPLESS_MAIN(TestBurstTiming)
#include "tst_burst_timing.moc"
