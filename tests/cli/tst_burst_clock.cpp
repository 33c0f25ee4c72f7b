// The PC clock error of the live console, from a receiver on a pseudo-terminal that sends its
// bursts as a 4800-baud receiver does: right after the second they report, byte by byte, the GLL
// last, most of a second after the burst began.
#include "core_fixture.h"
#include "process_end.h"
#include "serial/pseudo_terminal.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <thread>

using namespace tolvanic;
using namespace std::chrono;

namespace {

constexpr int kBaud = 4800;
constexpr int kChunkBytes = 4;

// A sentence with its checksum and line end.
std::string withChecksum(const std::string &body)
{
    return tolvanic::test::sentence(body) + "\r\n";
}

// hhmmss and ddmmyy of a UTC second.
std::string utcText(system_clock::time_point second, const char *format)
{
    const std::time_t t = system_clock::to_time_t(second);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[16];
    std::strftime(text, sizeof text, format, &tm);
    return text;
}

// One second of a receiver at 4800 baud, the GLL last: 410 bytes, 0.85 s on the line, so that
// the pause before the next second's burst is about 150 ms. (Much more and there would be no
// pause at all: 480 bytes fill the second.)
std::string burstFor(system_clock::time_point second)
{
    const std::string hms = utcText(second, "%H%M%S");
    const std::string date = utcText(second, "%d%m%y");
    std::string b;
    b += withChecksum("GPGGA," + hms + ",5200.451,N,00421.653,E,1,06,1.2,3,M,47,M,,");
    b += withChecksum("GPGSA,A,3,02,05,12,15,24,25,,,,,,,2.1,1.2,1.7");
    b += withChecksum("GPGSV,3,1,09,02,45,102,41,05,62,231,44,12,30,064,38,13,18,303,");
    b += withChecksum("GPGSV,3,2,09,15,55,171,45,18,09,040,,24,22,138,,25,71,287,");
    b += withChecksum("GPGSV,3,3,09,29,12,262,");
    b += withChecksum("GPRMC," + hms + ",A,5200.451,N,00421.653,E,0.1,54.7," + date + ",,");
    b += withChecksum("GPVTG,54.7,T,,M,0.1,N,0.2,K");
    b += withChecksum("GPGLL,5200.451,N,00421.653,E," + hms + ",A");
    return b;
}

// Writes the burst as the line would carry it at kBaud (ten bits a byte), starting now, on a
// schedule of its own so that a late wake-up does not stretch the rest. Returns when its last byte
// went out.
std::optional<steady_clock::time_point> writePaced(const PseudoTerminal &receiver, const std::string &burst)
{
    const auto start = steady_clock::now();
    const duration<double> perByte(10.0 / kBaud);
    for (std::size_t at = 0; at < burst.size(); at += kChunkBytes) {
        std::this_thread::sleep_until(start + duration_cast<steady_clock::duration>(perByte * static_cast<double>(at)));
        if (!receiver.write(std::string_view(burst).substr(at, kChunkBytes)))
            return std::nullopt;
    }
    return steady_clock::now();
}

// How the burst of the checked second went out: how long after its second it began, and how
// long the line was quiet before it.
struct Sent {
    milliseconds late{};
    milliseconds pause{};
};

// The bursts of the two seconds before `checked` and of `checked` itself.
std::optional<Sent> sendBursts(const PseudoTerminal &receiver, system_clock::time_point checked)
{
    Sent sent;
    std::optional<steady_clock::time_point> lastByte;
    for (auto second = checked - seconds(2); second <= checked; second += seconds(1)) {
        std::this_thread::sleep_until(second);
        const auto began = steady_clock::now();
        sent.late = duration_cast<milliseconds>(system_clock::now() - second);
        if (lastByte)
            sent.pause = duration_cast<milliseconds>(began - *lastByte);
        lastByte = writePaced(receiver, burstFor(second));
        if (!lastByte)
            return std::nullopt;
    }
    return sent;
}

// The next second ending in 0 at least three seconds ahead.
system_clock::time_point nextCheckedSecond()
{
    auto checked = time_point_cast<seconds>(system_clock::now()) + seconds(3);
    while (utcText(checked, "%S").back() != '0')
        checked += seconds(1);
    return checked;
}

// "PC clock error (M:S): mm:ss.f" as signed milliseconds (the text is the lead modulo an hour
// here; the milliseconds come without leading zeros).
std::optional<long long> shownErrorMs(const QString &label8)
{
    static const QRegularExpression form(QStringLiteral("^PC clock error \\(M:S\\): (\\d\\d):(\\d\\d)\\.(\\d{1,3})$"));
    const QRegularExpressionMatch m = form.match(label8);
    if (!m.hasMatch())
        return std::nullopt;
    const long long lead = (m.captured(1).toLongLong() * 60 + m.captured(2).toLongLong()) * 1000 + m.captured(3).toLongLong();
    return lead > 1'800'000 ? lead - 3'600'000 : lead;
}

} // namespace

class TestBurstClock : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void errorIsMeasuredFromTheStartOfTheBurst();

private:
    std::unique_ptr<QProcess> m_cli;
};

void TestBurstClock::cleanup()
{
    if (m_cli)
        test::endProcess(*m_cli);
    m_cli.reset();
}

void TestBurstClock::errorIsMeasuredFromTheStartOfTheBurst()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    PseudoTerminal receiver;
    QVERIFY2(receiver.ok(), receiver.error().c_str());
    m_cli = std::make_unique<QProcess>();
    QProcess &cli = *m_cli;
    cli.setWorkingDirectory(dir.path());
    cli.start(TOLVANIC_CLI, {"--port", QString::fromStdString(receiver.slavePath()), "--baud", QString::number(kBaud),
                             "--json", "--no-log"});
    QVERIFY(cli.waitForStarted());

    // The check runs at GPS seconds ending in 0: two bursts before that one give the pause that
    // marks a burst's start, and the console a second or more to open the port. A try in which
    // the test itself was held up (it began the burst late, or left less than the pause that a
    // receiver leaves) says nothing about the console and is made again ten seconds later.
    QByteArray out;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        const auto checked = nextCheckedSecond();
        const std::optional<Sent> sent = sendBursts(receiver, checked);
        QVERIFY(sent);
        if (sent->late > milliseconds(20) || sent->pause < milliseconds(120)) {
            qInfo("try %d: the test began the burst %lld ms late after a pause of %lld ms; once more", attempt,
                  static_cast<long long>(sent->late.count()), static_cast<long long>(sent->pause.count()));
            continue;
        }
        const QByteArray gll = "$GPGLL,5200.451,N,00421.653,E," + QByteArray::fromStdString(utcText(checked, "%H%M%S"));
        QTRY_VERIFY_WITH_TIMEOUT((out += cli.readAllStandardOutput()).contains(gll), 10000);

        QString label8;
        for (const QByteArray &line : out.split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o.value("sentence").toString().toLatin1().startsWith(gll))
                label8 = o.value("Label8").toString();
        }
        const std::optional<long long> shown = shownErrorMs(label8);
        QVERIFY2(shown, qPrintable(label8));
        const QString verdict = QStringLiteral("shown %1 ms; the burst began %2 ms after its second")
                                    .arg(*shown)
                                    .arg(sent->late.count());
        qInfo("%s", qPrintable(verdict));
        QVERIFY2(std::abs(*shown) <= 50, qPrintable(verdict));
        return;
    }
    QFAIL("the test could not send its bursts on time in three tries");
}

QTEST_GUILESS_MAIN(TestBurstClock)
#include "tst_burst_clock.moc"
