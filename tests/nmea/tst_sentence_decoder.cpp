/*
 * Checks how NMEA sentences are cut into fields, stored and turned into display texts. Lines are
 * fed to a Core, which keeps the received values in state.fix and the visible texts in
 * state.display; the cases compare one or the other afterwards. State carries over from line to
 * line within a case, so the order of the lines matters, notably for the position fields that wait
 * for a GLL.
 */
#include "core_fixture.h"
#include "nmea/sentence_decoder.h"

#include <QTest>

using namespace tolvanic;
using tolvanic::test::Core;
using tolvanic::test::sentence;

using Fields = QMap<QString, QString>; // display fields that no longer read "...."
// Lets the map travel through a test data column. The alias is needed as well, since the comma in
// QMap<QString, QString> would split the macro's argument.
Q_DECLARE_METATYPE(Fields)

namespace {

// Neither this time nor the one below ends in 0, so the clock check does not run and its field
// stays out of the expected maps.
const std::string kGga = sentence("GPGGA,123519,2728.2071,S,15301.2813,E,1,07,0.9,545.4,M,46.9,M,,");
const std::string kGll = sentence("GPGLL,2728.2071,S,15301.2813,E,123521,A,A");

// Collects what is visible, so that comparing the map also catches a field that was written but
// should not have been.
Fields allFields(const Core &core)
{
    Fields f;
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        // The cast relies on the Field values running from 0 to kFieldCount - 1 without gaps.
        const Field field = static_cast<Field>(i);
        if (!core.state.display.isNoValue(field))
            f.insert(QString::fromLatin1(fieldName(field)), core.field(field));
    }
    return f;
}

} // namespace

