// Any GNSS: any talker with checked checksums and printable bytes, a combined fix first,
// positions only from valid fixes, RMC and GGA opening the position, no upper limit on the
// satellite count, empty fields that keep the last value and the mode in its own field.
#include "core_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tolvanic;
using tolvanic::test::Core;
using tolvanic::test::sentence;

namespace {

// The default latitude 4807.038 gives JN58; rows pass 4907.038, one degree further north, so that
// a line wrongly taken or wrongly dropped shows up as JN59 or JN58. The variation field lets a
// test put in odd bytes without touching the position. The mode field at the end is A whatever the
// status.
std::string rmc(const std::string &talker, const std::string &status, const std::string &lat = "4807.038",
                const std::string &variation = "003.1")
{
    return sentence(talker + "RMC,123519," + status + "," + lat + ",N,01131.000,E,022.4,084.4,230394," + variation +
                    ",W,A");
}

// The time is one second after that of rmc(), so a test can tell which sentence set the time.
// Quality and count are text, so they can also be empty or no number at all.
std::string gga(const std::string &talker, const std::string &quality, const std::string &sats)
{
    return sentence(talker + "GGA,123520,4807.038,N,01131.000,E," + quality + "," + sats + ",0.9,545.4,M,46.9,M,,");
}

std::string gll(const std::string &talker, const std::string &status)
{
    return sentence(talker + "GLL,4807.038,N,01131.000,E,123521," + status + ",A");
}

// Cuts at the first '*' and puts `tail` there, '*' included: "*00" gives a wrong checksum, "*7" a
// short one and "" none.
std::string withChecksum(std::string s, const std::string &tail) { return s.substr(0, s.find('*')) + tail; }

std::string lowerCaseChecksum(std::string s)
{
    // Without a '*', find() gives npos, which is not below size(), and the string stays as it is.
    // The cast to unsigned char is needed because tolower() is undefined for negative values other
    // than EOF.
    for (std::size_t i = s.find('*'); i < s.size(); ++i)
        s[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[i])));
    return s;
}

const char *ignoredText(IgnoredReason r)
{
    // There is no default, so a compiler can warn about a reason added later. The "?" below
    // matches no expected text and so fails a row.
    switch (r) {
    case IgnoredReason::None: return "";
    case IgnoredReason::BadChecksum: return "bad checksum";
    case IgnoredReason::OtherTalker: return "other talker";
    case IgnoredReason::UnprintableByte: return "unprintable byte";
    }
    return "?";
}

// Returns a reference into `f`, which must outlive the use of it. Any field but the first three
// gives the geoid text, so call it just for the four fields named in
// emptyFieldKeepsTheLastValue_data().
const std::string &storedText(const FixStore &f, Field field)
{
    switch (field) {
    case Field::Date: return f.FixDate;
    case Field::Satellites: return f.SatsText;
    case Field::Altitude: return f.AltitudeText;
    default: return f.GeoidText;
    }
}

// Bytes <= 32 trimmed from both ends, as the line assembly hands a line on.
std::string trimmedLine(const QByteArray &line)
{
    // The range b to e is half open. The casts keep bytes from 0x80 up from counting as negative
    // and being trimmed. A line of blanks ends with b == e and gives an empty string.
    qsizetype b = 0, e = line.size();
    while (b < e && static_cast<unsigned char>(line[b]) <= 32)
        ++b;
    while (e > b && static_cast<unsigned char>(line[e - 1]) <= 32)
        --e;
    return line.mid(b, e - b).toStdString();
}

} // namespace

