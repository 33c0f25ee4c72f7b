/*
 * Checks the way from raw ddmm.mmmm coordinates to degrees, minutes and seconds, and from there to
 * decimal degrees. Table rows go as GLL sentences through a whole Core and are compared as display
 * texts, while the splitting, sign handling and decimal conversion are also called directly with
 * unusual input. The decimal value is computed from the text of the seconds, not from the raw
 * minutes, so how that text is written affects the result. Later cases cover which sentence opens
 * which field and how a damaged one is contained.
 */
#include "core_fixture.h"
#include "core/errors.h"
#include "position/coordinate_conversion.h"

#include <QTest>

#include <cmath>

using namespace tolvanic;
using tolvanic::test::Core;
using tolvanic::test::failureOf;
using tolvanic::test::sentence;

class TestCoordinateConversion : public QObject {
    Q_OBJECT
private:
    // Shared by both data functions, because checkCoordinate() fetches the columns by these names.
    // It has to run before the first newRow().
    static void addRows()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("hemi");
        QTest::addColumn<QString>("deg");
        QTest::addColumn<QString>("min");
        QTest::addColumn<QString>("sec"); // as shown, widened
        QTest::addColumn<QString>("decimal");
    }

    // The other coordinate is the fixed south-eastern one of the worked example.
    static void checkCoordinate(bool latitude)
    {
        QFETCH(QString, raw);
        QFETCH(QString, hemi);
        QFETCH(QString, deg);
        QFETCH(QString, min);
        QFETCH(QString, sec);
        QFETCH(QString, decimal);
        // For example "2728.2071,S", which fits into the GLL on either side of the fixed
        // coordinate.
        const QString given = raw + "," + hemi;
        const QString dms = deg + " " + min + "'" + sec + "\"";
        Core core;
        core.feed(sentence("GPGLL," + (latitude ? given + ",15301.2813,E" : "2728.2071,S," + given).toStdString() +
                           ",123455,A,A"));
        // The fixed coordinate is checked along with the tested one, so a change that mixes up the
        // two halves shows here.
        QCOMPARE(core.field(Field::Dms), latitude ? "DMS: " + dms + "  ^ 153 01'16.878\" "
                                                     : "DMS: -27 28'12.426\"  ^ " + dms + " ");
        QCOMPARE(core.field(Field::Decimal), latitude ? "Dec: " + decimal + "\u00B0 ^ 153.02133\u00B0"
                                                     : "Dec: -27.47011\u00B0 ^ " + decimal + "\u00B0");
    }

