/*
 * Checks which advice about a receiver ReceiverHint gives, and when, by playing short scripts into
 * it. Each row of hint_data() is a list of step strings with the text expected in the window's and
 * in the console's wording. hint() turns the steps, in order, into calls on a fresh object and
 * asks for both texts once, after the last step, so a row shows only the state its script ends in.
 * Times are the milliseconds written in the steps, which lets rows stand one millisecond on either
 * side of a limit.
 */
#include "pipeline/receiver_hint.h"

#include <QTest>

using namespace tolvanic;

namespace {

// Sentences of a $GN receiver and of an old $GP one, at one per second in the steps below.
const QString gnRmc = "$GNRMC,120000.00,A,5130.00,N,00010.00,W,0.0,0.0,010124,,,A*00";
const QString gnGga = "$GNGGA,120000.00,5130.00,N,00010.00,W,1,19,0.7,50.0,M,47.0,M,,*00";
const QString gpRmcValid = "$GPRMC,120000,A,5130.00,N,00010.00,W,0.0,0.0,010124,,";
// Status V and no position, where gpRmcValid has A: a GP sentence counts towards the hint only
// with a usable position.
const QString gpRmcVoid = "$GPRMC,120000,V,,,,,,,010124,,";
const QString gpGgaValid = "$GPGGA,120000,5130.00,N,00010.00,W,1,08,1.0,50.0,M,47.0,M,,";
const QString gpGgaNoFix = "$GPGGA,120000,,,,,0,00,,,M,,M,,";
const QString gpGll = "$GPGLL,5130.00,N,00010.00,W,120000,A";
const QString gpGsv = "$GPGSV,1,1,00";

// Every second for six seconds, bytes and then the line.
QStringList everySecond(const QString &line, int from = 0, int seconds = 6)
{
    // Six seconds of steps span only five: with from = 0 the last pair is at 5 * 1000 = 5000 ms,
    // which just reaches the 5 s limit. With seconds = 5 the span would end at 4000 and the rows
    // that expect a hint would fail.
    QStringList steps;
    for (int i = 0; i < seconds; ++i) {
        const QString t = QString::number(from + i * 1000);
        steps << t + " bytes" << t + " " + line;
    }
    return steps;
}

} // namespace

class TestReceiverHint : public QObject {
    Q_OBJECT
private slots:
    // Each step is "<ms> <line>", or "<ms> bytes", "<ms> opened" (the port), "<ms> second" (the
    // tick of a second), "closed", "tick", "untick" (the Any GNSS box), "port", "cr".
    void hint_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("console");