// The tests build a Core from an option string, feed it finished sentences one at a time and read
// back the texts of its fields. " /GN" turns Any GNSS on and " /XG" allows the longer locator. Qt
// Test runs a function once for each row of the function of the same name ending in _data.
class TestAnyGnss : public QObject {
    Q_OBJECT
private slots:
    // Each row: lines fed in order; then the locator field, the raw latitude field and why the
    // last line was set aside.
    void rules_data()
    {
        // QFETCH finds these columns by name and type, so both must match in rules(); a row
        // streams its values in this order.
        QTest::addColumn<QString>("options");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("locator");
        QTest::addColumn<QString>("rawLat");
        QTest::addColumn<QString>("ignored");
        // Latin-1 maps each byte to one character and back, so rows can carry NUL and bytes from
        // 0x80 up unchanged; rules() reverses it with toLatin1().
        const auto L = [](std::initializer_list<std::string> l) {
            QStringList out;
            for (const std::string &s : l)
                out << QString::fromLatin1(s);
            return out;
        };
        // 48°07.038' N, 11°31.000' E is JN58SC28: 91' east of the square's edge is 18 steps of 5'
        // (S) and 2 of 0.5', and 7.038' north is 2 steps of 2.5' (C) and 8 of 0.25'.
        QTest::newRow("GN receiver without GLL") << " /GN" << L({gga("GN", "1", "19"), rmc("GN", "A")})
                                                 << "GRID: JN58SC28" << "Raw Lat: 4807.038N " << "";
        // With 19 satellites /XG adds the pair AD: no longitude is left over (A), and 0.038' of
        // latitude is left over, 3 steps of 0.25'/24 (D).
        QTest::newRow("with /XG") << " /GN /XG" << L({gga("GN", "1", "19"), rmc("GN", "A")}) << "GRID: JN58SC28AD"
                                  << "Raw Lat: 4807.038N " << "";
        // GN sentences then leave the fields at their dots, and no reason for setting them aside
        // is given either.
        QTest::newRow("without the option nothing") << "" << L({gga("GN", "1", "19"), rmc("GN", "A")}) << "...."
                                                     << "...." << "";
        // A count of 05 is the smallest that gives eight characters.
        QTest::newRow("Galileo talker") << " /GN" << L({gga("GA", "1", "05"), rmc("GA", "A")}) << "GRID: JN58SC28"
                                        << "Raw Lat: 4807.038N " << "";
        // The void sentence carries 49° on purpose: had it been used, the locator would read JN59.
        QTest::newRow("void RMC keeps the position")
            << " /GN" << L({gga("GP", "1", "08"), rmc("GP", "A"), rmc("GP", "V", "4907.038")}) << "GRID: JN58SC28"
            << "Raw Lat: 4807.038N " << "";
        // The coordinates are filled in, so the quality alone must keep this position out.
        QTest::newRow("void GGA opens nothing") << " /GN" << L({gga("GP", "0", "08")}) << "...." << "...." << "";
        QTest::newRow("empty quality opens nothing") << " /GN" << L({gga("GP", "", "08")}) << "...." << "...." << "";
        QTest::newRow("void GLL opens nothing") << " /GN" << L({gll("GP", "V")}) << "...." << "...." << "";
        // No GGA has given a satellite count, so the locator stops at six characters.
        QTest::newRow("valid GLL") << " /GN" << L({gll("GN", "A")}) << "GRID: JN58SC" << "Raw Lat: 4807.038N " << "";
        // NMEA 2.0: no mode field, the status ends the sentence.
        QTest::newRow("GLL without mode field")
            << " /GN" << L({sentence("GPGLL,4807.038,N,01131.000,E,123521,A")}) << "GRID: JN58SC"
            << "Raw Lat: 4807.038N " << "";
        QTest::newRow("void GLL without mode field")
            << " /GN" << L({sentence("GPGLL,4807.038,N,01131.000,E,123521,V")}) << "...." << "...." << "";
        // Here '*' and not ',' ends the quality field, so reading it must stop at either. The
        // count is missing, hence six characters.
        QTest::newRow("GGA ending at its quality")
            << " /GN" << L({sentence("GPGGA,123520,4807.038,N,01131.000,E,1")}) << "GRID: JN58SC" << "Raw Lat: 4807.038N "
            << "";
        QTest::newRow("GGA ending at quality 0")
            << " /GN" << L({sentence("GPGGA,123520,4807.038,N,01131.000,E,0")}) << "...." << "...." << "";
        // The locator still has the 48° of the GGA, with eight characters from its count of 08.
        QTest::newRow("bad checksum")
            << " /GN" << L({gga("GN", "1", "08"), withChecksum(rmc("GN", "A", "4907.038"), "*00")})
            << "GRID: JN58SC28" << "Raw Lat: 4807.038N " << "bad checksum";
        QTest::newRow("lower-case checksum") << " /GN" << L({gga("GN", "1", "08"), lowerCaseChecksum(rmc("GN", "A"))})
                                             << "GRID: JN58SC28" << "Raw Lat: 4807.038N " << "";
        QTest::newRow("one checksum digit") << " /GN" << L({withChecksum(rmc("GN", "A"), "*7")}) << "...." << "...."
                                            << "bad checksum";
        // The two right digits are followed by a third character; the sentence must not pass on
        // the first two.
        QTest::newRow("three checksum characters")
            << " /GN" << L({rmc("GN", "A") + "0"}) << "...." << "...." << "bad checksum";
        // A missing checksum is accepted where a wrong or incomplete one is not.
        QTest::newRow("no checksum is decoded") << " /GN" << L({withChecksum(rmc("GP", "A"), "")}) << "GRID: JN58SC"
                                                << "Raw Lat: 4807.038N " << "";
        // Together with the next row this shows that order matters: GP counts until a GN fix has
        // come, and is set aside afterwards.
        QTest::newRow("GP after a GN fix is another talker")
            << " /GN" << L({rmc("GN", "A"), rmc("GP", "A", "4907.038")}) << "GRID: JN58SC" << "Raw Lat: 4807.038N "
            << "other talker";
        QTest::newRow("GP while no GN has come is used")
            << " /GN" << L({rmc("GP", "A", "4907.038")}) << "GRID: JN59SC" << "Raw Lat: 4907.038N " << "";
        // A GSA after the fix must change neither the position nor the reason, which stays empty.
        QTest::newRow("other lines as before") << " /GN" << L({rmc("GN", "A"), sentence("GNGSA,A,3,01,02,,,,,,,,,,,1.0,0.9,0.5")})
                                               << "GRID: JN58SC" << "Raw Lat: 4807.038N " << "";
        // A byte outside printable ASCII sets the sentence aside though its checksum is right: a
        // NUL changes no checksum and would cut the latitude short.
        const std::string nul(1, '\0');
        // The NUL splits 4907.038 into "4907.0" and "38"; the position of the GGA before it must
        // stay.
        QTest::newRow("NUL inside a coordinate")
            << " /GN" << L({gga("GN", "1", "08"), rmc("GN", "A", "4907.0" + nul + "38")}) << "GRID: JN58SC28"
            << "Raw Lat: 4807.038N " << "unprintable byte";
        // The bytes include both neighbours of the printable range, 0x1f and 0x7f, and two with
        // the top bit set. They sit in the variation field, so a sentence is refused even when its
        // coordinates are intact. Rows are named by hex value because the bytes themselves cannot
        // be shown.
        for (const char *byte : {"\x01", "\t", "\x1f", "\x7f", "\xb0", "\xff"})
            QTest::newRow(qPrintable(QString("byte %1").arg(uint(static_cast<unsigned char>(*byte)), 2, 16, QChar('0'))))
                << " /GN" << L({gga("GN", "1", "08"), rmc("GN", "A", "4907.038", std::string("3.1") + byte)})
                << "GRID: JN58SC28" << "Raw Lat: 4807.038N " << "unprintable byte";
        // Space (0x20) and tilde (0x7E) are the two ends of the printable range. The move to JN59
        // proves that the RMC was used, while the count of the GGA still gives eight characters.
        QTest::newRow("space and tilde are printable")
            << " /GN" << L({gga("GN", "1", "08"), rmc("GN", "A", "4907.038", " ~")}) << "GRID: JN59SC28"
            << "Raw Lat: 4907.038N " << "";
    }
    void rules()
    {
        QFETCH(QString, options);
        QFETCH(QStringList, lines);
        QFETCH(QString, locator);
        QFETCH(QString, rawLat);
        QFETCH(QString, ignored);
        Core core(options.toStdString());
        // A value returned by feed() is an error. Setting a sentence aside is not one, so the rows
        // with a bad checksum or another talker must pass here too.
        for (const QString &l : lines)
            QVERIFY(!core.feed(l.toLatin1().toStdString()).has_value());
        QCOMPARE(core.field(Field::Locator), locator);
        QCOMPARE(core.field(Field::RawLatitude), rawLat);
        // The reason is read once, after the loop, so it belongs to the last line of the row.
        QCOMPARE(QString(ignoredText(core.state.ignored)), ignored);
    }

