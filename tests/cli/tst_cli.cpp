// The console front end as a user runs it: real files, real processes, the real recordings.
#include "cli/json_line.h"
#include "core_fixture.h"
#include "serial/line_assembly.h"
#include "serial/pseudo_terminal.h"
#include "serial/serial_test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <csignal>
#include <memory>
#include <vector>

using namespace tolvanic;

namespace {

// The outcome of one finished console run. An exitCode of -1 means that the process crashed or was
// killed, so a test that compares with 0 or a positive status fails on it without a separate
// check.
struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the console once in workDir, which also decides where PosnLog.txt lands, and returns when
// the process has ended. A null `input` leaves the child's standard input open and empty, so a run
// that reads from "-" needs a non-null one to see the end of its data.
Run runCli(const QStringList &args, const QString &workDir, const QByteArray &input = {})
{
    QProcess p;
    p.setWorkingDirectory(workDir);
    p.start(TOLVANIC_CLI, args);
    // isNull(), not isEmpty(): an empty but non-null input still closes the channel, and the child
    // reads end of file at once.
    if (!input.isNull()) {
        p.write(input);
        p.closeWriteChannel();
    }
    // The limit is two minutes, so a console that hangs costs one failed test and does not stall
    // the whole suite.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished(); // a killed run then counts as one that did not end
    }
    // exitCode() has a meaning only after a normal exit, so a crash or a kill is turned into -1
    // here.
    return Run{p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
               p.readAllStandardError()};
}

// Parses output that holds one JSON object per line. One line that does not parse empties the
// whole result, so a caller that compares the size notices it. Human-readable output gives an
// empty list for the same reason.
QList<QJsonObject> jsonLines(const QByteArray &out)
{
    QList<QJsonObject> objects;
    for (const QByteArray &l : out.split('\n')) {
        if (l.isEmpty())
            continue;
        QJsonParseError e;
        const QJsonDocument d = QJsonDocument::fromJson(l, &e);
        if (e.error != QJsonParseError::NoError)
            return {};
        objects << d.object();
    }
    return objects;
}

// The distinct field-and-square pairs of every locator shown.
QStringList squaresShown(const QList<QJsonObject> &objects)
{
    // Squares stay in the order in which they first appear, so comparing the list also checks the
    // order. From "GRID: CN89JG75", mid(6, 4) skips the six characters of "GRID: " and takes
    // "CN89".
    QStringList squares;
    for (const QJsonObject &o : objects) {
        const QString grid = o.value("Label7").toString();
        // A label with nothing after "GRID: " is passed over, or it would add an empty square to
        // the list.
        if (grid.startsWith("GRID: ") && grid.size() > 6 && !squares.contains(grid.mid(6, 4)))
            squares << grid.mid(6, 4);
    }
    return squares;
}

QString recording(const QString &name) { return QString(TOLVANIC_SHARED_NMEA) + "/" + name; }

const QByteArray kHeader = "Date   Time  : Grid,     Lat,            Long,    Sats\r\n";

// A fix that opens the position display and logs a locator, then the next second.
const QByteArray kFix = "$GPGGA,1,4916.45,N,12311.12,W,1,08,0.9,1,M,2,M,,*00\r\n"
                        "$GPGLL,4916.45,N,12311.12,W,225444,A,A*1D\r\n";
// The same place as kFix one second later: the shown time changes, the locator does not.
const QByteArray kNextSecond = "$GPGLL,4916.45,N,12311.12,W,225445,A,A*1D\r\n";

// Bytes below 0x20 other than the line feeds that end the lines, or 0x7F.
bool holdsControlBytes(const QByteArray &text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        // Where char is signed, a byte such as 0xC2 (the first half of the UTF-8 degree sign) is
        // negative and would pass as less than 0x20. The cast keeps it at 194. A carriage return
        // does count as a control byte here.
        const auto b = static_cast<unsigned char>(c);
        return (b < 0x20 && b != '\n') || b == 0x7F;
    });
}

// Call this only while the process runs. Without a process processId() is 0, and kill() with pid 0
// signals the caller's whole process group, the test itself included.
void sendSignal(const QProcess &p, int signal)
{
    ::kill(static_cast<pid_t>(p.processId()), signal);
}

} // namespace