class TestSentenceDecoder : public QObject {
    Q_OBJECT
private slots:
    void fieldCutting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("separator inside") << "ab,cd,ef" << "ab" << "cd,ef";
        QTest::newRow("separator first") << ",x" << "" << "x";
        // Without a separator the two functions are not symmetric: nothing counts as before it,
        // and the whole text counts as after it.
        QTest::newRow("no separator") << "abc" << "" << "abc";
        QTest::newRow("empty") << "" << "" << "";
    }
    void fieldCutting()
    {
        QFETCH(QString, text);
        QFETCH(QString, before);
        QFETCH(QString, after);
        const std::string t = text.toStdString();
        QCOMPARE(QString::fromStdString(std::string(FieldBefore(t, ','))), before);
        QCOMPARE(QString::fromStdString(std::string(FieldAfter(t, ','))), after);
    }

    void displayFields_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<Fields>("expected");

        QTest::newRow("nothing received") << QStringList{} << Fields{};
        // A GGA brings a time and a position, but only the DMS text comes of them; time, decimal
        // degrees and locator are absent here. The seconds are the minute fraction times 60:
        // 0.2071 * 60 = 12.426.
        QTest::newRow("GGA") << QStringList{QString::fromStdString(kGga)}
                             << Fields{{"Label15", "Fix status: GPS fix"},
                                       {"Label12", "No. sats: 07 "},
                                       {"Label13", "Alt: 545.4 M "},
                                       {"Label16", "GeoID Ht: 46.9 M"},
                                       {"Label6", "DMS: -27 28'12.426\"  ^ 153 01'16.878\" "}};
        // The locator follows from the decimal position. Longitude 153.02133 + 180 = 333.02133
        // gives Q, 6, M and 2; latitude -27.47011 + 90 = 62.52989 gives G, 2, M and 7; interleaved
        // they read QG62MM27.
        QTest::newRow("GGA then GLL opens the position update")
            << QStringList{QString::fromStdString(kGga), QString::fromStdString(kGll)}
            << Fields{{"Label1", "Time: 12:35:21 UTC "},
                      {"Label5", "Dec: -27.47011\u00B0 ^ 153.02133\u00B0"},
                      {"Label6", "DMS: -27 28'12.426\"  ^ 153 01'16.878\" "},
                      {"Label7", "GRID: QG62MM27"},
                      {"Label10", "Raw Lat: 2728.2071S "},
                      {"Label11", "Raw Long: 15301.2813E "},
                      {"Label12", "No. sats: 07 "},
                      {"Label13", "Alt: 545.4 M "},
                      {"Label14", "Posn: autonomous GNSS fix"},
                      {"Label15", "Fix status: GPS fix"},
                      {"Label16", "GeoID Ht: 46.9 M"}};
        // The Core has no options here, so only the GP talker counts, although the rest of the
        // sentence matches the GGA above.
        QTest::newRow("other talker changes nothing")
            << QStringList{"$GNGGA,123519,2728.2071,S,15301.2813,E,1,07,0.9,545.4,M,46.9,M,,*47"} << Fields{};
        QTest::newRow("lower case ignored") << QStringList{"$gpgll,2728.2071,S,15301.2813,E,123520,A,A*00"} << Fields{};
        QTest::newRow("empty line") << QStringList{""} << Fields{};
        // With no mode field the status letter stands in for it, so A alone gives the autonomous
        // text. This also shows that a GLL needs no earlier GGA to open the decimal field.
        QTest::newRow("GLL without mode field, status A")
            << QStringList{"$GPGLL,4916.45,N,12311.12,W,225444,A*1D"}
            << Fields{{"Label1", "Time: 22:54:44 UTC "},
                      {"Label10", "Raw Lat: 4916.45N "},
                      {"Label11", "Raw Long: 12311.12W "},
                      {"Label14", "Posn: autonomous GNSS fix"},
                      {"Label6", "DMS: 49 16'27\"  ^ -123 11'7.2000\" "},
                      {"Label5", "Dec: 49.27417\u00B0 ^ -123.18533\u00B0"},
                      {"Label7", "GRID: "}};
        // The last field is ended by '*'. Without one the mode is not taken, and the position
        // status must stay unwritten instead of being guessed from the status letter A.
        QTest::newRow("GLL without star leaves mode unchanged")
            << QStringList{"$GPGLL,,,,,225444,A,A"}
            << Fields{{"Label1", "Time: 22:54:44 UTC "}, {"Label10", "Raw Lat:  "}, {"Label11", "Raw Long:  "}};
        QTest::newRow("GLL with empty time")
            << QStringList{"$GPGLL,,,,,,V,N*64"}
            << Fields{{"Label1", "Time: :: UTC "},
                      {"Label10", "Raw Lat:  "},
                      {"Label11", "Raw Long:  "},
                      {"Label14", "Posn: no fix"}};
        // Status V and mode D disagree, and the mode decides. The time is cut to whole seconds,
        // not rounded.
        QTest::newRow("GLL time with decimals")
            << QStringList{"$GPGLL,,,,,225444.50,V,D*00"}
            << Fields{{"Label1", "Time: 22:54:44 UTC "},
                      {"Label10", "Raw Lat:  "},
                      {"Label11", "Raw Long:  "},
                      {"Label14", "Posn: differential GNSS fix"}};
        // Two E/W letters stand in this sentence. The longitude's sign must come from its own E
        // and not from the W of the variation, or it would read -123. The two-digit year 03
        // becomes 2003.
        QTest::newRow("RMC date, eastern longitude, western variation")
            << QStringList{"$GPRMC,225446,A,4916.45,N,12311.12,E,000.5,054.7,010203,020.3,W,A*68"}
            << Fields{{"Label2", "Date: 01-02-2003 UTC "}, {"Label6", "DMS: 49 16'27\"  ^ 123 11'7.2000\" "}};
        QTest::newRow("GGA quality 6 and empty satellites")
            << QStringList{"$GPGGA,123519,,,,,6,,0.9,,M,,M,,*47"}
            << Fields{{"Label12", "No. sats:  "}, {"Label13", "Alt:  M "}, {"Label16", "GeoID Ht:  M"}};
        // The quality is matched as text, so 01 is not the same as 1 and no fix status is written.
        QTest::newRow("GGA quality 01 leaves fix status")
            << QStringList{"$GPGGA,123519,,,,,01,04,0.9,1,M,2,M,,*47"}
            << Fields{{"Label12", "No. sats: 04 "}, {"Label13", "Alt: 1 M "}, {"Label16", "GeoID Ht: 2 M"}};
        // One character short of "$GPGLL": the line must be dropped without disturbing what the
        // GGA left or opening the position update.
        QTest::newRow("five characters after a position")
            << QStringList{QString::fromStdString(kGga), "$GPGL"}
            << Fields{{"Label15", "Fix status: GPS fix"},
                      {"Label12", "No. sats: 07 "},
                      {"Label13", "Alt: 545.4 M "},
                      {"Label16", "GeoID Ht: 46.9 M"},
                      {"Label6", "DMS: -27 28'12.426\"  ^ 153 01'16.878\" "}};
    }
    void displayFields()
    {
        QFETCH(QStringList, lines);
        QFETCH(Fields, expected);
        Core core;
        // All lines go to the same Core, so a later sentence builds on the fields an earlier one
        // stored.
        for (const QString &l : lines)
            core.feed(l.toLatin1().toStdString());
        QCOMPARE(allFields(core), expected);
    }

    void fixStoreKeepsFieldsAsSent()
    {
        Core core;
        core.feed(kGga);
        // A copy, so the store can be compared with its earlier content after more sentences.
        FixStore afterGga = core.state.fix;
        // Stored as text: the leading zero would be lost if the count went through a number.
        QCOMPARE(QString::fromStdString(afterGga.SatsText), QString("07"));
        QCOMPARE(QString::fromStdString(afterGga.GeoidText), QString("46.9"));

        // A satellite-status sentence changes no field.
        core.feed("$GPGSV,3,1,12,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45*75");
        QVERIFY(core.state.fix == afterGga);

        // A field sent empty empties the stored text.
        core.feed(sentence("GPGGA,123520,2728.2071,S,15301.2813,E,1,07,0.9,,M,46.9,M,,"));
        QVERIFY(core.state.fix.AltitudeText.empty());

        // The checksum is not examined; the last field ends at '*'.
        core.feed("$GPRMC,225446,V,4916.45,N,12311.12,W,000.5,054.7,191194,020.3,E,X*FF");
        // X has no display text in these cases, yet it is stored as sent, and the status V does
        // not keep the other fields from being stored either.
        QCOMPARE(QString::fromStdString(core.state.fix.ModeIndicator), QString("X"));
        // The variation's letter is E here, so W proves that the longitude's own letter was kept.
        QCOMPARE(QString::fromStdString(core.state.fix.LongHemi), QString("W"));
        QCOMPARE(QString::fromStdString(core.state.fix.FixDate), QString("191194"));
    }

    void changeNotificationOnlyOnChange()
    {
        Core core;
        QStringList changes;
        core.state.display.setChangeHandler(
            [&](Field f, const std::string &text) { changes << QString::fromLatin1(fieldName(f)) + "=" + QString::fromLatin1(text); });
        core.feed(sentence("GPGGA,123519,,,,,1,05,0.9,10,M,2,M,,"));
        // Only the time differs from the first GGA, so the four texts come out the same and the
        // handler must stay silent. The list below also fixes the order in which a GGA writes its
        // fields.
        core.feed(sentence("GPGGA,123520,,,,,1,05,0.9,10,M,2,M,,"));
        QCOMPARE(changes, QStringList({"Label15=Fix status: GPS fix", "Label12=No. sats: 05 ", "Label13=Alt: 10 M ",
                                       "Label16=GeoID Ht: 2 M"}));
    }
};

QTEST_APPLESS_MAIN(TestSentenceDecoder)
#include "tst_sentence_decoder.moc"