private slots:
    void latitude_data()
    {
        addRows();
        // 0.2071 * 60 = 12.426 seconds; 27 + 28/60 + 12.4/3600 = 27.47011, negative for S.
        QTest::newRow("south") << "2728.2071" << "S" << "-27" << "28" << "12.426" << "-27.47011";
        QTest::newRow("whole seconds") << "4916.4500" << "N" << "49" << "16" << "27" << "49.27417";
        // 0.0050 * 60 = 0.3 is shown as 0.3000, while whole seconds such as 27 get no decimals.
        // The degrees keep their zero in the DMS text but not in the decimal one.
        QTest::newRow("leading zero, widened") << "0512.0050" << "N" << "05" << "12" << "0.3000" << "5.20008";
        // A position of exactly zero gives 0.00001 degrees instead of 0; the next row shows that
        // the sign is still applied to it.
        QTest::newRow("equator north") << "0000.0000" << "N" << "00" << "00" << "0" << "0.00001";
        QTest::newRow("equator south") << "0000.0000" << "S" << "-00" << "00" << "0" << "-0.00001";
        QTest::newRow("pole") << "9000.0000" << "N" << "90" << "00" << "0" << "90.00000";
        QTest::newRow("two decimals padded") << "4916.45" << "N" << "49" << "16" << "27" << "49.27417";
        // The point alone is enough to split the coordinate, with zero seconds. Without it nothing
        // is split, as splitWithoutPoint() shows.
        QTest::newRow("point without decimals") << "4916." << "N" << "49" << "16" << "0" << "49.26667";
        // The fraction is cut, not rounded: .4501 * 60 = 27.006, while .4502 would give 27.012.
        QTest::newRow("longer fraction cut to four") << "4916.450199" << "N" << "49" << "16" << "27.006" << "49.27417";
        // Leading zeros beyond the usual width are carried through to the DMS text and leave the
        // decimal value alone.
        QTest::newRow("125 leading zeros") << QString(125, '0') + "4916.45" << "N" << QString(125, '0') + "49" << "16"
                                           << "27" << "49.27417";
        QTest::newRow("no hemisphere counts north") << "2728.2071" << "" << "27" << "28" << "12.426" << "27.47011";
    }
    void latitude() { checkCoordinate(true); }

    void longitude_data()
    {
        addRows();
        QTest::newRow("east") << "15301.2813" << "E" << "153" << "01" << "16.878" << "153.02133";
        // The sign has to travel apart from the number, since zero degrees cannot carry it: -(7/60
        // + 36/3600) = -0.12667.
        QTest::newRow("just west of Greenwich") << "00007.6000" << "W" << "-000" << "07" << "36" << "-0.12667";
        QTest::newRow("date line west") << "18000.0000" << "W" << "-180" << "00" << "0" << "-180.00000";
    }
    void longitude() { checkCoordinate(false); }

    void decimalValuesFromFourSecondCharacters()
    {
        const auto decimal = [](std::string_view d, std::string_view m, std::string_view s, bool negative) {
            double v = 0.0;
            // A true return means failure. It is turned into NaN, which equals none of the
            // expected values.
            if (dmsToDecimal(d, m, s, negative, '.', v))
                return std::nan("");
            return v;
        };
        // Only the first four characters of the seconds count, so 12.426 enters as 12.4, and
        // 16.878 below as 16.8 without rounding up.
        QCOMPARE(decimal("-27", "28", "12.426", true), -(27 + 28 / 60.0 + 12.4 / 3600));
        QCOMPARE(decimal("153", "01", "16.878", false), 153 + 1 / 60.0 + 16.8 / 3600);
        // Empty parts count as zero and give the same small value as the equator rows.
        QCOMPARE(decimal("", "", "", false), 0.00001);
        QCOMPARE(decimal("-27", "28", "0", true), -(27 + 28 / 60.0)); // magnitude, not -26.53
    }

    void cleanDegrees_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("negative");
        QTest::newRow("well formed south") << "-27" << "-27" << true;
        QTest::newRow("well formed") << "153" << "153" << false;
        QTest::newRow("leading zeros kept") << "-000" << "-000" << true;
        QTest::newRow("letter S") << "27S" << "-27" << true;
        QTest::newRow("plus and N") << "+N27" << "27" << false;
        QTest::newRow("junk becomes blanks") << "2#7" << "2 7" << false;
        // A minus or an S makes the value negative wherever it stands; the minus leaves a blank in
        // its old place.
        QTest::newRow("inner minus moves in front") << "1-2" << "-1 2" << true;
        QTest::newRow("nothing left") << "N" << "" << false;
    }
    void cleanDegrees()
    {
        QFETCH(QString, in);
        QFETCH(QString, text);
        QFETCH(bool, negative);
        // The last two arguments are the letters for the negative and the positive hemisphere.
        const CleanedDegrees r = CleanDegrees(in.toStdString(), 'S', 'N');
        QCOMPARE(QString::fromStdString(r.text), text);
        QCOMPARE(r.negative, negative);
    }

    void splitWithoutPoint()
    {
        const SplitCoordinate r = SplitRawCoordinate("2728", "S", 'S');
        // Without a point the place of the minutes is unknown, so nothing is split rather than
        // something wrong.
        QVERIFY(r.degrees.empty() && r.minutes.empty() && r.seconds.empty());
        // A point that stands only in the hemisphere text gives no fraction.
        const SplitCoordinate p = SplitRawCoordinate("2728", ".", 'S');
        QCOMPARE(QString::fromStdString(p.degrees + "|" + p.minutes + "|" + p.seconds), QString("27|28|0"));
        // The two digits before the point are the minutes and those before them the degrees. Here
        // both are missing and stay empty, while .5 * 60 still gives 30 seconds.
        const SplitCoordinate shortRaw = SplitRawCoordinate(".5", "N", 'S');
        QCOMPARE(QString::fromStdString(shortRaw.degrees + "|" + shortRaw.minutes + "|" + shortRaw.seconds),
                 QString("||30"));
    }

    // Until a GLL sentence has shown a raw latitude only the DMS field is written.
    void positionUpdateWaitsForGll()
    {
        Core core;
        core.feed(sentence("GPRMC,225446,A,2728.2071,S,15301.2813,E,000.5,054.7,191194,020.3,E,A"));
        core.feed(sentence("GPGGA,123519,2728.2071,S,15301.2813,E,1,08,0.9,545.4,M,46.9,M,,"));
        // Both sentences carried a full position, yet neither an RMC nor a GGA may write the
        // decimal field or the locator.
        QVERIFY(!core.state.display.isNoValue(Field::Dms));
        QVERIFY(core.state.display.isNoValue(Field::Decimal));
        QVERIFY(core.state.display.isNoValue(Field::Locator));
    }

    void pointlessCoordinates()
    {
        Core core;
        core.feed(sentence("GPGLL,2728,S,15301.2813,E,123455,A,A"));
        // A latitude that could not be split suppresses the whole DMS text.
        QCOMPARE(core.field(Field::Dms), QString("...."));
        core.feed(sentence("GPGLL,2728.2071,S,15301,E,123455,A,A"));
        // An unsplit longitude does not: its three parts are empty and only the punctuation
        // between them is left. The decimal field needs both coordinates and stays unwritten.
        QCOMPARE(core.field(Field::Dms), QString("DMS: -27 28'12.426\"  ^  '\" "));
        QCOMPARE(core.field(Field::Decimal), QString("...."));
    }

    // A damaged minute text ends the handling of that sentence, quoting the text; the next
    // sentence is handled afresh.
    void damagedNumberFailsThatSentenceOnly()
    {
        Core core;
        core.feed(sentence("GPGGA,123519,2728.2071,S,15301.2813,E,1,08,0.9,545.4,M,46.9,M,,"));
        core.feed(sentence("GPGLL,2728.2071,S,15301.2813,E,123455,A,A"));
        // Kept from a good GLL, to show that the failing sentence does not replace the locator.
        const QString grid = core.field(Field::Locator);
        // The minutes are the two characters before the point, so 27x8.2071 splits into 27 and x8,
        // and the error quotes x8 alone.
        QCOMPARE(failureOf(core.feed(sentence("GPGLL,27x8.2071,S,15301.2813,E,123456,A,A"))),
                 QString("'x8' is not a valid floating point value"));
        QCOMPARE(core.field(Field::Locator), grid);
        core.feed(sentence("GPGLL,2728.2071,S,15301.2813,E,123457,A,A"));
        QCOMPARE(core.field(Field::Decimal), QString("Dec: -27.47011\u00B0 ^ 153.02133\u00B0"));
    }

    void commaLocale()
    {
        Core core({}, {}, ',');
        core.feed(sentence("GPGLL,2728.2071,S,15301.2813,E,123455,A,A"));
        QCOMPARE(core.field(Field::Dms), QString("DMS: -27 28'12,426\"  ^ 153 01'16,878\" "));
        // The seconds are now written as 12,426 and read back for this value. If the comma ended
        // the number, 12 seconds would give -27,47000.
        QCOMPARE(core.field(Field::Decimal), QString("Dec: -27,47011\u00B0 ^ 153,02133\u00B0"));
    }
};

QTEST_APPLESS_MAIN(TestCoordinateConversion)
#include "tst_coordinate_conversion.moc"
