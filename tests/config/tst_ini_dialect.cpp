// The settings file's dialect against the one that wrote users' files so far, QSettings: what
// either writes the other reads the same, a whole file written here is the same bytes, and
// lines typed by hand read alike.
#include "config/ini_storage.h"
#include "config/settings_store.h"
#include "config/station_settings.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace tolvanic;

namespace {

// A file that cannot be opened gives a marker text instead of no bytes, so a missing file does not
// compare equal to an empty one.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Replaces whatever the path held. The QTest macros return from this helper and not from the test
// that called it: a failure is recorded, but the calling test runs on.
void putFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The file object goes out of scope after this, which flushes and closes it, so the bytes are
    // on disk before a test hands the path to a reader.
    QCOMPARE(f.write(bytes), bytes.size());
}

// What QSettings makes of a stored value, in the terms of SettingsStorage.
StoredValue qtReading(const QString &path, const QString &key)
{
    // Section and key reach QSettings as one name joined by a slash. The object is a temporary, so
    // nothing set earlier through another one is pending in it.
    const QVariant v = QSettings(path, QSettings::IniFormat).value(key);
    // An invalid variant means the key is missing, or that the file holds @Invalid(), which
    // QSettings turns into the same thing.
    if (!v.isValid())
        return {};
    // QSettings gives a string list for an unquoted comma and a byte array for @ByteArray(...).
    // For V=a, b the result is thus OtherType with no text, and a comparison looks at the kind
    // alone.
    if (v.typeId() != QMetaType::QString)
        return {StoredValue::Kind::OtherType, {}};
    return {StoredValue::Kind::Text, v.toString().toStdString()};
}

// Turns a value into bytes that QCOMPARE can compare and print. Percent encoding makes control
// characters visible and, as the percent sign is encoded too, keeps different texts different: a,
// NUL, 1, 2 shows as a%0012, while a typed %41 shows as %2541. Blanks are exempt and stay readable
// inside the quotes.
QByteArray described(const StoredValue &v)
{
    switch (v.kind) {
    case StoredValue::Kind::Text:
        return "text \"" + QByteArray::fromStdString(v.text).toPercentEncoding(" ") + '"';
    case StoredValue::Kind::Absent:
        return "absent";
    case StoredValue::Kind::OtherType:
        return "another kind";
    case StoredValue::Kind::TooLong:
        return "too long";
    }
    // Reached for a kind that has no case above. With no default label in the switch, a compiler
    // can warn when the enumeration grows.
    return {};
}

// A file as the program's Qt-built versions left it after a while in use.
const QByteArray kExistingFile = "[Belwyn]\n"
                                 "TolvanicAnyGnss=0\n"
                                 "TolvanicBaud=4800\n"
                                 "TolvanicGrid=JO01AB12\n"
                                 "TolvanicLeft=-1200\n"
                                 "TolvanicLogStart=1\n"
                                 "TolvanicPort=1\n"
                                 "TolvanicPortNo=COM3\n"
                                 "TolvanicSavePosn=1\n"
                                 "TolvanicShowData=1\n"
                                 "TolvanicTop=40\n"
                                 "TolvanicWidth=470\n"
                                 "\n"
                                 "[PortMap]\n"
                                 "COM3=/dev/serial/by-id/usb-u-blox_GNSS_receiver-if00\n"
                                 "\n"
                                 "[Station]\n"
                                 "Js8callAddress=127.0.0.1:2442\n"
                                 "Js8callEnabled=0\n"
                                 "Share=1\n"
                                 "ShareAddress=0.0.0.0:10110\n"
                                 "WsjtxAddress=224.0.0.1:2237\n"
                                 "WsjtxEnabled=1\n"
                                 "WsjtxGridLength=6\n"
                                 "\n"
                                 "[gpsd]\n"
                                 "Host=pi.local\n"
                                 "Port=2948\n";

} // namespace

