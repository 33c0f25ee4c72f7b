// A run converts a position once and shows the result again while the raw texts, hemispheres,
// separator, satellite count and options stay as they were. None of that may show: after any
// sequence of lines the texts are those of a run that saw only the last lines, and an error comes
// with every line that has it.
#include "core_fixture.h"

#include <QStringList>
#include <QTest>

using namespace tolvanic;
using tolvanic::test::Core;
using tolvanic::test::failureOf;
using tolvanic::test::sentence;

namespace {

// The locator is the whole field with its "GRID: " prefix, six characters long, while lastGrid is
// the bare text. Comparing the two therefore starts at index 6.
struct Shown {
    QString dms, decimal, locator, lastGrid;
};

Shown shown(const Core &core)
{
    return {core.field(Field::Dms), core.field(Field::Decimal), core.field(Field::Locator),
            QString::fromLatin1(core.state.LastGrid)};
}

// A failed QCOMPARE returns from this helper only. The test is marked as failed, but its caller
// carries on with the next statement.
void feedAll(Core &core, const QStringList &bodies)
{
    for (const QString &body : bodies)
        QCOMPARE(failureOf(core.feed(sentence(body.toStdString()))), QString());
}

// The position in the GGA is fixed and only its count varies; the positions under test come
// through the GLL below.
const QString kGga = "GPGGA,123519,4916.4500,N,12311.1200,W,1,%1,0.9,545.4,M,46.9,M,,";
const QString kGll = "GPGLL,%1,%2,%3,%4,123520,A,A";

// The GGA goes first so that the count is known when the GLL brings the position. Nine satellites
// are enough for a ten-character locator under /XG.
QStringList burst(const QString &lat, const QString &latHemi, const QString &lon, const QString &lonHemi,
                  const QString &satellites = "09")
{
    return {kGga.arg(satellites), kGll.arg(lat, latHemi, lon, lonHemi)};
}

} // namespace

class TestPositionReuse : public QObject {
    Q_OBJECT
private slots:
    void laterLinesShowTheirOwnPosition_data()
    {
        QTest::addColumn<QStringList>("first");
        QTest::addColumn<QStringList>("second");
        QTest::addColumn<char>("secondSeparator");
        QTest::addColumn<bool>("secondAnyGnss");
        QTest::addColumn<bool>("dmsChanges");
        QTest::addColumn<bool>("decimalChanges");
        QTest::addColumn<bool>("locatorChanges");

        const QStringList home = burst("4916.4500", "N", "12311.1200", "W");
        QTest::newRow("same position again") << home << home << '.' << false << false << false << false;
        // Only the hemisphere letter differs and the digits are identical, so a comparison of the
        // raw numbers alone would wrongly reuse the old result.
        QTest::newRow("latitude hemisphere") << home << burst("4916.4500", "S", "12311.1200", "W") << '.' << false
                                             << true << true << true;
        QTest::newRow("longitude hemisphere") << home << burst("4916.4500", "N", "12311.1200", "E") << '.'
                                              << false << true << true << true;
        // A ten-thousandth of a minute: new seconds, the same five decimals and locator.
        QTest::newRow("last digit of the latitude") << home << burst("4916.4501", "N", "12311.1200", "W") << '.'
                                                    << false << true << false << false;
        QTest::newRow("a minute of longitude") << home << burst("4916.4500", "N", "12312.1200", "W") << '.'
                                               << false << true << true << true;
        // The position is the same, but both coordinate texts contain the separator and have to be
        // built again; the locator contains none.
        QTest::newRow("decimal separator") << home << home << ',' << false << true << true << false;
        QTest::newRow("fewer satellites") << home << burst("4916.4500", "N", "12311.1200", "W", "05") << '.'
                                          << false << false << false << true;
        // With 21 satellites the locator is empty until anyGnss lifts the limit. Neither sentence
        // changes, so the option alone must cause the new result.
        QTest::newRow("satellites beyond 20, then any GNSS")
            << burst("4916.4500", "N", "12311.1200", "W", "21") << burst("4916.4500", "N", "12311.1200", "W", "21")
            << '.' << true << false << false << true;
        // The first list ends in the southern hemisphere, so returning home must not show the
        // texts of the position in between.
        QTest::newRow("back to the first position")
            << (home + burst("4916.4500", "S", "12311.1200", "W")) << home << '.' << false << true << true << true;
    }

