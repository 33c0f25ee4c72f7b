// Any GNSS: any talker with checked checksums, a combined fix first, positions only from valid
// fixes, RMC and GGA opening the position, and no upper limit on the satellite count.
#include "core_fixture.h"

#include <QTemporaryDir>
#include <QTest>

using namespace tolvanic;
using tolvanic::test::Core;
using tolvanic::test::sentence;

namespace {

// The last A is the mode field and stays A even when status is V. The times differ by sentence,
// 12:35:19 here, :20 in gga() and :21 in gll(), so a displayed time tells which one set it.
std::string rmc(const std::string &talker, const std::string &status, const std::string &lat = "4807.038")
{
    return sentence(talker + "RMC,123519," + status + "," + lat + ",N,01131.000,E,022.4,084.4,230394,003.1,W,A");
}

std::string gga(const std::string &talker, const std::string &quality, const std::string &sats)
{
    return sentence(talker + "GGA,123520,4807.038,N,01131.000,E," + quality + "," + sats + ",0.9,545.4,M,46.9,M,,");
}

std::string gll(const std::string &talker, const std::string &status)
{
    return sentence(talker + "GLL,4807.038,N,01131.000,E,123521," + status + ",A");
}

// Replaces everything from the asterisk on: "*00" gives a wrong sum, "*7" one that is too short,
// and an empty tail removes it.
std::string withChecksum(std::string s, const std::string &tail) { return s.substr(0, s.find('*')) + tail; }

// Starts at the asterisk because the sum covers the body, which must stay as it is. Without an
// asterisk find() returns npos and the loop does not run.
std::string lowerCaseChecksum(std::string s)
{
    for (std::size_t i = s.find('*'); i < s.size(); ++i)
        s[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[i])));
    return s;
}

const char *ignoredText(IgnoredReason r)
{
    // No default, so that a compiler can warn when a reason is added. The "?" below matches no
    // expected text, so an unknown value fails the comparison.
    switch (r) {
    case IgnoredReason::None: return "";
    case IgnoredReason::BadChecksum: return "bad checksum";
    case IgnoredReason::OtherTalker: return "other talker";
    }
    return "?";
}

} // namespace