    // Every byte value at every place of a sentence after its address, its checksum made right:
    // the bytes outside printable ASCII set it aside wherever they stand (within the first eight
    // bytes, further on, in the last few), the printable ones never for being unprintable.
    void unprintableAnywhere()
    {
        const std::string base = rmc("GN", "A");
        // Drops the '$' and everything from the '*' on: with '*' at index p, the p - 1 characters
        // from index 1 remain. sentence() then adds the frame and a matching checksum again.
        const std::string body = base.substr(1, base.find('*') - 1);
        // Starts at 5, right behind "GNRMC", since a byte inside the address would make it another
        // sentence. The end is included, so the last round appends the byte after the final field.
        for (std::size_t at = std::string("GNRMC").size(); at <= body.size(); ++at)
            for (int value = 0; value < 256; ++value) {
                if (value == '*')
                    continue; // would end the body early
                std::string damaged = body;
                damaged.insert(at, 1, static_cast<char>(value));
                // A new Core for each byte, so that no fix or reason from the round before can
                // affect this one.
                Core core(" /GN");
                // The result of feed() is left unchecked: a printable byte may spoil a field in
                // some other way, and just the reason matters here.
                core.feed(sentence(damaged));
                const bool printable = value >= 0x20 && value <= 0x7E;
                // Checks both directions at once: an unprintable byte must give this reason, and a
                // printable one must not.
                QVERIFY2((core.state.ignored == IgnoredReason::UnprintableByte) != printable,
                         qPrintable(QString("byte %1 at %2").arg(value, 2, 16, QChar('0')).arg(at)));
            }
    }