    void laterLinesShowTheirOwnPosition()
    {
        QFETCH(QStringList, first);
        QFETCH(QStringList, second);
        QFETCH(char, secondSeparator);
        QFETCH(bool, secondAnyGnss);
        QFETCH(bool, dmsChanges);
        QFETCH(bool, decimalChanges);
        QFETCH(bool, locatorChanges);

        Core core(" /XG");
        feedAll(core, first);
        const Shown before = shown(core);
        // Makes sure the first burst was really converted; otherwise there would be nothing to
        // reuse and the comparisons would prove little.
        QVERIFY(!before.decimal.startsWith("...."));

        // The options change in the middle of the run, with no reset, so the next lines have to
        // notice it themselves.
        core.state.options.decimalSeparator = secondSeparator;
        core.state.options.anyGnss = secondAnyGnss;
        feedAll(core, second);
        const Shown after = shown(core);

        // The reference run has never seen the first burst, so anything left over from it in the
        // other core shows as a difference.
        Core fresh(" /XG", {}, secondSeparator);
        fresh.state.options.anyGnss = secondAnyGnss;
        feedAll(fresh, second);
        QCOMPARE(after.dms, fresh.field(Field::Dms));
        QCOMPARE(after.decimal, fresh.field(Field::Decimal));
        QCOMPARE(after.locator, fresh.field(Field::Locator));

        // Agreement with the fresh run is not enough: these flags also pin which texts a row
        // changes, so a row that no longer exercises its change fails.
        QCOMPARE(after.dms != before.dms, dmsChanges);
        QCOMPARE(after.decimal != before.decimal, decimalChanges);
        QCOMPARE(after.locator != before.locator, locatorChanges);
        // The log follows the locator shown, cut to eight characters.
        QCOMPARE(after.lastGrid, after.locator.mid(6, 8));
    }

    void everyDamagedLineReportsItsError_data()
    {
        QTest::addColumn<QString>("damaged");
        QTest::addColumn<QString>("failure");
        // Two digits of degrees are split off first, and the error quotes only what stands between
        // them and the decimal point: 'x6', not the whole field. Longitude has three digits of
        // degrees, which leaves 'y1'.
        QTest::newRow("latitude minutes") << kGll.arg("49x6.4500", "N", "12311.1200", "W")
                                          << "'x6' is not a valid floating point value";
        QTest::newRow("longitude minutes") << kGll.arg("4916.4500", "N", "123y1.1200", "W")
                                           << "'y1' is not a valid floating point value";
        QTest::newRow("satellite count") << kGga.arg("x9") << "'x9' is not a valid integer value";
    }

    void everyDamagedLineReportsItsError()
    {
        QFETCH(QString, damaged);
        QFETCH(QString, failure);
        Core core;
        feedAll(core, burst("4916.4500", "N", "12311.1200", "W"));
        const Shown good = shown(core);
        const std::string line = sentence(damaged.toStdString());
        // Unlike a failed log write, which is reported once, a damaged line must give its error on
        // each repeat, and the last good locator stays on display.
        for (int repeat = 0; repeat < 3; ++repeat) {
            QCOMPARE(failureOf(core.feed(line)), failure);
            QCOMPARE(shown(core).locator, good.locator);
        }
        // A good line between two damaged ones does not make the second one pass.
        feedAll(core, burst("4916.4500", "N", "12311.1200", "W"));
        // The good burst has just been converted successfully, so this fails only if the damaged
        // text is examined anew.
        QCOMPARE(failureOf(core.feed(line)), failure);
    }
};

QTEST_APPLESS_MAIN(TestPositionReuse)
#include "tst_position_reuse.moc"