class TestAnyGnss : public QObject {
    Q_OBJECT
private slots:
    // Each row: lines fed in order; then the locator field, the raw latitude field and why the
    // last line was set aside.
    void rules_data()
    {
        QTest::addColumn<QString>("options");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("locator");
        QTest::addColumn<QString>("rawLat");
        QTest::addColumn<QString>("ignored");
        // A braced list cannot stand to the right of <<, so this builds the QStringList from the
        // std::string sentences.
        const auto L = [](std::initializer_list<std::string> l) {
            QStringList out;
            for (const std::string &s : l)
                out << QString::fromLatin1(s);
            return out;
        };
        // The eight characters rest on the 19 satellites of the GGA; the RMC after it carries no
        // count and must not shorten the locator. Rows without any count expect the six characters
        // JN58SC.
        QTest::newRow("GN receiver without GLL") << " /GN" << L({gga("GN", "1", "19"), rmc("GN", "A")})
                                                 << "GRID: JN58SC28" << "Raw Lat: 4807.038N " << "";
        QTest::newRow("with /XG") << " /GN /XG" << L({gga("GN", "1", "19"), rmc("GN", "A")}) << "GRID: JN58SC28AD"
                                  << "Raw Lat: 4807.038N " << "";
        // The fields keep their "...." and no reason is given: without the option these GN lines
        // are not reported as another talker.
        QTest::newRow("without the option nothing") << "" << L({gga("GN", "1", "19"), rmc("GN", "A")}) << "...."
                                                     << "...." << "";
        QTest::newRow("Galileo talker") << " /GN" << L({gga("GA", "1", "05"), rmc("GA", "A")}) << "GRID: JN58SC28"
                                        << "Raw Lat: 4807.038N " << "";
        // Lines that must not move the position carry 4907.038, one degree further north. If such
        // a line were used, the locator would turn from JN58SC to JN59SC and the raw latitude
        // would change too.
        QTest::newRow("void RMC keeps the position")
            << " /GN" << L({gga("GP", "1", "08"), rmc("GP", "A"), rmc("GP", "V", "4907.038")}) << "GRID: JN58SC28"
            << "Raw Lat: 4807.038N " << "";
        // Quality 0 and an empty quality both count as no fix, even with eight satellites
        // reported.
        QTest::newRow("void GGA opens nothing") << " /GN" << L({gga("GP", "0", "08")}) << "...." << "...." << "";
        QTest::newRow("empty quality opens nothing") << " /GN" << L({gga("GP", "", "08")}) << "...." << "...." << "";
        QTest::newRow("void GLL opens nothing") << " /GN" << L({gll("GP", "V")}) << "...." << "...." << "";
        QTest::newRow("valid GLL") << " /GN" << L({gll("GN", "A")}) << "GRID: JN58SC" << "Raw Lat: 4807.038N " << "";
        // NMEA 2.0: no mode field, the status ends the sentence.
        QTest::newRow("GLL without mode field")
            << " /GN" << L({sentence("GPGLL,4807.038,N,01131.000,E,123521,A")}) << "GRID: JN58SC"
            << "Raw Lat: 4807.038N " << "";
        QTest::newRow("void GLL without mode field")
            << " /GN" << L({sentence("GPGLL,4807.038,N,01131.000,E,123521,V")}) << "...." << "...." << "";
        // With no satellite field the position still opens, but only to six characters.
        QTest::newRow("GGA ending at its quality")
            << " /GN" << L({sentence("GPGGA,123520,4807.038,N,01131.000,E,1")}) << "GRID: JN58SC" << "Raw Lat: 4807.038N "
            << "";
        QTest::newRow("GGA ending at quality 0")
            << " /GN" << L({sentence("GPGGA,123520,4807.038,N,01131.000,E,0")}) << "...." << "...." << "";
        QTest::newRow("bad checksum")
            << " /GN" << L({gga("GN", "1", "08"), withChecksum(rmc("GN", "A", "4907.038"), "*00")})
            << "GRID: JN58SC28" << "Raw Lat: 4807.038N " << "bad checksum";
        QTest::newRow("lower-case checksum") << " /GN" << L({gga("GN", "1", "08"), lowerCaseChecksum(rmc("GN", "A"))})
                                             << "GRID: JN58SC28" << "Raw Lat: 4807.038N " << "";
        QTest::newRow("one checksum digit") << " /GN" << L({withChecksum(rmc("GN", "A"), "*7")}) << "...." << "...."
                                            << "bad checksum";
        // The correct sum is 19, so the line ends in *190: two right digits do not help when a
        // third character follows.
        QTest::newRow("three checksum characters")
            << " /GN" << L({rmc("GN", "A") + "0"}) << "...." << "...." << "bad checksum";
        // A missing checksum is accepted, while one that is present must be right.
        QTest::newRow("no checksum is decoded") << " /GN" << L({withChecksum(rmc("GP", "A"), "")}) << "GRID: JN58SC"
                                                << "Raw Lat: 4807.038N " << "";
        // Same talker and latitude as in the next row; only the GN fix before it makes the
        // difference.
        QTest::newRow("GP after a GN fix is another talker")
            << " /GN" << L({rmc("GN", "A"), rmc("GP", "A", "4907.038")}) << "GRID: JN58SC" << "Raw Lat: 4807.038N "
            << "other talker";
        QTest::newRow("GP while no GN has come is used")
            << " /GN" << L({rmc("GP", "A", "4907.038")}) << "GRID: JN59SC" << "Raw Lat: 4907.038N " << "";
        QTest::newRow("other lines as before") << " /GN" << L({rmc("GN", "A"), sentence("GNGSA,A,3,01,02,,,,,,,,,,,1.0,0.9,0.5")})
                                               << "GRID: JN58SC" << "Raw Lat: 4807.038N " << "";
    }
    void rules()
    {
        QFETCH(QString, options);
        QFETCH(QStringList, lines);
        QFETCH(QString, locator);
        QFETCH(QString, rawLat);
        QFETCH(QString, ignored);
        Core core(options.toStdString());
        // A line that is set aside is not a failure: feed() returns no error for it, and the
        // reason is found in state.ignored, which is compared after the last line.
        for (const QString &l : lines)
            QVERIFY(!core.feed(l.toLatin1().toStdString()).has_value());
        QCOMPARE(core.field(Field::Locator), locator);
        QCOMPARE(core.field(Field::RawLatitude), rawLat);
        QCOMPARE(QString(ignoredText(core.state.ignored)), ignored);
    }

