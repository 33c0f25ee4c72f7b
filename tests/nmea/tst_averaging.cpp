/*
 * Checks the running mean position that the core keeps when it is started with /AV, and the raw
 * texts it shows without that option. GLL sentences go in order into a fresh Core; afterwards the
 * two latitude and longitude display fields and the counter in state.avg are compared. The sums
 * live in that state between sentences, so a result depends on what was fed before it, until
 * reset() is called.
 */
#include "core_fixture.h"

#include <QTest>

using namespace tolvanic;
using tolvanic::test::Core;
using tolvanic::test::sentence;

namespace {
std::string gll(const std::string &lat, const std::string &ns, const std::string &lon, const std::string &ew)
{
    // The fixed time ends in 5. The clock check runs only at GPS seconds ending in 0, so it stays
    // out of these cases.
    return sentence("GPGLL," + lat + "," + ns + "," + lon + "," + ew + ",123455,A,A");
}
} // namespace

class TestAveraging : public QObject {
    Q_OBJECT
private slots:
    void runningAverages_data()
    {
        QTest::addColumn<QStringList>("positions"); // lat,ns,lon,ew per GLL
        QTest::addColumn<QString>("label10");
        QTest::addColumn<QString>("label11");
        QTest::addColumn<int>("count");
        QTest::newRow("first position") << QStringList{"2734.1234,S,15302.5678,E"} << "Av Lat: -2734.123 "
                                        << "Av Long: 15302.568 " << 1;
        // The mean has to be taken in minutes of arc, not on the ddmm digits: 27°59.999' and
        // 28°00.001' average to 28°00', shown as 2800, while the plain mean of 2759.999 and
        // 2800.001 would be 2780.
        QTest::newRow("both sides of a whole degree")
            << QStringList{"2759.9990,N,15302.5678,E", "2800.0010,N,15302.5678,E"} << "Av Lat: 2800 "
            << "Av Long: 15302.568 " << 2;
        // South counts negative: (+30 - 10) / 2 = +10 minutes, shown without a hemisphere letter.
        QTest::newRow("across the equator")
            << QStringList{"0030.0000,N,15302.5678,E", "0010.0000,S,15302.5678,E"} << "Av Lat: 10 "
            << "Av Long: 15302.568 " << 2;
        QTest::newRow("across the prime meridian")
            << QStringList{"5130.0000,N,00010.0000,W", "5130.0000,N,00030.0000,E"} << "Av Lat: 5130 "
            << "Av Long: 10 " << 2;
        QTest::newRow("west of it stays west")
            << QStringList{"5130.0000,N,00030.0000,W", "5130.0000,N,00010.0000,E"} << "Av Lat: 5130 "
            << "Av Long: -10 " << 2;
        QTest::newRow("empty latitude counts nothing, raw texts stay")
            << QStringList{",N,15302.5678,E"} << "Raw Lat: N " << "Raw Long: 15302.5678E " << 0;
        QTest::newRow("zero longitude counts nothing")
            << QStringList{"2734.1234,S,0.000,E"} << "Raw Lat: 2734.1234S " << "Raw Long: 0.000E " << 0;
        // With averages already on display, an unusable position must neither change them nor
        // bring the raw texts back, and the count stays at 5.
        QTest::newRow("after five, an empty longitude leaves the averages")
            << QStringList{"1000,N,2000,E", "1000,N,2000,E", "1000,N,2000,E", "1000,N,2000,E", "1000,N,2000,E",
                           "3000,S,,E"}
            << "Av Lat: 1000 " << "Av Long: 2000 " << 5;
        QTest::newRow("south of the equator on average")
            << QStringList{"0010.0000,N,2000,E", "0030.0000,S,2000,E"} << "Av Lat: -10 " << "Av Long: 2000 " << 2;
        // A damaged field can be as large as a double goes.
        QTest::newRow("the largest field alone is written out in full")
            << QStringList{"1e308,N,2000,E"} << QString("Av Lat: 1" + QString(308, '0') + " ") << "Av Long: 2000 " << 1;
    }
    void runningAverages()
    {
        QFETCH(QStringList, positions);
        QFETCH(QString, label10);
        QFETCH(QString, label11);
        QFETCH(int, count);
        Core core(" /AV");
        for (const QString &p : positions) {
            // split() keeps empty parts, so ",N,15302.5678,E" still gives four entries and f[3]
            // exists. A row with fewer commas would index past the end.
            const QStringList f = p.split(',');
            core.feed(gll(f[0].toStdString(), f[1].toStdString(), f[2].toStdString(), f[3].toStdString()));
        }
        QCOMPARE(core.field(Field::RawLatitude), label10);
        QCOMPARE(core.field(Field::RawLongitude), label11);
        QCOMPARE(core.state.avg.AvgCount, count);
    }

    void withoutOptionRawTextsAndNoSums()
    {
        Core core;
        core.feed(gll("2734.1234", "S", "15302.5678", "E"));
        QCOMPARE(core.field(Field::RawLatitude), QString("Raw Lat: 2734.1234S "));
        QCOMPARE(core.field(Field::RawLongitude), QString("Raw Long: 15302.5678E "));
        QCOMPARE(core.state.avg.AvgCount, 0);
        // A comparison with 0.0 has no tolerance here, so even a tiny sum would fail.
        QCOMPARE(core.state.avg.AvgLatSum, 0.0);
    }

    // Receivers send points; a comma locale must not switch the averaging off.
    void commaLocaleStillAverages()
    {
        // The comma concerns the displayed text only; the sentence fed below keeps its point, and
        // the count of 1 shows that it was still read as a number.
        Core core(" /AV", {}, ',');
        core.feed(gll("2734.1234", "S", "15302.5678", "E"));
        QCOMPARE(core.field(Field::RawLatitude), QString("Av Lat: -2734,123 "));
        QCOMPARE(core.state.avg.AvgCount, 1);
    }

    void resetStartsAfresh()
    {
        Core core(" /AV");
        core.feed(gll("1000", "N", "2000", "E"));
        core.state.avg.reset();
        // Had the first position survived the reset, the mean would be (1000 + 3000) / 2 = 2000
        // instead of 3000.
        core.feed(gll("3000", "N", "4000", "E"));
        QCOMPARE(core.field(Field::RawLatitude), QString("Av Lat: 3000 "));
    }
};

QTEST_APPLESS_MAIN(TestAveraging)
#include "tst_averaging.moc"