// QSettings is the reference in the two table-driven tests: each starts two copies of a file from
// the same bytes, lets QSettings work on one and IniStorage on the other, then compares readings
// and whole files. The temporary folder belongs to the test object and so serves all rows, which
// is why path() must give each row names of its own.
class TestIniDialect : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString path(const char *what) const
    {
        // Function, row and purpose together make the name, so no row starts from a file another
        // row left. The row's tag goes in as a number, keeping its blanks and colons out of the
        // file name. A test without rows has a null tag, which becomes an empty string here.
        return m_dir.filePath(QString::fromLatin1(QTest::currentTestFunction()) + u'-' +
                              QString::number(qHash(QString::fromUtf8(QTest::currentDataTag()))) + u'-' +
                              QLatin1String(what) + QStringLiteral(".ini"));
    }

private slots:
    // One awkward key or value, set by QSettings in one copy of a file and here in another:
    // the two files are the same bytes, and each reads back there what the other wrote.
    void awkwardValuesBothWays_data()
    {
        // Columns hold bytes because IniStorage takes them as they are, while QSettings gets the
        // same bytes decoded from UTF-8. The names must match those in the QFETCH lines of the
        // test.
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("value"); // UTF-8
        const QByteArray s = "Belwyn";
        // This key is already in the file, so the row replaces JO01AB12 instead of adding a line.
        // The empty text must come back as Text, not as Absent.
        QTest::newRow("empty") << s << QByteArray("TolvanicGrid") << QByteArray("");
        QTest::newRow("blank in front") << s << QByteArray("V") << QByteArray(" lead");
        QTest::newRow("blank behind") << s << QByteArray("V") << QByteArray("trail ");
        QTest::newRow("only blanks") << s << QByteArray("V") << QByteArray("   ");
        QTest::newRow("tab at the ends") << s << QByteArray("V") << QByteArray("\tx\t");
        // Written without quotes, a comma would make the value a list on the way back, and the
        // reading would be OtherType.
        QTest::newRow("comma") << s << QByteArray("V") << QByteArray("COM3,COM4");
        QTest::newRow("comma and blank") << s << QByteArray("V") << QByteArray("a, b");
        QTest::newRow("semicolon") << s << QByteArray("V") << QByteArray("a;b");
        QTest::newRow("equals") << s << QByteArray("V") << QByteArray("a=b");
        QTest::newRow("quotes") << s << QByteArray("V") << QByteArray("\"quoted\" and \"");
        QTest::newRow("backslashes") << s << QByteArray("V") << QByteArray("C:\\GPS\\ends\\");
        QTest::newRow("line breaks") << s << QByteArray("V") << QByteArray("one\ntwo\r\nthree\r");
        // The literals are split so that the compiler does not take the next letters into its own
        // \x escape. The file has the same trouble: its hex escapes have no fixed length, so a hex
        // digit right after a control character must not be left looking like part of the escape.
        QTest::newRow("control and hex digit after") << s << QByteArray("V") << QByteArray("\x01" "1f\x1b" "A");
        // The length is given because the constructor would otherwise stop at the NUL: a, NUL, 1
        // and 2 are four bytes.
        QTest::newRow("NUL") << s << QByteArray("V") << QByteArray("a\0" "12", 4);
        QTest::newRow("DEL") << s << QByteArray("V") << QByteArray("x\x7f");
        // Percent escapes belong to section and key names. In a value they are plain text and must
        // not be decoded to A.
        QTest::newRow("percent") << s << QByteArray("V") << QByteArray("%41%U0041%");
        QTest::newRow("Latin-1 letters") << s << QByteArray("V") << QByteArray("Gr\xc3\xbc\xc3\x9f Jos\xc3\xa9");
        QTest::newRow("euro and CJK") << s << QByteArray("V") << QByteArray("\xe2\x82\xac \xe6\x9d\xb1\xe4\xba\xac");
        QTest::newRow("outside the BMP") << s << QByteArray("V") << QByteArray("\xf0\x9f\x93\xa1");
        // QSettings doubles a leading at sign, so @home is stored as @@home. Without that, the two
        // look-alike rows below would come back as a byte array and as no value, not as the text
        // that was set.
        QTest::newRow("at sign") << s << QByteArray("V") << QByteArray("@home");
        QTest::newRow("two at signs") << s << QByteArray("V") << QByteArray("@@");
        QTest::newRow("typed look-alike") << s << QByteArray("V") << QByteArray("@ByteArray(x)");
        QTest::newRow("invalid look-alike") << s << QByteArray("V") << QByteArray("@Invalid()");
        QTest::newRow("comment sign") << s << QByteArray("V") << QByteArray("#not a comment");
        QTest::newRow("brackets") << s << QByteArray("V") << QByteArray("[gpsd]");
        // At 1024 bytes a value must still read as Text and not as TooLong.
        QTest::newRow("1 KiB") << s << QByteArray("V") << QByteArray(1024, 'x');
        QTest::newRow("key: percent") << s << QByteArray("per%cent") << QByteArray("1");
        QTest::newRow("key: blank and punctuation") << s << QByteArray("a b;c=d[e]\"f\"") << QByteArray("1");
        QTest::newRow("key: kept as typed") << s << QByteArray("a.b-c_D9") << QByteArray("1");
        QTest::newRow("key: non-ASCII") << s << QByteArray("\xc3\xa9\xe2\x82\xac") << QByteArray("1");
        // Differs from the existing TolvanicGrid in case alone. The byte comparison settles
        // whether the old line stays beside the new one: as QSettings does it.
        QTest::newRow("key: lower case twin") << s << QByteArray("tolvanicgrid") << QByteArray("1");
        // The name sorts before the sections already there, so the row shows where a new section
        // is placed.
        QTest::newRow("new section") << QByteArray("Alpha") << QByteArray("K") << QByteArray("1");
        QTest::newRow("section: blank and percent") << QByteArray("Port Map%") << QByteArray("K") << QByteArray("1");
        // In this dialect [General] holds the keys that have no section, so a section really
        // called General is written as [%General].
        QTest::newRow("section: General") << QByteArray("General") << QByteArray("K") << QByteArray("1");
        QTest::newRow("section: lower case twin") << QByteArray("belwyn") << QByteArray("K") << QByteArray("1");
    }
    void awkwardValuesBothWays()
    {
        QFETCH(QByteArray, section);
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, value);
        const QString byQt = path("qt");
        const QString byUs = path("us");
        putFile(byQt, kExistingFile);
        putFile(byUs, kExistingFile);
        const QString qtKey = QString::fromUtf8(section) + u'/' + QString::fromUtf8(key);
        {
            // The scope ends the object's life before the file is compared. setValue reports no
            // failure itself, so sync() forces the write and status() tells whether it worked.
            QSettings qt(byQt, QSettings::IniFormat);
            qt.setValue(qtKey, QString::fromUtf8(value));
            qt.sync();
            QCOMPARE(qt.status(), QSettings::NoError);
        }
        IniStorage ours(byUs.toStdString());
        QCOMPARE(ours.write(section.toStdString(), key.toStdString(), value.toStdString()), WriteResult::Written);
        // Comparing whole files also covers what a reading would not show: order of sections and
        // keys, quoting, escapes and line ends.
        QCOMPARE(fileBytes(byUs), fileBytes(byQt));

        const StoredValue expected{StoredValue::Kind::Text, value.toStdString()};
        // Each side now reads the other's file. The IniStorage is a new one, so the answer comes
        // from the file and not from anything the writing object might hold.
        QCOMPARE(described(IniStorage(byQt.toStdString()).read(section.toStdString(), key.toStdString())),
                 described(expected));
        QCOMPARE(described(qtReading(byUs, qtKey)), described(expected));
        // The rest of the file is still there, read alike.
        QCOMPARE(described(IniStorage(byUs.toStdString()).read("Station", "WsjtxAddress")),
                 described(qtReading(byQt, QStringLiteral("Station/WsjtxAddress"))));
    }

    // Files typed or mended by hand: each line reads here as QSettings reads it, and after a
    // write both leave the same file behind.
    void handWrittenFilesReadAlike_data()
    {
        // The table has no column for the expected value: whatever QSettings reads is the
        // expectation, also for damaged lines.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<QByteArray>("key");
        const QByteArray s = "Belwyn";
        const QByteArray v = "V";
        QTest::newRow("blanks around") << QByteArray("[Belwyn]\n  V =  spaced out  \n") << s << v;
        QTest::newRow("quoted part then more") << QByteArray("[Belwyn]\nV=\"a \" b \n") << s << v;
        QTest::newRow("comment after the value") << QByteArray("[Belwyn]\nV=abc ; a comment\n") << s << v;
        QTest::newRow("semicolon in quotes") << QByteArray("[Belwyn]\nV=\"a;b\"\n") << s << v;
        QTest::newRow("unquoted list") << QByteArray("[Belwyn]\nV=a, b\n") << s << v;
        QTest::newRow("list with a quoted item") << QByteArray("[Belwyn]\nV=\"a,b\", c\n") << s << v;
        QTest::newRow("escaped blank kept") << QByteArray("[Belwyn]\nV=a\\t \n") << s << v;
        QTest::newRow("hex and octal escapes") << QByteArray("[Belwyn]\nV=\\x41\\x20ac\\101\\0\n") << s << v;
        QTest::newRow("unknown escape") << QByteArray("[Belwyn]\nV=a\\qb\\?\\'\n") << s << v;
        // The body stops right at the backslash, with no line break after it, so a reader must not
        // look for the escaped character past the end.
        QTest::newRow("backslash at the end") << QByteArray("[Belwyn]\nV=a  \\") << s << v;
        QTest::newRow("continued line") << QByteArray("[Belwyn]\nV=one\\\n two\nW=1\n") << s << v;
        // A line break inside quotes does not end the value, so [gpsd] is part of the text here
        // and opens no section.
        QTest::newRow("quote across lines") << QByteArray("[Belwyn]\nV=\"one\n[gpsd]\ntwo\"\n") << s << v;
        QTest::newRow("unpaired surrogate") << QByteArray("[Belwyn]\nV=a\\xd800b\n") << s << v;
        // Several kinds of damage in one value: a two-byte lead followed by a bracket, a four-byte
        // sequence cut after three, a byte UTF-8 does not use, and an encoded surrogate. Both
        // readers must replace them alike.
        QTest::newRow("broken UTF-8") << QByteArray("[Belwyn]\nV=a\xc3(\xf0\x9f\x98z\xff\xed\xa0\x80\n") << s << v;
        QTest::newRow("Qt 5's escapes") << QByteArray("[Belwyn]\nV=Gr\\xfc\\xdf \\x20ac\n") << s << v;
        QTest::newRow("byte array") << QByteArray("[Belwyn]\nV=@ByteArray(abc)\n") << s << v;
        QTest::newRow("variant") << QByteArray("[Belwyn]\nV=@Variant(\\0\\0\\0\\xe\\0%\\x8a\\xa5)\n") << s << v; // a date
        QTest::newRow("rectangle") << QByteArray("[Belwyn]\nV=@Rect(1 2 3 4)\n") << s << v;
        QTest::newRow("string form") << QByteArray("[Belwyn]\nV=@String(abc)\n") << s << v;
        QTest::newRow("invalid") << QByteArray("[Belwyn]\nV=@Invalid()\n") << s << v;
        QTest::newRow("single at") << QByteArray("[Belwyn]\nV=@home\n") << s << v;
        QTest::newRow("unclosed form") << QByteArray("[Belwyn]\nV=@ByteArray(abc\n") << s << v;
        QTest::newRow("duplicate key") << QByteArray("[Belwyn]\nV=1\nV=2\n") << s << v;
        QTest::newRow("section twice") << QByteArray("[Belwyn]\nV=1\n[gpsd]\nHost=x\n[Belwyn]\nW=2\n") << s << QByteArray("W");
        QTest::newRow("key case") << QByteArray("[Belwyn]\nv=1\n") << s << v;
        QTest::newRow("section case") << QByteArray("[belwyn]\nV=1\n") << s << v;
        QTest::newRow("section blanks and trailing text") << QByteArray("[ Belwyn ] trailing\nV=1\n") << s << v;
        // %20 is a blank, %55 is U and %U00e9 is the letter é, which gives the section and key
        // named in the other two columns.
        QTest::newRow("escaped section and key") << QByteArray("[Port%20Map]\n%55%U00e9=1\n") << QByteArray("Port Map")
                                                 << QByteArray("U\xc3\xa9");
        QTest::newRow("bad percent escapes") << QByteArray("[Belwyn]\nV%zz%U12=1\n") << s << QByteArray("V%zz%U12");
        QTest::newRow("General section") << QByteArray("top=1\n[General]\nmore=2\n[%General]\nK=3\n") << QByteArray("general")
                                         << QByteArray("K");
        QTest::newRow("damaged lines") << QByteArray("[Belwyn\nV=1\nno equals sign\n=empty key\n") << s << v;
        QTest::newRow("BOM, CR LF and comments") << QByteArray("\xef\xbb\xbf; made by hand\r\n[Belwyn]\r\n;V=0\r\nV=1\r\n") << s << v;
        QTest::newRow("tab and form feed") << QByteArray("[Belwyn]\n\tV\t=\t1\t\n\fW=2\n") << s << v;
        // A backslash in a key stands for a slash, so the first line is the key V/W and must not
        // be mistaken for V.
        QTest::newRow("slash in key") << QByteArray("[Belwyn]\nV\\W=1\nV=2\n") << s << v;
    }
    void handWrittenFilesReadAlike()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, section);
        QFETCH(QByteArray, key);
        const QString byQt = path("qt");
        const QString byUs = path("us");
        putFile(byQt, body);
        putFile(byUs, body);
        const QString qtKey = QString::fromUtf8(section) + u'/' + QString::fromUtf8(key);
        // The reading has to come before the writes below, which may replace the typed lines with
        // a tidied form.
        QCOMPARE(described(IniStorage(byUs.toStdString()).read(section.toStdString(), key.toStdString())),
                 described(qtReading(byQt, qtKey)));

        // The temporary is destroyed at the end of the statement, and that writes the file out.
        // Any key would do: writing one shows what each side makes of the typed lines it did not
        // touch.
        QSettings(byQt, QSettings::IniFormat).setValue(QStringLiteral("Belwyn/Written"), QStringLiteral("1"));
        QCOMPARE(IniStorage(byUs.toStdString()).write("Belwyn", "Written", "1"), WriteResult::Written);
        QCOMPARE(fileBytes(byUs), fileBytes(byQt));
    }

    // Today's file, read through the settings store as the window reads it: every value as it
    // was, and the file untouched until something is written.
    void existingFileReadUnchanged()
    {
        const QString file = path("existing");
        putFile(file, kExistingFile);
        IniStorage storage(file.toStdString());
        // Both stores work on the same storage. This one is given no section and reads [Belwyn];
        // the next reads [Station].
        SettingsStore store(storage);
        SettingsStore station(storage, kStationSection);
        // Each default passed in these checks differs from the stored value, so a read that fell
        // back to its default would show.
        QCOMPARE(store.readInteger("TolvanicLeft", 0), -1200);
        QCOMPARE(QString::fromStdString(store.readString("TolvanicGrid", {})), QStringLiteral("JO01AB12"));
        QVERIFY(store.readBool("TolvanicShowData", false));
        QVERIFY(!store.readBool("TolvanicAnyGnss", true));
        QCOMPARE(QString::fromStdString(station.readString("WsjtxAddress", {})), QStringLiteral("224.0.0.1:2237"));
        QCOMPARE(station.readInteger("WsjtxGridLength", 4), 6);
        QCOMPARE(QString::fromStdString(storage.read("PortMap", "COM3").text),
                 QStringLiteral("/dev/serial/by-id/usb-u-blox_GNSS_receiver-if00"));
        QCOMPARE(QString::fromStdString(storage.read("gpsd", "Port").text), QStringLiteral("2948"));
        // Compared before the first write, so a change made by merely reading is caught here.
        QCOMPARE(fileBytes(file), kExistingFile);

        // Writing a value it already holds gives back the file as it was.
        store.writeInteger("TolvanicTop", 40);
        // Holds because the sample text already has the order and spelling a write produces; a
        // sample edited out of that form would fail here.
        QCOMPARE(fileBytes(file), kExistingFile);
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so its moc output has to be included below
// it.
QTEST_GUILESS_MAIN(TestIniDialect)
#include "tst_ini_dialect.moc"
