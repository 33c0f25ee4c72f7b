/*
 * Turns positions and satellite counts into grid locators and compares them with known texts. The
 * table-driven tests call gridLocator and satelliteCount directly; the others feed sentences to a
 * Core and read its Locator field. There the locator needs two things that arrive separately: a
 * count, brought by a GGA, and a position, brought by a GLL. Each test builds its own Core, so the
 * tests can run in any order.
 */
#include "core_fixture.h"
#include "core/errors.h"
#include "position/locator.h"

#include <QTest>
#include <cmath>
#include <limits>

using namespace tolvanic;
using tolvanic::test::Core;
using tolvanic::test::failureOf;
using tolvanic::test::sentence;

namespace {
// Minutes and seconds are added before the sign is applied: 27 + 28/60 + 12.4/3600 gives
// 27.470111, then minus for south.
const double kBrisbaneLat = -(27 + 28 / 60.0 + 12.4 / 3600);
const double kBrisbaneLong = 153 + 1 / 60.0 + 16.8 / 3600;
const double kNaN = std::numeric_limits<double>::quiet_NaN();
} // namespace

class TestLocator : public QObject {
    Q_OBJECT
private slots:
    void gridLocator_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("lon");
        QTest::addColumn<bool>("extended");
        QTest::addColumn<QString>("locator");
        // The count decides the length: 3 satellites give six characters although the position is
        // the same as in the rows below.
        QTest::newRow("3 satellites") << 3 << kBrisbaneLat << kBrisbaneLong << false << "QG62MM";
        // At 6 satellites the extended flag adds nothing; the locator stays at eight characters.
        QTest::newRow("6 satellites") << 6 << kBrisbaneLat << kBrisbaneLong << true << "QG62MM27";
        QTest::newRow("8 satellites") << 8 << kBrisbaneLat << kBrisbaneLong << false << "QG62MM27";
        // Longitude traced: 153.021333 + 180 = 333.021333; 16 fields of 20 degrees give Q, 6
        // squares of 2 degrees give 6, then 1.021333 * 12 = 12.256 gives M, 0.256 * 10 = 2.56
        // gives 2 and 0.56 * 24 = 13.44 gives N.
        QTest::newRow("8 satellites /XG") << 8 << kBrisbaneLat << kBrisbaneLong << true << "QG62MM27NE";
        QTest::newRow("20 satellites /XG") << 20 << kBrisbaneLat << kBrisbaneLong << true << "QG62MM27NE";
        QTest::newRow("0 satellites") << 0 << kBrisbaneLat << kBrisbaneLong << true << "";
        QTest::newRow("21 satellites") << 21 << kBrisbaneLat << kBrisbaneLong << true << "";
        QTest::newRow("negative count") << -5 << kBrisbaneLat << kBrisbaneLong << true << "";
        QTest::newRow("Vancouver") << 8 << (49 + 16 / 60.0 + 27.0 / 3600) << -(123 + 11 / 60.0 + 7.2 / 3600) << true
                                   << "CN89JG75ST";
        // The upper limits are accepted, not clamped: (180 + 180) / 20 = 18 gives S, one letter
        // past the R that ends the normal range.
        QTest::newRow("north-east corner") << 8 << 90.0 << 180.0 << true << "SS00AA00AA";
        QTest::newRow("south-west corner") << 8 << -90.0 << -180.0 << true << "AA00AA00AA";
        // The smallest square is 1/2880 degree wide and 1/5760 degree high, so 0.00001 degree
        // stays in the one touching the origin.
        QTest::newRow("equator, prime meridian, N E") << 8 << 0.00001 << 0.00001 << true << "JJ00AA00AA";
        QTest::newRow("equator, prime meridian, S W") << 8 << -0.00001 << -0.00001 << true << "II99XX99XX";
        QTest::newRow("latitude beyond 90") << 8 << 90.5 << 0.0 << true << "";
        QTest::newRow("longitude beyond 180") << 8 << 0.0 << -180.01 << true << "";
        QTest::newRow("huge") << 8 << 1e300 << 1e300 << true << "";
        // Comparisons with NaN are false, so a range check that only looks for values beyond the
        // limits would let it through.
        QTest::newRow("not a number") << 8 << kNaN << 0.0 << true << "";
    }
    void gridLocator()
    {
        QFETCH(int, count);
        QFETCH(double, lat);
        QFETCH(double, lon);
        QFETCH(bool, extended);
        QFETCH(QString, locator);
        QCOMPARE(QString::fromStdString(tolvanic::gridLocator(count, lat, lon, extended)), locator);
    }

    void satelliteCount_data()
    {
        QTest::addColumn<QString>("label12");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("failure");
        QTest::newRow("no value") << "...." << 0 << "";
        QTest::newRow("leading zero") << "No. sats: 08 " << 8 << "";
        QTest::newRow("empty field") << "No. sats:  " << 0 << "";
        QTest::newRow("no colon") << " 5 " << 5 << "";
        // The text after the first colon is parsed whole, so a second colon makes it invalid; the
        // count is still set to 0.
        QTest::newRow("after the first colon") << "a:7:" << 0 << "'7:' is not a valid integer value";
    }
    void satelliteCount()
    {
        QFETCH(QString, label12);
        QFETCH(int, count);
        QFETCH(QString, failure);
        // Starts at a value that no row expects, so a path that leaves the count unset shows up.
        int read = -1;
        QCOMPARE(failureOf(tolvanic::satelliteCount(label12.toStdString(), read)), failure);
        QCOMPARE(read, count);
    }

    // A damaged satellite field stops that sentence before the grid field and the log.
    void damagedSatelliteCount()
    {
        Core core;
        core.feed(sentence("GPGLL,2728.2071,S,15301.2813,E,123455,A,A"));
        QCOMPARE(failureOf(core.feed(sentence("GPGGA,123519,2728.2071,S,15301.2813,E,1,0x8,0.9,545.4,M,46.9,M,,"))),
                 QString("'0x8' is not a valid integer value"));
        QCOMPARE(core.field(Field::Locator), QString("GRID: "));
    }

    // A change of port blanks the grid field; the next sentence of the same position shows it
    // again, and a new satellite count is taken even when the position stays.
    void gridFieldFollowsEverySentence()
    {
        Core core;
        core.feed(sentence("GPGGA,123519,2728.2071,S,15301.2813,E,1,08,0.9,545.4,M,46.9,M,,"));
        core.feed(sentence("GPGLL,2728.2071,S,15301.2813,E,123455,A,A"));
        core.state.display.set(Field::Locator, kNoValue);
        // A GSV brings no position or count, so the locator must come from what Core already
        // holds.
        core.feed("$GPGSV,3,1,12*00");
        QCOMPARE(core.field(Field::Locator), QString("GRID: QG62MM27"));
        core.feed(sentence("GPGGA,123520,2728.2071,S,15301.2813,E,1,03,0.9,545.4,M,46.9,M,,"));
        QCOMPARE(core.field(Field::Locator), QString("GRID: QG62MM"));
    }

    void lowerCaseOptionCounts()
    {
        Core core(" /xg" /* as typed */);
        QVERIFY(!core.state.options.extendedGrid()); // the option string is upper-cased by its builder
        Core built(BuildCmdOptions({"/xg"}));
        built.feed(sentence("GPGGA,123519,2728.2071,S,15301.2813,E,1,08,0.9,545.4,M,46.9,M,,"));
        built.feed(sentence("GPGLL,2728.2071,S,15301.2813,E,123455,A,A"));
        QCOMPARE(built.field(Field::Locator), QString("GRID: QG62MM27NE"));
    }
};

QTEST_APPLESS_MAIN(TestLocator)
#include "tst_locator.moc"