class TestCli : public QObject {
    Q_OBJECT
private:
    // Working folder shared by the tests that leave no log behind: their runs pass --no-log or are
    // refused for their arguments. badInvocations relies on this when it checks that no
    // PosnLog.txt exists.
    QTemporaryDir m_dir;

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // What a person would check after replaying each receiver: it ends normally, every line
    // event gives one JSON object, and the locator lies where the receiver was.
    void recordings_data()
    {
        QTest::addColumn<QString>("file");
        // The squares in order of first appearance. An empty list states that the recording must
        // show no locator at all, while the run still has to end with status 0 and the full number
        // of objects.
        QTest::addColumn<QStringList>("squares");
        QTest::newRow("SiRF III, Bielefeld") << "blumax-gps009.log" << QStringList{"JO42"};
        QTest::newRow("u-blox, Lithuania, mixed line ends") << "bt451.log" << QStringList{"KO15"};
        QTest::newRow("old GLL, south and east") << "garmin48.log" << QStringList{"RE34"};
        // IM99 spans longitude -2 to 0 and latitude 39 to 40. A lost minus sign would move the
        // place to a field that starts with J, so this row guards the sign of small western
        // longitudes.
        QTest::newRow("just west of Greenwich") << "magellan315.log" << QStringList{"IM99"};
        QTest::newRow("Regina") << "pharos-360.log" << QStringList{"DO70"};
        QTest::newRow("Brussels, long") << "telit-he910.log" << QStringList{"JO20"};
        QTest::newRow("sentences run together") << "triton400.log" << QStringList{"EL96"};
        QTest::newRow("simulator mode") << "GPSmap-76S.log" << QStringList{"FM18"};
        // Latitude 0, longitude 0 gives JJ00: (0 + 180) / 20 and (0 + 90) / 10 are both 9, the
        // letter J, with nothing left over for the digits.
        QTest::newRow("garbage, then void zero positions") << "gp-320fw-2019-04-07-coldboot.log"
                                                          << QStringList{"JN58", "JJ00"};
        QTest::newRow("GGA without satellites") << "saab-r4.log" << QStringList{};
        QTest::newRow("no GLL") << "bu353s4.log" << QStringList{};
        QTest::newRow("only GN and GL fixes") << "ch-4711.log" << QStringList{};
        QTest::newRow("talker IN") << "humminbird-M37.log" << QStringList{};
        QTest::newRow("binary records and NULs") << "ac12_binary.log" << QStringList{};
        QTest::newRow("ANSI escapes") << "et-332.log" << QStringList{};
    }
    void recordings()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, squares);
        if (!QFile::exists(recording(file)))
            QSKIP("the shared receiver recordings are not beside the project");
        QFile f(recording(file));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The expected number of objects comes from the raw bytes: one per line feed. A carriage
        // return alone, or text after the last line feed, adds none.
        const qsizetype lineFeeds = f.readAll().count('\n');

        const Run run = runCli({"--replay", recording(file), "--json", "--no-log"}, m_dir.path());
        QCOMPARE(run.exitCode, 0);
        const QList<QJsonObject> objects = jsonLines(run.out);
        // The size comes first: after a parse error the list is empty, and last() below must not
        // be called on an empty list.
        QCOMPARE(objects.size(), lineFeeds);
        // Lines are numbered from 1, so the last number equals the count. Together with the size
        // this shows that none was skipped or counted twice.
        QCOMPARE(objects.last().value("line").toInteger(), lineFeeds);
        QCOMPARE(squaresShown(objects), squares);
    }

    // Every byte, at every place in a text of any length up to 40 (the writer reads sixteen or
    // eight bytes at a time, the last ones overlapping), comes out as JSON escapes it or as its
    // UTF-8 form.
    void jsonStringOfEveryByte()
    {
        // Lengths 1 to 40 have 820 places in total, and with 256 byte values each that makes
        // 209,920 strings.
        for (int length = 1; length <= 40; ++length) {
            for (int byte = 0; byte < 256; ++byte) {
                for (int at = 0; at < length; ++at) {
                    // The filler 'a' needs no escape, so the byte under test is the one character
                    // that can need different treatment, and its neighbours show whether copying
                    // around it went wrong.
                    std::string text(static_cast<std::size_t>(length), 'a');
                    text[static_cast<std::size_t>(at)] = static_cast<char>(byte);
                    std::string json;
                    cli::appendJsonString(json, text);
                    // appendJsonString writes the quotes itself. The brackets make the string an
                    // array, since a JSON document in Qt is built around an array or an object.
                    const QJsonDocument doc = QJsonDocument::fromJson("[" + QByteArray::fromStdString(json) + "]");
                    QVERIFY2(doc.isArray(), json.c_str());
                    // The explicit length matters for byte 0, which would otherwise end the text
                    // early. Latin-1 maps each byte to the code point of the same number, so 0xE9
                    // must come back as U+00E9.
                    QCOMPARE(doc.array().at(0).toString(), QString::fromLatin1(text.data(), length));
                }
            }
        }
    }

    // The writer counts the line number on in its digits: every carry (9, 99, 999 and so on) and
    // a number that does not follow the last one come out as the number itself.
    void lineNumberOverEveryCarry()
    {
        test::Core core;
        // One writer serves the whole sequence because the digits it counts on are kept between
        // calls. A new writer for each number would test no carry.
        cli::JsonLineWriter writer;
        std::vector<std::uint64_t> numbers;
        for (std::uint64_t n = 1; n <= 1100; ++n)
            numbers.push_back(n);
        // These numbers mix jumps and carries: 1100 to 9998 jumps ahead, 9999 to 10000 gains a
        // digit, 10001 to 7 goes back and loses four digits, and 8 to 99999 jumps again just
        // before the next carry.
        for (std::uint64_t n : {9998u, 9999u, 10000u, 10001u, 7u, 8u, 99999u, 100000u})
            numbers.push_back(n);
        for (std::uint64_t n : numbers) {
            std::string out;
            writer.append(out, n, "$GPVTG", core.state, nullptr);
            // The comma after the number is part of the comparison, so 10 cannot pass where 1 is
            // expected.
            const std::string head = "{\"line\":" + std::to_string(n) + ",\"sentence\":\"$GPVTG\",";
            QVERIFY2(out.compare(0, head.size(), head) == 0, out.c_str());
        }
    }

    void jsonKeysInOrderAndLatin1()
    {
        const QByteArray input = "$GPGGA,1,4916.45,N,12311.12,W,1,08,0.9,1,M,2,M,,*00\r\n"
                                 "$GPGLL,4916.45,N,12311.12,W,225444,A,A*1D\r\n"
                                 "\t\"q\x01\\\xe9 \r\n";
        const Run run = runCli({"--replay", "-", "--json", "--no-log"}, m_dir.path(), input);
        QCOMPARE(run.exitCode, 0);
        const QList<QByteArray> lines = run.out.split('\n');
        // Three lines, plus the empty piece that split() leaves after the last line feed.
        QCOMPARE(lines.size(), 4);
        // Compared as bytes, because a QJsonObject sorts its keys and would hide a wrong order.
        // The values follow from the input: 4916.45 is 49 + 16.45 / 60 = 49.27417 degrees, and
        // 0.45 of a minute is 27 seconds. 12311.12 W is -(123 + 11.12 / 60) = -123.18533, and 0.12
        // of a minute is 7.2 seconds.
        QCOMPARE(lines[1],
                 QByteArray("{\"line\":2,\"sentence\":\"$GPGLL,4916.45,N,12311.12,W,225444,A,A*1D\","
                            "\"Label1\":\"Time: 22:54:44 UTC \",\"Label2\":\"....\","
                            "\"Label5\":\"Dec: 49.27417\xc2\xb0 ^ -123.18533\xc2\xb0\","
                            "\"Label6\":\"DMS: 49 16'27\\\"  ^ -123 11'7.2000\\\" \",\"Label7\":\"GRID: CN89JG75\","
                            "\"Label8\":\"....\",\"Label10\":\"Raw Lat: 4916.45N \",\"Label11\":\"Raw Long: 12311.12W \","
                            "\"Label12\":\"No. sats: 08 \",\"Label13\":\"Alt: 1 M \",\"Label14\":\"Posn: autonomous GNSS fix\","
                            "\"Label15\":\"Fix status: GPS fix\",\"Label16\":\"GeoID Ht: 2 M\",\"LastGrid\":\"CN89JG75\","
                            "\"error\":null}"));
        // Trimmed of the tab; quote, backslash, byte 0xE9 and a control byte escaped or mapped.
        QVERIFY(lines[2].startsWith("{\"line\":3,\"sentence\":\"\\\"q\\u0001\\\\\xc3\xa9\","));
    }

    // With --any-gnss each object ends with the reason a line was set aside; without it the key
    // is absent (checked above).
    void anyGnssAddsTheIgnoredKey()
    {
        QByteArray input = "$GNRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W,A*00\r\n"
                           "$GNGGA,123520,4807.038,N,01131.000,E,1,19,0.9,545.4,M,46.9,M,,*53\r\n"
                           "$GPRMC,123521,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W,A*0C\r\n";
        // A NUL in the latitude, the checksum right for it ('~' stands for the NUL here).
        input += QByteArray("$GNRMC,123522,A,4907.0~38,N,01131.000,E,022.4,084.4,230394,003.1,W,A*10\r\n").replace('~', '\0');
        const Run run = runCli({"--replay", "-", "--json", "--no-log", "--any-gnss"}, m_dir.path(), input);
        QCOMPARE(run.exitCode, 0);
        const QList<QByteArray> lines = run.out.split('\n');
        QCOMPARE(lines.size(), 5);
        QVERIFY(lines[0].endsWith(",\"error\":null,\"ignored\":\"bad checksum\"}"));
        QVERIFY(lines[1].contains("\"Label7\":\"GRID: JN58SC28\""));
        QVERIFY(lines[1].endsWith(",\"error\":null,\"ignored\":null}"));
        QVERIFY(lines[2].endsWith(",\"error\":null,\"ignored\":\"other talker\"}"));
        QVERIFY(lines[3].contains("\"Label7\":\"GRID: JN58SC28\""));
        QVERIFY(lines[3].endsWith(",\"error\":null,\"ignored\":\"unprintable byte\"}"));
    }

    void errorsAreReportedPerLine()
    {
        // The bad satellite count "x" stands between two good lines. The third line shows that the
        // error belongs to its own line alone: it is null again and the locator is there. The
        // lines also end in a bare line feed, without a carriage return.
        const QByteArray input = "$GPGLL,4916.45,N,12311.12,W,225444,A,A*1D\n"
                                 "$GPGGA,1,4916.45,N,12311.12,W,1,x,0.9,1,M,2,M,,*00\n"
                                 "$GPGGA,1,4916.45,N,12311.12,W,1,05,0.9,1,M,2,M,,*00\n";
        const Run run = runCli({"--replay", "-", "--json", "--no-log"}, m_dir.path(), input);
        // A sentence that cannot be used is reported but does not make the run fail.
        QCOMPARE(run.exitCode, 0);
        const QList<QJsonObject> o = jsonLines(run.out);
        QCOMPARE(o.size(), 3);
        QVERIFY(o[0].value("error").isNull());
        QCOMPARE(o[1].value("error").toString(), QString("'x' is not a valid integer value"));
        QVERIFY(o[2].value("error").isNull());
        QCOMPARE(o[2].value("Label7").toString(), QString("GRID: CN89JG75"));

        // Human mode sends the same message to stderr with the line number in front, where JSON
        // mode carries it in the object.
        const Run human = runCli({"--replay", "-", "--no-log"}, m_dir.path(), input);
        QCOMPARE(human.err, QByteArray("tolvanic-cli: line 2: 'x' is not a valid integer value\n"));
    }

    void writesThePositionLogLikeTheWindow()
    {
        QTemporaryDir work;
        // Four sentences give two log lines. The two $GPGLL of the same place are logged once,
        // with eight characters. The last fix has 3 satellites and is logged with the six
        // characters CN89JG.
        const QByteArray input = "$GPGGA,1,4916.45,N,12311.12,W,1,08,0.9,1,M,2,M,,*00\r\n"
                                 "$GPGLL,4916.45,N,12311.12,W,225444,A,A*1D\r\n"
                                 "$GPGLL,4916.45,N,12311.12,W,225445,A,A*1D\r\n"
                                 "$GPGGA,1,4916.45,N,12311.12,W,1,03,0.9,1,M,2,M,,*00\r\n";
        const Run run = runCli({"--replay", "-"}, work.path(), input);
        QCOMPARE(run.exitCode, 0);
        QFile log(work.filePath("PosnLog.txt"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = log.readAll().split('\n');
        // The header, two locators and the empty piece after the last line feed.
        QCOMPARE(lines.size(), 4);
        // split() removes the line feed but leaves the carriage return, so only "\n" is put back.
        QCOMPARE(lines[0] + "\n", kHeader);
        // The time stamp is the PC's: check its shape and the rest exactly.
        QVERIFY(QRegularExpression("^\\d{6} \\d{4}: $").match(QString::fromLatin1(lines[1].left(13))).hasMatch());
        // The stamp takes 13 characters: six digits, a space, four digits, a colon and a space.
        QCOMPARE(lines[1].mid(13), QByteArray("CN89JG75,49.27417,-123.18533,No. sats: 08 \r"));
        QCOMPARE(lines[2].mid(13), QByteArray("CN89JG,49.27417,-123.18533,No. sats: 03 \r"));
        QVERIFY(lines[3].isEmpty());

        const Run human = runCli({"--replay", "-", "--no-log"}, work.path(), input);
        QVERIFY(human.out.contains("Time: 22:54:44 UTC  | GRID: CN89JG75 | Dec: 49.27417\xc2\xb0 ^ -123.18533\xc2\xb0\n"));
    }

    // A FIFO named like the log is refused, said once, and the replay runs to its end.
    void fifoNamedLikeTheLogIsRefusedOnce()
    {
        QTemporaryDir work;
        // Opening a FIFO for writing blocks until some process reads from it, and here none does.
        // A console that opened it like a plain file would hang.
        QVERIFY(::mkfifo(QFile::encodeName(work.filePath("PosnLog.txt")).constData(), 0644) == 0);
        const Run run = runCli({"--replay", QString(TOLVANIC_SOURCE_DIR) + "/data/sample-drive.nmea"}, work.path());
        // runCli gives -1 for a run that it had to kill, which is how a hang would show.
        QVERIFY2(run.exitCode >= 0, "did not end");
        // The message appears once although the replay goes on past the refusal.
        QCOMPARE(run.err.count("Cannot write \"PosnLog.txt\": Not a regular file"), 1);
        QVERIFY(run.out.contains("GRID: "));
    }

    void optionsComeFromOptionWordsOnly()
    {
        QTemporaryDir work;
        // The folder name ends in a blank and the file name starts with "/XG" once joined, so the
        // path contains something that looks like a separate option word.
        QVERIFY(QDir(work.path()).mkdir("x "));
        QFile named(work.filePath("x /XG y.nmea"));
        QVERIFY(named.open(QIODevice::WriteOnly));
        named.write("$GPGGA,1,4916.45,N,12311.12,W,1,08,0.9,1,M,2,M,,*00\n$GPGLL,4916.45,N,12311.12,W,225444,A,A*1D\n");
        named.close();
        const Run plain = runCli({"--replay", "x /XG y.nmea", "--json", "--no-log"}, work.path());
        // Eight characters: the "/XG" inside the path did not switch on the longer locator.
        QCOMPARE(jsonLines(plain.out).last().value("Label7").toString(), QString("GRID: CN89JG75"));
        const Run extended = runCli({"--replay", "x /XG y.nmea", "--json", "--no-log", "--extended-grid", "/av"}, work.path());
        const QJsonObject last = jsonLines(extended.out).last();
        // Two more letters. For the longitude, 56.81467 degrees east of -180 leaves 0.81467 within
        // its square; times 12 that is 9.776 (J), the rest times 10 is 7.76 (7), and the rest
        // times 24 is 18.24 (S).
        QCOMPARE(last.value("Label7").toString(), QString("GRID: CN89JG75ST"));
        QCOMPARE(last.value("Label10").toString(), QString("Av Lat: 4916.45 "));
    }

    void badInvocations_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing file") << QStringList{"--replay", "no-such.nmea"} << 1
                                      << "tolvanic-cli: cannot read 'no-such.nmea': No such file or directory";
        QTest::newRow("a directory") << QStringList{"--replay", "."} << 1 << "tolvanic-cli: cannot read '.': Is a directory";
        QTest::newRow("unknown option") << QStringList{"--replay", "-", "--colour"} << 2
                                        << "tolvanic-cli: unknown argument '--colour'";
        QTest::newRow("nothing to do") << QStringList{"--json"} << 2
                                       << "tolvanic-cli: give exactly one of --replay, --port, --gpsd and --list-ports";
        QTest::newRow("share without a port") << QStringList{"--port", "/dev/null", "--share"} << 2
                                              << "tolvanic-cli: --share needs [ADDRESS:]PORT, such as 10110 or 0.0.0.0:10110";
        QTest::newRow("share at a host name") << QStringList{"--port", "/dev/null", "--share=gps.example:10110"} << 2
                                              << "tolvanic-cli: --share needs [ADDRESS:]PORT, such as 10110 or 0.0.0.0:10110, "
                                                 "not 'gps.example:10110'";
        QTest::newRow("share a replay") << QStringList{"--replay", "-", "--share", "10110"} << 2
                                        << "tolvanic-cli: --share goes with --port or --gpsd";
    }
    void badInvocations()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, message);
        const Run run = runCli(args, m_dir.path());
        QCOMPARE(run.exitCode, status);
        QCOMPARE(QString::fromUtf8(run.err.split('\n').first()), message);
        QVERIFY(!QFile::exists(m_dir.filePath("PosnLog.txt")));
    }

    // A receiver fed through a slow pipe: each line shows as it comes, and a signal ends the run
    // with status 0 and nothing lost.
    void slowPipeShowsEachLineAndSignalEndsIt_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP: the terminal closed") << SIGHUP;
    }
    void slowPipeShowsEachLineAndSignalEndsIt()
    {
        QFETCH(int, signal);
        QTemporaryDir work;
        QProcess cli;
        cli.setWorkingDirectory(work.path());
        cli.start(TOLVANIC_CLI, {"--replay", "-"});
        QVERIFY(cli.waitForStarted());
        QByteArray out;
        cli.write(kFix);
        QTRY_VERIFY_WITH_TIMEOUT((out += cli.readAllStandardOutput()).contains("GRID: CN89JG75"), 10000);
        cli.write(kNextSecond);
        QTRY_VERIFY_WITH_TIMEOUT((out += cli.readAllStandardOutput()).contains("22:54:45"), 10000);

        sendSignal(cli, signal);
        QVERIFY(cli.waitForFinished(10000));
        QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
        QCOMPARE(cli.exitCode(), 0);
        QCOMPARE((out + cli.readAllStandardOutput()).count('\n'), 2);
        QCOMPARE(cli.readAllStandardError(), QByteArray());
        QFile log(work.filePath("PosnLog.txt"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QCOMPARE(log.readAll().count('\n'), 2);
    }

    // Started with the hang-up ignored (nohup), the run outlives its terminal and still ends on
    // SIGTERM.
    void ignoredHangUpStaysIgnored()
    {
        QTemporaryDir work;
        QProcess cli;
        cli.setWorkingDirectory(work.path());
        cli.setChildProcessModifier([] { std::signal(SIGHUP, SIG_IGN); });
        cli.start(TOLVANIC_CLI, {"--replay", "-"});
        QVERIFY(cli.waitForStarted());
        QByteArray out;
        cli.write(kFix);
        QTRY_VERIFY_WITH_TIMEOUT((out += cli.readAllStandardOutput()).contains("GRID: CN89JG75"), 10000);
        sendSignal(cli, SIGHUP);
        cli.write(kNextSecond);
        QTRY_VERIFY_WITH_TIMEOUT((out += cli.readAllStandardOutput()).contains("22:54:45"), 10000);
        QCOMPARE(cli.state(), QProcess::Running);
        sendSignal(cli, SIGTERM);
        QVERIFY(cli.waitForFinished(10000));
        QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
        QCOMPARE(cli.exitCode(), 0);
    }

    // Whatever a receiver or a user hands in, a terminal shows it and does not obey it.
    // A reader that stops early (`| head -1`) ends the run at once and quietly, with the status a
    // shell shows for SIGPIPE, also when the program was started with SIGPIPE ignored.
    void closedOutputEndsTheRunQuietly_data()
    {
        QTest::addColumn<QString>("pipeSignal");
        QTest::addColumn<QStringList>("mode");
        QTest::newRow("SIGPIPE as given, JSON") << QString() << QStringList{"--json"};
        QTest::newRow("SIGPIPE ignored, JSON") << QString("trap '' PIPE; ") << QStringList{"--json"};
        QTest::newRow("SIGPIPE ignored, human") << QString("trap '' PIPE; ") << QStringList{};
    }
    void closedOutputEndsTheRunQuietly()
    {
        QFETCH(QString, pipeSignal);
        QFETCH(QStringList, mode);
        QTemporaryDir work;
        // Far more output than a pipe holds, so that writes go on after the reader has gone.
        // Human mode prints a line per new second: each GLL is a second later.
        QByteArray input = kFix;
        for (int second = 0; second < 4000; ++second)
            input += QString::asprintf("$GPGLL,4916.45,N,12311.12,W,%02d%02d%02d,A,A*1D\r\n", second / 3600,
                                       second / 60 % 60, second % 60)
                         .toLatin1();
        QFile recording(work.filePath("drive.nmea"));
        QVERIFY(recording.open(QIODevice::WriteOnly));
        recording.write(input);
        recording.close();
        QProcess shell;
        shell.setWorkingDirectory(work.path());
        const QString script = pipeSignal + "\"$0\" --replay drive.nmea --no-log \"$@\" 2>err.txt | head -1 >first.txt;"
                                            " echo \"${PIPESTATUS[0]}\"";
        shell.start("bash", QStringList{"-c", script, TOLVANIC_CLI} + mode);
        QVERIFY(shell.waitForFinished(60000));
        QCOMPARE(shell.readAllStandardOutput().trimmed(), QByteArray("141"));
        QFile err(work.filePath("err.txt")), first(work.filePath("first.txt"));
        QVERIFY(err.open(QIODevice::ReadOnly) && first.open(QIODevice::ReadOnly));
        QCOMPARE(err.readAll(), QByteArray());
        QCOMPARE(first.readAll().count('\n'), 1);
    }

    // Whatever a receiver or a user hands in, a terminal shows it and does not obey it.
    void controlBytesAreShownEscaped_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("onStderr");
        QTest::addColumn<QByteArray>("expected"); // how that stream starts
        const QByteArray gga = kFix.left(kFix.indexOf('\n') + 1);
        // The time is cut into pairs before it is escaped: the six characters ESC c ESC [ 2 J
        // become "ESC c", "ESC [" and "2J" with colons between them. The input literal is split
        // after \x1b because the "c" would otherwise be read as a third hexadecimal digit.
        QTest::newRow("terminal reset in the time field")
            << QStringList{"--replay", "-", "--no-log"} << gga + "$GPGLL,4916.45,N,12311.12,W,\x1b" "c\x1b[2J,A,A*1D\r\n"
            << false << QByteArray("Time: \\x1bc:\\x1b[:2J UTC  | GRID: CN89JG75 | Dec: 49.27417\xc2\xb0 ^ -123.18533\xc2\xb0\n");
        QTest::newRow("title change in the satellite count")
            << QStringList{"--replay", "-", "--no-log"}
            << QByteArray("$GPGLL,4916.45,N,12311.12,W,225444,A,A*1D\r\n"
                          "$GPGGA,1,4916.45,N,12311.12,W,1,5\x1b]0;owned\x07" "5,0.9,1,M,2,M,,*00\r\n")
            << true << QByteArray("tolvanic-cli: line 2: '5\\x1b]0;owned\\x075' is not a valid integer value\n");
        // The null input leaves standard input open, so the run must be refused for its argument
        // before it starts to read from "-".
        QTest::newRow("delete and escape in an argument")
            << QStringList{"--replay", "-", QString::fromLatin1("--colour\x7f\x1b[31m")} << QByteArray()
            << true << QByteArray("tolvanic-cli: unknown argument '--colour\\x7f\\x1b[31m'\n");
        QTest::newRow("bell in a file name")
            << QStringList{"--replay", QString::fromLatin1("no\asuch.nmea")} << QByteArray()
            << true << QByteArray("tolvanic-cli: cannot read 'no\\x07such.nmea': No such file or directory\n");
    }
    void controlBytesAreShownEscaped()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, input);
        QFETCH(bool, onStderr);
        QFETCH(QByteArray, expected);
        const Run run = runCli(args, m_dir.path(), input);
        const QByteArray &shown = onStderr ? run.err : run.out;
        QVERIFY2(shown.startsWith(expected), shown.constData());
        // The stream that was not compared above is checked as well, so an escape that leaks to
        // the other one is caught.
        QVERIFY(!holdsControlBytes(run.out));
        QVERIFY(!holdsControlBytes(run.err));
    }

    // A script must be able to tell that position-log lines were lost (a folder stands where
    // the log should be).
    void statusTellsOfLostLogLines_data()
    {
        QTest::addColumn<bool>("logBlocked");
        QTest::addColumn<QStringList>("options");
        // Status 3 is expected when log lines were lost, also in JSON mode. With --no-log the same
        // blocked folder gives 0, because nothing was to be written.
        QTest::addColumn<int>("status");
        QTest::newRow("log written") << false << QStringList{} << 0;
        QTest::newRow("log cannot be written") << true << QStringList{} << 3;
        QTest::newRow("log cannot be written, JSON") << true << QStringList{"--json"} << 3;
        QTest::newRow("no log kept") << true << QStringList{"--no-log"} << 0;
    }
    void statusTellsOfLostLogLines()
    {
        QFETCH(bool, logBlocked);
        QFETCH(QStringList, options);
        QFETCH(int, status);
        QTemporaryDir work;
        // A folder in the place of the log cannot be opened for writing even by root, so the test
        // does not depend on the user who runs it.
        if (logBlocked)
            QVERIFY(QDir(work.path()).mkdir("PosnLog.txt"));
        // With 3 satellites the locator has six characters, which makes a second log line after
        // that of kFix. Two lines are lost in the blocked rows, yet the message below is expected
        // once.
        const QByteArray sixCharacters = "$GPGGA,1,4916.45,N,12311.12,W,1,03,0.9,1,M,2,M,,*00\r\n";
        const Run run = runCli(QStringList{"--replay", "-"} + options, work.path(), kFix + sixCharacters + kNextSecond);
        QCOMPARE(run.exitCode, status);
        // Four sentences give four objects. Human output does not parse as JSON, so jsonLines
        // returns an empty list for it.
        QCOMPARE(jsonLines(run.out).size(), options.contains("--json") ? 4 : 0);
        if (!options.contains("--json"))
            QCOMPARE(run.err.count("Cannot write \"PosnLog.txt\""), status == 3 ? 1 : 0);
    }

    // The same for a live receiver that a signal ends.
    void livePortStatusTellsOfLostLogLines_data()
    {
        QTest::addColumn<bool>("logBlocked");
        QTest::addColumn<int>("status");
        QTest::newRow("log written") << false << 0;
        QTest::newRow("log cannot be written") << true << 3;
    }
    void livePortStatusTellsOfLostLogLines()
    {
        QFETCH(bool, logBlocked);
        QFETCH(int, status);
        QTemporaryDir work;
        if (logBlocked)
            QVERIFY(QDir(work.path()).mkdir("PosnLog.txt"));
        // Declared before the process, so it is destroyed after it and the port exists for as long
        // as the console runs.
        PseudoTerminal receiver;
        QVERIFY(receiver.ok());
        QProcess cli;
        cli.setWorkingDirectory(work.path());
        cli.start(TOLVANIC_CLI, {"--port", QString::fromStdString(receiver.slavePath())});
        QVERIFY(cli.waitForStarted());
        // The port may open after the first bytes were written: repeat the fix until it shows.
        QByteArray out;
        QTRY_VERIFY_WITH_TIMEOUT(receiver.write(kFix.toStdString()) && (out += cli.readAllStandardOutput()).contains("GRID: CN89JG75"),
                                 10000);
        sendSignal(cli, SIGTERM);
        QVERIFY(cli.waitForFinished(10000));
        QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
        // The loss must show in the status even though a signal, not the end of the input, stopped
        // the run.
        QCOMPARE(cli.exitCode(), status);
    }

    // Lines that end in CR alone give no line: the user is told why, once.
    void crOnlyLineEndsAreExplained_data()
    {
        QTest::addColumn<QByteArray>("lineEnd");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("CR only") << QByteArray("\r") << QByteArray("tolvanic-cli: Lines end in CR only: no line feed received\n");
        QTest::newRow("CR LF") << QByteArray("\r\n") << QByteArray();
        QTest::newRow("LF only") << QByteArray("\n") << QByteArray();
    }
    void crOnlyLineEndsAreExplained()
    {
        QFETCH(QByteArray, lineEnd);
        QFETCH(QByteArray, message);
        QFile sample(QString(TOLVANIC_SOURCE_DIR) + "/data/sample-drive.nmea");
        QVERIFY(sample.open(QIODevice::ReadOnly));
        QByteArray bytes = sample.readAll();
        // Everything is brought to a bare line feed first. Replacing "\n" directly in a "\r\n"
        // file would leave a stray carriage return, for example "\r\r\n" in the CR LF row.
        bytes.replace("\r\n", "\n").replace("\n", lineEnd);
        QTemporaryDir work;
        QFile file(work.filePath("drive.nmea"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();

        const Run run = runCli({"--replay", file.fileName(), "--no-log"}, work.path());
        QCOMPARE(run.exitCode, 0);
        // The whole of stderr is compared, so a repeated message fails, and so does any message in
        // the two rows with line feeds.
        QCOMPARE(run.err, message);
        // Without a line feed no sentence is complete, so the output is empty exactly in the row
        // that expects the message.
        QCOMPARE(run.out.isEmpty(), !message.isEmpty());
    }

    // Five seconds of sentences that the default rules cannot use, then five of no NMEA at all:
    // each is said once on stderr, naming the option and the rate to change.
    void receiverHintsOnceEach()
    {
        QTemporaryDir work;
        PseudoTerminal receiver;
        QVERIFY(receiver.ok());
        QProcess cli;
        cli.setWorkingDirectory(work.path());
        cli.start(TOLVANIC_CLI, {"--port", QString::fromStdString(receiver.slavePath()), "--baud", "4800", "--no-log"});
        QVERIFY(cli.waitForStarted());
        const std::string gnRmc = "$GNRMC,225446.00,A,4916.45,N,12311.12,W,000.5,054.7,191194,,,A*00\r\n";
        // The noise ends in CR LF, so the console receives complete lines and the missing part is
        // the NMEA sentence, not the line end.
        const std::string noise = "\x80\xfe\x13 \xe0\x1c\r\n";
        const QByteArray anyGnss = "tolvanic-cli: This receiver sends $GNRMC: use --any-gnss\n";
        const QByteArray rate = "tolvanic-cli: No NMEA sentences at 4800 baud: check the baud rate (4800 and 9600 are "
                                "common)\n";
        QByteArray err;
        // Each retry of the macro sends one more sentence, so the port keeps receiving until the
        // hint appears, and bytes written before the console opened it do not matter.
        QTRY_VERIFY_WITH_TIMEOUT(receiver.write(gnRmc) && (err += cli.readAllStandardError()).contains(anyGnss), 30000);
        // More of the same after the hint: a second message would turn up in the final comparison.
        for (int i = 0; i < 5; ++i)
            QVERIFY(receiver.write(gnRmc));
        QTRY_VERIFY_WITH_TIMEOUT(receiver.write(noise) && (err += cli.readAllStandardError()).contains(rate), 30000);
        for (int i = 0; i < 5; ++i)
            QVERIFY(receiver.write(noise));
        // Leaves time for a wrongly repeated hint to be written before the signal ends the run.
        QTest::qWait(200);
        sendSignal(cli, SIGTERM);
        QVERIFY(cli.waitForFinished(10000));
        QCOMPARE(cli.exitCode(), 0);
        QCOMPARE(err + cli.readAllStandardError(), anyGnss + rate);
    }


    // Human mode says once when the values go stale and once when they are live again; JSON
    // carries no word of it. With Any GNSS a void fix is a spell of its own.
    void voidFixIsSaidOnceWhenItStartsAndEnds()
    {
        QTemporaryDir work;
        const QByteArray valid = "$GPRMC,225446,A,4916.45,N,12311.12,W,000.5,054.7,191194,020.3,E,A*05\r\n"
                                 "$GPGLL,4916.45,N,12311.12,W,225446,A,A*5E\r\n";
        const QByteArray voidFix = "$GPRMC,225447,V,4916.45,N,12311.12,W,000.5,054.7,191194,020.3,E,N*1C\r\n";
        // The sequence valid, void, void, valid, void gives three messages: the second void
        // sentence continues the spell and is silent, the valid pair ends it, and the last void
        // starts a new one.
        const QByteArray input = valid + voidFix + voidFix + valid + voidFix;
        const Run human = runCli({"--replay", "-", "--no-log", "--any-gnss"}, work.path(), input);
        QCOMPARE(human.exitCode, 0);
        QCOMPARE(human.err, QByteArray("tolvanic-cli: No fix: the locator is the last known\n"
                                       "tolvanic-cli: Fix again: the locator is current\n"
                                       "tolvanic-cli: No fix: the locator is the last known\n"));
        const Run json = runCli({"--replay", "-", "--no-log", "--any-gnss", "--json"}, work.path(), input);
        QCOMPARE(json.exitCode, 0);
        QCOMPARE(json.err, QByteArray());
        for (const QJsonObject &o : jsonLines(json.out))
            QVERIFY(!o.contains("stale") && !o.contains("Stale"));
    }

    // A live receiver that stops: three seconds later the console names the port and how long it
    // has been quiet; the next line ends it. Before the first line nothing shown can be stale.
    void silentReceiverIsSaidOnceWhenItStopsAndWhenItIsBack()
    {
        QTemporaryDir work;
        PseudoTerminal receiver;
        QVERIFY(receiver.ok());
        QProcess cli;
        cli.setWorkingDirectory(work.path());
        const QString device = QString::fromStdString(receiver.slavePath());
        cli.start(TOLVANIC_CLI, {"--port", device, "--baud", "4800", "--no-log"});
        QVERIFY(cli.waitForStarted());
        const std::string gll = "$GPGLL,4916.45,N,12311.12,W,225446,A,A*5E\r\n";
        QByteArray out, err;
        // The test waits until a sentence is shown, since the silence counts only after a first
        // line.
        QTRY_VERIFY_WITH_TIMEOUT(receiver.write(gll) && (out += cli.readAllStandardOutput()).contains("22:54:46"), 30000);
        const QByteArray gone = "tolvanic-cli: No data from " + device.toLocal8Bit() + " for 3 s\n";
        QTRY_VERIFY_WITH_TIMEOUT((err += cli.readAllStandardError()).contains(gone), 10000);
        QTest::qWait(1500); // still quiet: said once
        // One sentence is enough to end the silence. It is the same as before, so it is the
        // arrival of data that counts and not a new value.
        QVERIFY(receiver.write(gll));
        const QByteArray back = "tolvanic-cli: Data from " + device.toLocal8Bit() + " again\n";
        QTRY_VERIFY_WITH_TIMEOUT((err += cli.readAllStandardError()).contains(back), 10000);
        sendSignal(cli, SIGTERM);
        QVERIFY(cli.waitForFinished(10000));
        QCOMPARE(cli.exitCode(), 0);
        // Exact equality proves that each message came once and in this order, including during
        // the extra second and a half of quiet.
        QCOMPARE(err + cli.readAllStandardError(), gone + back);
    }

    // A port that opens and sends nothing: within a few seconds stderr names it and what to
    // check, once per opening, not every second; a receiver plugged in again that is mute is
    // told anew, and the first bytes end it without a word. The port is a link the test owns.
    void silentPortIsSaidOncePerOpening()
    {
        QTemporaryDir work;
        const QString link = work.filePath("gps");
        auto receiver = std::make_unique<PseudoTerminal>();
        QVERIFY(receiver->ok());
        QVERIFY(QFile::link(QString::fromStdString(receiver->slavePath()), link));
        QProcess cli;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TOLVANIC_COM1", link);
        cli.setProcessEnvironment(env);
        cli.setWorkingDirectory(work.path());
        cli.start(TOLVANIC_CLI, {"--port", "COM1", "--no-log"});
        QVERIFY(cli.waitForStarted());
        const QByteArray silent = "tolvanic-cli: No data from COM1 since it opened: check the receiver's power and "
                                  "cable, and the COM number\n";
        QByteArray err;
        QTRY_VERIFY_WITH_TIMEOUT((err += cli.readAllStandardError()).contains(silent), 10000);
        QTest::qWait(2500);
        QCOMPARE(err += cli.readAllStandardError(), silent);

        // Pulled out: the link goes first, so that no retry can open the freed number of another;
        // then the same receiver comes back, still mute.
        QVERIFY(QFile::remove(link));
        if (!test::hangUp(receiver->slavePath()))
            QSKIP("hanging up a terminal needs CAP_SYS_ADMIN");
        QTRY_VERIFY_WITH_TIMEOUT((err += cli.readAllStandardError()).contains("every second\n"), 10000);
        QVERIFY(QFile::link(QString::fromStdString(receiver->slavePath()), link));
        QTRY_VERIFY_WITH_TIMEOUT((err += cli.readAllStandardError()).count(silent) == 2, 15000);

        QByteArray out;
        const std::string gll = "$GPGLL,4916.45,N,12311.12,W,225446,A,A*5E\r\n";
        QTRY_VERIFY_WITH_TIMEOUT(receiver->write(gll) && (out += cli.readAllStandardOutput()).contains("22:54:46"), 10000);
        sendSignal(cli, SIGTERM);
        QVERIFY(cli.waitForFinished(10000));
        QCOMPARE(cli.exitCode(), 0);
        err += cli.readAllStandardError();
        const QRegularExpression expected("^" + QRegularExpression::escape(QString::fromLatin1(silent))
                                          + "tolvanic-cli: Lost [^\n]*; trying to reopen it every second\n"
                                            "tolvanic-cli: [^\n]* is back\n"
                                          + QRegularExpression::escape(QString::fromLatin1(silent)) + "$");
        QVERIFY2(expected.match(QString::fromLatin1(err)).hasMatch(), err.constData());
    }
};

// Runs with a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