    // The lengths are those of the locator alone, without and with /XG. From 5 satellites there
    // are eight characters, and at 8 /XG gives ten; the rows leave 6 and 7 open. An empty, zero or
    // negative count still gives a position, at six characters.
    void satelliteCounts_data()
    {
        QTest::addColumn<QString>("sats");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("extendedLength");
        QTest::newRow("none") << "" << 6 << 6;
        QTest::newRow("0") << "00" << 6 << 6;
        QTest::newRow("-1") << "-1" << 6 << 6;
        QTest::newRow("4") << "04" << 6 << 6;
        QTest::newRow("5") << "05" << 8 << 8;
        QTest::newRow("8") << "08" << 8 << 10;
        QTest::newRow("21") << "21" << 8 << 10;
        QTest::newRow("40") << "40" << 8 << 10;
    }
    void satelliteCounts()
    {
        QFETCH(QString, sats);
        QFETCH(int, length);
        QFETCH(int, extendedLength);
        // A new Core for each pass, so that no locator is left over from the one before.
        for (const bool extended : {false, true}) {
            Core core(extended ? " /GN /XG" : " /GN");
            core.feed(gga("GN", "1", sats.toStdString()));
            // The first 6 is the length of "GRID: ". The cast is there because QCOMPARE wants both
            // sides of one type.
            QCOMPARE(core.field(Field::Locator).size(), qsizetype(6 + (extended ? extendedLength : length)));
        }
    }

    void countThatIsNoNumberIsStillAnError()
    {
        // Unlike an empty or negative count, text that is not a number makes the line fail with a
        // message.
        Core core(" /GN");
        QCOMPARE(tolvanic::test::failureOf(core.feed(gga("GN", "1", "1x"))), QString("'1x' is not a valid integer value"));
    }

    // Valid RMC and GGA show the time as GLL does; RMC also shows the mode; void ones still do.
    void timeAndModeFromRmcAndGga()
    {
        Core core(" /GN");
        core.feed(rmc("GN", "V"));
        QCOMPARE(core.field(Field::Time), QString("Time: 12:35:19 UTC "));
        // The two-digit year 94 is shown as 2094.
        QCOMPARE(core.field(Field::Date), QString("Date: 23-03-2094 UTC "));
        QCOMPARE(core.field(Field::Mode), QString("Posn: autonomous GNSS fix"));
        QCOMPARE(core.field(Field::RawLatitude), QString("...."));
        core.feed(gga("GN", "1", "08"));
        QCOMPARE(core.field(Field::Time), QString("Time: 12:35:20 UTC "));
    }

    // The combined fix outranks single systems until the port changes, and the option may be
    // switched between two lines without resetting the display.
    void switchingTheOptionTakesEffectAtTheNextLine()
    {
        // Declared before core so that it is destroyed after it: the log is closed before its
        // folder is removed.
        QTemporaryDir dir;
        Core core({}, dir.path().toStdString());
        core.feed(gga("GN", "1", "08"));
        core.feed(rmc("GN", "A"));
        QCOMPARE(core.field(Field::Locator), QString("...."));
        // Set directly on the running state, so the next line already sees it. The same GGA that
        // did nothing at the start now opens the position.
        core.state.options.anyGnss = true;
        core.feed(gga("GN", "1", "08"));
        QCOMPARE(core.field(Field::Locator), QString("GRID: JN58SC28"));
        core.state.options.anyGnss = false;
        core.feed(rmc("GN", "A", "4907.038"));
        QCOMPARE(core.field(Field::Locator), QString("GRID: JN58SC28"));
        // Read while core still lives, so the entry must have reached the file by then. Opened
        // without the Text flag, which would turn the \r\n looked for below into \n.
        QFile log(dir.filePath("PosnLog.txt"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        // 4807.038 is 48 + 7.038 / 60 = 48.11730 degrees, and 01131.000 is 11 + 31 / 60 =
        // 11.51667.
        QVERIFY(log.readAll().contains(": JN58SC28,48.11730,11.51667,No. sats: 08 \r\n"));
    }
};

QTEST_APPLESS_MAIN(TestAnyGnss)
#include "tst_any_gnss.moc"