    void satelliteCounts_data()
    {
        QTest::addColumn<QString>("sats");
        // Both lengths count the characters of the locator itself, without the "GRID: " in front;
        // `extendedLength` is the one with /XG.
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("extendedLength");
        QTest::newRow("none") << "" << 6 << 6;
        QTest::newRow("0") << "00" << 6 << 6;
        QTest::newRow("-1") << "-1" << 6 << 6;
        QTest::newRow("4") << "04" << 6 << 6;
        // The rows 4 and 5 stand on either side of the step from six to eight characters.
        QTest::newRow("5") << "05" << 8 << 8;
        // From eight satellites on /XG gives ten characters; at five it still gives eight.
        QTest::newRow("8") << "08" << 8 << 10;
        // 21 and 40 guard against an upper limit on the count coming back.
        QTest::newRow("21") << "21" << 8 << 10;
        QTest::newRow("40") << "40" << 8 << 10;
    }
    void satelliteCounts()
    {
        QFETCH(QString, sats);
        QFETCH(int, length);
        QFETCH(int, extendedLength);
        for (const bool extended : {false, true}) {
            Core core(extended ? " /GN /XG" : " /GN");
            core.feed(gga("GN", "1", sats.toStdString()));
            // The first 6 is the length of "GRID: ". For 08 with /XG the text "GRID: JN58SC28AD"
            // has 6 + 10 = 16 characters.
            QCOMPARE(core.field(Field::Locator).size(), qsizetype(6 + (extended ? extendedLength : length)));
        }
    }

    void countThatIsNoNumberIsStillAnError()
    {
        Core core(" /GN");
        // Empty and even negative counts are accepted, but text that is no number must still come
        // back from feed() as an error.
        QCOMPARE(tolvanic::test::failureOf(core.feed(gga("GN", "1", "1x"))), QString("'1x' is not a valid integer value"));
    }