        // The 4800 in the text is the baud rate that hint() passes to hintText; the two must
        // change together.
        const QString rate = "No NMEA sentences at 4800 baud: check the baud rate (4800 and 9600 are common)";
        QTest::newRow("nothing yet") << QStringList{} << "" << "";
        QTest::newRow("GN for 5 s: names the sentence") << everySecond(gnRmc)
            << "This receiver sends $GNRMC: tick Any GNSS to use it" << "This receiver sends $GNRMC: use --any-gnss";
        // 4999 - 0 is one millisecond short of the limit.
        QTest::newRow("GN for less than 5 s") << (QStringList{"0 " + gnRmc, "4999 " + gnRmc}) << "" << "";
        // The 5 s belong to the receiver, not to one kind of sentence: $GNRMC at 0 starts them,
        // $GNGGA at 5000 completes them and is named.
        QTest::newRow("the last one is named") << (QStringList{"0 " + gnRmc, "5000 " + gnGga})
            << "This receiver sends $GNGGA: tick Any GNSS to use it" << "This receiver sends $GNGGA: use --any-gnss";
        QTest::newRow("Galileo talker") << (QStringList{"0 $GARMC,,A", "5000 $GAGLL,,,,,,A"})
            << "This receiver sends $GAGLL: tick Any GNSS to use it" << "This receiver sends $GAGLL: use --any-gnss";
        // GP sentences lead to the hint as well when they carry a position but no $GPGLL comes.
        QTest::newRow("GP RMC valid, no GLL") << everySecond(gpRmcValid)
            << "This receiver sends $GPRMC: tick Any GNSS to use it" << "This receiver sends $GPRMC: use --any-gnss";
        QTest::newRow("GP GGA valid, no GLL") << everySecond(gpGgaValid)
            << "This receiver sends $GPGGA: tick Any GNSS to use it" << "This receiver sends $GPGGA: use --any-gnss";
        QTest::newRow("GP RMC void: nothing to use yet") << everySecond(gpRmcVoid) << "" << "";
        QTest::newRow("GP GGA quality 0") << everySecond(gpGgaNoFix) << "" << "";
        // One $GPGLL at 0 is enough to hold the hint back through five seconds of valid $GPRMC.
        QTest::newRow("GP receiver with GLL") << (QStringList{"0 " + gpGll} + everySecond(gpRmcValid, 0)) << "" << "";
        QTest::newRow("a GPGLL takes the hint away") << (everySecond(gnRmc) << "6000 " + gpGll) << "" << "";
        // The $GPGLL silences only the GP talker. The GN sentences run from 1000 to 6000 ms, a
        // full 5 s of their own.
        QTest::newRow("GN after a GPGLL still another talker") << (QStringList{"0 " + gpGll} + everySecond(gnRmc, 1000))
            << "This receiver sends $GNRMC: tick Any GNSS to use it" << "This receiver sends $GNRMC: use --any-gnss";
        QTest::newRow("ticked: no hint") << (QStringList{"tick"} + everySecond(gnRmc)) << "" << "";
        QTest::newRow("ticking takes the hint away") << (everySecond(gnRmc) << "tick" << "7000 " + gnRmc) << "" << "";
        // After the untick the count starts at 7000, and 11999 - 7000 = 4999 ms is too short; the
        // sentences before the tick no longer count.
        QTest::newRow("unticked: 5 s anew") << (everySecond(gnRmc) << "tick" << "untick" << "7000 " + gnRmc
                                                                     << "11999 " + gnRmc) << "" << "";
        QTest::newRow("other sentences do not count") << everySecond(gpGsv) << "" << "";
        QTest::newRow("port change forgets") << (everySecond(gnRmc) << "port" << "7000 " + gnRmc) << "" << "";
        QTest::newRow("bytes without lines for 5 s") << (QStringList{"0 bytes", "5000 bytes"}) << rate << rate;
        QTest::newRow("bytes for less than 5 s") << (QStringList{"0 bytes", "4999 bytes"}) << "" << "";
        // A dollar sign inside a line does not make it NMEA: "x$GP" has it in second place.
        QTest::newRow("garbage lines for 5 s") << (QStringList{"0 bytes", "100 ~x1z", "5000 bytes", "5000 x$GP"})
            << rate << rate;
        QTest::newRow("lower-case talker is no NMEA") << (QStringList{"0 bytes", "1 $gprmc", "5000 bytes"}) << rate << rate;
        QTest::newRow("NMEA lines: no rate hint") << everySecond(gpGsv) << "" << "";
        QTest::newRow("an NMEA line takes the rate hint away") << (QStringList{"0 bytes", "5000 bytes", "5001 $GPGSV"})
            << "" << "";
        // The bytes span 6 s without a sentence, enough for the rate hint, yet the CR text is the
        // one shown.
        QTest::newRow("CR-only outranks the rate") << (QStringList{"0 bytes", "cr", "6000 bytes"})
            << "Lines end in CR only: no line feed received" << "Lines end in CR only: no line feed received";
        // The bytes at 6000 are the first ones of the new port, so no 5 s have passed on it.
        QTest::newRow("port change forgets the rate") << (QStringList{"0 bytes", "5000 bytes", "port", "6000 bytes"})
            << "" << "";