    // A receiver that loses its fix sends its date, count, altitude and geoid height empty. With
    // Any GNSS the last value stays, on show and stored (the count keeps the locator's length);
    // without it the fields show what was sent. A GSA after the line shows the position again.
    void emptyFieldKeepsTheLastValue_data()
    {
        QTest::addColumn<QString>("line");
        // The field travels as an int, which Qt Test can store without a type registration; the
        // test casts it back to Field.
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("anyGnss");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("plain");
        const auto row = [](const char *name, const std::string &line, Field field, const char *anyGnss,
                            const char *stored, const char *plain) {
            QTest::newRow(name) << QString::fromStdString(line) << int(field) << anyGnss << stored << plain;
        };
        // 230394 is shown as day, month and "20" before the year, hence 2094. With the field empty
        // just the fixed parts "-", "-20" remain, which gives "--20".
        row("RMC without date", sentence("GPRMC,123522,A,4807.038,N,01131.000,E,022.4,084.4,,003.1,W,A"), Field::Date,
            "Date: 23-03-2094 UTC ", "230394", "Date: --20 UTC ");
        row("RMC of a lost fix", "$GPRMC,,V,,,,,,,,,,N*53", Field::Date, "Date: 23-03-2094 UTC ", "230394",
            "Date: --20 UTC ");
        row("GGA without count", sentence("GPGGA,123522,4807.038,N,01131.000,E,1,,0.9,545.4,M,46.9,M,,"),
            Field::Satellites, "No. sats: 08 ", "08", "No. sats:  ");
        // This line empties count, altitude and geoid height together, so it comes back below for
        // the other two fields.
        row("GGA of a lost fix", "$GPGGA,,,,,,0,,,,,,,,*66", Field::Satellites, "No. sats: 08 ", "08", "No. sats:  ");
        row("GGA without altitude", sentence("GPGGA,123522,4807.038,N,01131.000,E,1,08,0.9,,M,46.9,M,,"),
            Field::Altitude, "Alt: 545.4 M ", "545.4", "Alt:  M ");
        row("GGA of a lost fix, altitude", "$GPGGA,,,,,,0,,,,,,,,*66", Field::Altitude, "Alt: 545.4 M ", "545.4",
            "Alt:  M ");
        row("GGA without geoid height", sentence("GPGGA,123522,4807.038,N,01131.000,E,1,08,0.9,545.4,M,,M,,"),
            Field::GeoidHeight, "GeoID Ht: 46.9 M", "46.9", "GeoID Ht:  M");
        row("GGA of a lost fix, geoid height", "$GPGGA,,,,,,0,,,,,,,,*66", Field::GeoidHeight, "GeoID Ht: 46.9 M",
            "46.9", "GeoID Ht:  M");
    }
    void emptyFieldKeepsTheLastValue()
    {
        QFETCH(QString, line);
        QFETCH(int, field);
        QFETCH(QString, anyGnss);
        QFETCH(QString, stored);
        QFETCH(QString, plain);
        const auto f = static_cast<Field>(field);
        for (const bool any : {true, false}) {
            Core core(any ? " /GN" : "");
            // The GGA sets count, altitude and geoid height and the RMC sets the date, so that the
            // line under test has a value to keep or lose. The talker is GP throughout because GN
            // sentences show nothing without Any GNSS.
            for (const std::string &l : {gga("GP", "1", "08"), rmc("GP", "A"), gll("GP", "A"), line.toStdString(),
                                         sentence("GPGSA,A,3,01,02,,,,,,,,,,,1.0,0.9,0.5")})
                QVERIFY(!core.feed(l).has_value());
            QCOMPARE(core.field(f), any ? anyGnss : plain);
            if (any) {
                QCOMPARE(QString::fromStdString(storedText(core.state.fix, f)), stored);
                // An emptied count would shorten this to the six characters of JN58SC; the kept 08
                // holds it at eight.
                QCOMPARE(core.field(Field::Locator), QString("GRID: JN58SC28"));
            }
        }
    }