        const QString silent = "No data from COM1 since it opened: check the receiver's power and cable, and the COM number";
        // Silence brings no bytes to react to, so these ticks are what lets it be noticed. mid(0,
        // 4) ends with the tick at 4000 ms, mid(2) starts with the one at 3000.
        const QStringList seconds{"1000 second", "2000 second", "3000 second", "4000 second", "5000 second"};
        QTest::newRow("opened, nothing for 4 s") << (QStringList{"0 opened"} + seconds.mid(0, 4)) << silent << silent;
        QTest::newRow("opened, nothing for less than 4 s") << QStringList{"0 opened", "3999 second"} << "" << "";
        // The ticks go on to 5000 ms, past 4 s since the opening, but the bytes at 3000 have
        // already shown that the port is alive.
        QTest::newRow("bytes at 3 s: never silent")
            << (QStringList{"0 opened", "1000 second", "2000 second", "3000 bytes", "3000 $GPGSV"} + seconds.mid(2))
            << "" << "";
        QTest::newRow("bytes take the silence away") << (QStringList{"0 opened"} + seconds.mid(0, 4) << "4500 bytes"
                                                                                              << "5000 second")
            << "" << "";
        // Bytes from 1000 to 6000 ms make the 5 s of the rate hint; the ticks among and after them
        // must not clear it.
        QTest::newRow("garbage bytes: the rate hint stays")
            << (QStringList{"0 opened", "1000 bytes", "1000 ~x1z"} + seconds << "6000 bytes" << "6000 second") << rate
            << rate;
        QTest::newRow("never opened (a replay)") << seconds << "" << "";
        QTest::newRow("closed: not silent") << (QStringList{"0 opened", "closed"} + seconds) << "" << "";
        QTest::newRow("port change forgets the opening") << (QStringList{"0 opened", "port"} + seconds) << "" << "";
        // The rate hint is due at 5000. The port opens again at 6000, and at 10000 it has been
        // mute for 4000 ms, so the newer finding wins.
        QTest::newRow("mute after a reopening outranks the rate heard before")
            << QStringList{"0 opened", "0 bytes", "5000 bytes", "closed", "6000 opened", "9999 second", "10000 second"}
            << silent << silent;
        // 7000 - 3500 = 3500 ms is under 4 s; counted from the first opening it would be 7000 and
        // the hint would show.
        QTest::newRow("reopened: its silence counts from the reopening")
            << QStringList{"0 opened", "3000 second", "closed", "3500 opened", "7000 second"} << "" << "";
    }
    void hint()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, window);
        QFETCH(QString, console);
        ReceiverHint hint;
        bool anyGnss = false;
        for (const QString &step : steps) {
            if (step == "tick" || step == "untick") {
                // Set before the call, and handed over only with the lines that follow:
                // anyGnssChanged() itself does not carry the new state.
                anyGnss = step == "tick";
                hint.anyGnssChanged();
            } else if (step == "port") {
                hint.portChanged();
            } else if (step == "cr") {
                hint.crOnlyLineEnds();
            } else if (step == "closed") {
                hint.portClosed();
            } else {
                // Split at the first blank only, so that a line may hold blanks of its own. A
                // misspelt word without a blank gives -1 here and goes in as a line at 0 ms, not
                // as an error.
                const qsizetype blank = step.indexOf(' ');
                const std::int64_t ms = step.left(blank).toLongLong();
                const QString rest = step.mid(blank + 1);
                if (rest == "bytes")
                    hint.bytesArrived(ms);
                else if (rest == "opened")
                    hint.portOpened(ms);
                else if (rest == "second")
                    hint.tick(ms);
                else
                    hint.lineArrived(rest.toLatin1().toStdString(), anyGnss, ms);
            }
        }
        QCOMPARE(QString::fromStdString(hintText(hint, 4800, "COM1", HintWording::Window)), window);
        QCOMPARE(QString::fromStdString(hintText(hint, 4800, "COM1", HintWording::Console)), console);
    }
};

QTEST_GUILESS_MAIN(TestReceiverHint)
#include "tst_receiver_hint.moc"