    // With Any GNSS the mode indicator is the field at its place, up to the next ',' or '*':
    // NMEA 4.1 sends a navigational status after it, and a sentence that has no field there
    // has no mode. Without Any GNSS the mode runs to '*' and only GLL shows it.
    void modeIndicator_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("anyGnss");
        QTest::addColumn<QString>("plain");
        // The lost fix has mode N, so in the rows that start with it the expected text must come
        // from the line after it.
        const QString lostRmc = "$GPRMC,,V,,,,,,,,,,N*53";
        const QString lostGll = "$GPGLL,,,,,,V,N*64";
        // After the mode A comes the navigational status V, so reading on to '*' would give "A,V",
        // which is no mode.
        const QString rmc41 = "$GPRMC,022021.00,A,3644.759368,S,17444.072860,E,0.0,301.9,071020,18.3,E,A,V*6E";
        QTest::newRow("RMC of NMEA 4.1 after a lost fix")
            << QStringList{lostRmc, rmc41} << "Posn: autonomous GNSS fix" << "....";
        QTest::newRow("RMC of NMEA 4.1, differential")
            << QStringList{lostRmc,
                           QString::fromStdString(sentence("GNRMC,003956.00,A,4552.65403,S,17030.00668,E,0.025,,120419,,,D,S"))}
            << "Posn: differential GNSS fix" << "....";
        // With the checksum cut off there is no '*' at all; the ',' after the A must end the
        // field.
        QTest::newRow("RMC of NMEA 4.1 without checksum")
            << QStringList{lostRmc, rmc41.left(rmc41.indexOf('*'))} << "Posn: autonomous GNSS fix" << "....";
        QTest::newRow("RMC of NMEA 2.3") << QStringList{lostRmc, QString::fromStdString(rmc("GP", "A"))}
                                         << "Posn: autonomous GNSS fix" << "....";
        // The A before '*' is the eleventh field, the place of the variation's direction, and the
        // mode would be the twelfth. It must not be read as a mode, so the D of the GLL before it
        // stays on show.
        QTest::newRow("RMC one field short has no mode")
            << QStringList{QString::fromStdString(sentence("GPGLL,5012.790800,N,00806.879600,W,130711,A,D")),
                           "$GPRMC,130711.00,A,5012.790800,N,00806.879600,W,0.5,3.0,010611,,A*6A"}
            << "Posn: differential GNSS fix" << "Posn: differential GNSS fix";
        QTest::newRow("GLL after a lost fix") << QStringList{lostGll, QString::fromStdString(gll("GP", "A"))}
                                              << "Posn: autonomous GNSS fix" << "Posn: autonomous GNSS fix";
        // The last A is the status. With Any GNSS it is not taken for a mode; without it, it is
        // shown as one.
        QTest::newRow("GLL of NMEA 2.0 has no mode")
            << QStringList{QString::fromStdString(sentence("GPGLL,4807.038,N,01131.000,E,123521,A"))} << "...."
            << "Posn: autonomous GNSS fix";
    }
    void modeIndicator()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, anyGnss);
        QFETCH(QString, plain);
        for (const bool any : {true, false}) {
            Core core(any ? " /GN" : "");
            for (const QString &l : lines)
                core.feed(l.toStdString());
            QCOMPARE(core.field(Field::Mode), any ? anyGnss : plain);
        }
    }

    // A receiver that loses its fix and finds it again: with Any GNSS no half text appears, the
    // locator keeps its length and the mode follows the fix; without it the empty fields show,
    // as they always have.
    void lostFixInARecording_data()
    {
        QTest::addColumn<QString>("options");
        QTest::addColumn<QStringList>("halfTexts");
        QTest::addColumn<QString>("lastMode");
        QTest::newRow("Any GNSS") << " /GN" << QStringList{} << "Posn: autonomous GNSS fix";
        // The texts are in sorted order because the test sorts what it has seen before comparing.
        QTest::newRow("without it") << "" << QStringList{"Alt:  M ", "Date: --20 UTC ", "GeoID Ht:  M", "No. sats:  "}
                                    << "....";
    }
    void lostFixInARecording()
    {
        QFETCH(QString, options);
        QFETCH(QStringList, halfTexts);
        QFETCH(QString, lastMode);
        QFile file(QDir(QStringLiteral(TOLVANIC_SHARED_NMEA)).filePath("quectel.log"));
        if (!file.open(QIODevice::ReadOnly))
            QSKIP("the receiver recordings beside the project (TOLVANIC_SHARED_NMEA) are absent");
        // These are the texts the four fields show when their value is empty; the spelling must
        // match the row above exactly.
        const QStringList half{"Date: --20 UTC ", "No. sats:  ", "Alt:  M ", "GeoID Ht:  M"};
        Core core(options.toStdString());
        QSet<QString> seen;
        qsizetype longestLocator = 0;
        // Splitting at '\n' can leave a '\r' at the end of a line, which trimmedLine() removes.
        for (const QByteArray &line : file.readAll().split('\n')) {
            QVERIFY(!core.feed(trimmedLine(line)).has_value());
            // Looks after every line, not just at the end, so a half text that the next sentence
            // replaces is caught as well.
            for (const Field f : {Field::Date, Field::Satellites, Field::Altitude, Field::GeoidHeight})
                if (half.contains(core.field(f)))
                    seen.insert(core.field(f));
            const QString locator = core.field(Field::Locator);
            // The length may grow but never shrink: after this check the current length is the
            // longest so far.
            QVERIFY2(locator.size() >= longestLocator, qPrintable(locator));
            longestLocator = locator.size();
        }
        QStringList seenList = seen.values();
        // A QSet has no fixed order, so its values are sorted before the comparison.
        seenList.sort();
        QCOMPARE(seenList, halfTexts);
        QCOMPARE(core.field(Field::Mode), lastMode);
        if (!options.isEmpty())
            QCOMPARE(core.field(Field::Locator), QString("GRID: RF73IG80"));
    }

    // Valid RMC and GGA show the time as GLL does; RMC also shows the mode; void ones still do.
    void timeAndModeFromRmcAndGga()
    {
        Core core(" /GN");
        core.feed(rmc("GN", "V"));
        QCOMPARE(core.field(Field::Time), QString("Time: 12:35:19 UTC "));
        QCOMPARE(core.field(Field::Date), QString("Date: 23-03-2094 UTC "));
        QCOMPARE(core.field(Field::Mode), QString("Posn: autonomous GNSS fix"));
        QCOMPARE(core.field(Field::RawLatitude), QString("...."));
        // Moves the time on from 12:35:19 to 12:35:20, which can come from the GGA alone.
        core.feed(gga("GN", "1", "08"));
        QCOMPARE(core.field(Field::Time), QString("Time: 12:35:20 UTC "));
    }

    // The combined fix outranks single systems until the port changes, and the option may be
    // switched between two lines without resetting the display.
    void switchingTheOptionTakesEffectAtTheNextLine()
    {
        // Declared before the Core so that it is destroyed after it: the folder must exist as long
        // as the Core can write its log there.
        QTemporaryDir dir;
        Core core({}, dir.path().toStdString());
        core.feed(gga("GN", "1", "08"));
        core.feed(rmc("GN", "A"));
        QCOMPARE(core.field(Field::Locator), QString("...."));
        // Changes the option in the running Core instead of building a new one, so the fields and
        // the fix carry over.
        core.state.options.anyGnss = true;
        core.feed(gga("GN", "1", "08"));
        QCOMPARE(core.field(Field::Locator), QString("GRID: JN58SC28"));
        core.state.options.anyGnss = false;
        core.feed(rmc("GN", "A", "4907.038"));
        // With the option off the GN sentence at 49° is not used, and the earlier locator stays
        // instead of being cleared.
        QCOMPARE(core.field(Field::Locator), QString("GRID: JN58SC28"));
        QFile log(dir.filePath("PosnLog.txt"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        // 7.038' / 60 = 0.11730 and 31' / 60 = 0.51667 give the decimal degrees. What stands
        // before the ": " is not compared. The Core is still alive here, so the entry must already
        // have reached the file.
        QVERIFY(log.readAll().contains(": JN58SC28,48.11730,11.51667,No. sats: 08 \r\n"));
    }
};

// Runs without an application object, so nothing in these tests may depend on an event loop. The
// moc file has to be included below because the Q_OBJECT class is defined in this .cpp.
QTEST_APPLESS_MAIN(TestAnyGnss)
#include "tst_any_gnss.moc"
