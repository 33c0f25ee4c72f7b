// Line assembly on its own: bytes in, sentence lines out, memory bounded whatever arrives, and
// streams whose line ends are not what they should be.
#include "serial/line_assembly.h"

#include <QRandomGenerator>
#include <QTest>

using namespace tolvanic;

namespace {

const std::string kSentence = "$GPGLL,4916.45,N,12311.12,W,225444,A,A*1D";

std::string repeated(const std::string &line, std::size_t bytes)
{
    std::string out;
    while (out.size() < bytes)
        out += line;
    return out;
}

// Noise as a wrong baud rate gives it: no line feed, a carriage return every `crEvery` bytes.
std::string noise(std::size_t bytes, std::size_t crEvery)
{
    std::string out(bytes, '\0');
    QRandomGenerator rng(7);
    for (std::size_t i = 0; i < bytes; ++i) {
        char c = static_cast<char>(rng.bounded(256));
        if (c == '\n' || c == '\r')
            c = 'x';
        out[i] = (i % crEvery == crEvery - 1) ? '\r' : c;
    }
    return out;
}

} // namespace

class TestLineAssembly : public QObject {
    Q_OBJECT

private slots:
    // A wrong baud rate delivers bytes that never hold a line feed: memory must stay flat.
    void garbageKeepsTheLineBufferBounded()
    {
        LineAssembly lines;
        std::size_t events = 0;
        lines.setDecodeHandler([&](const std::string &) { ++events; });
        std::string garbage(1 << 20, '\0');
        QRandomGenerator rng(42);
        for (char &c : garbage) {
            c = static_cast<char>(rng.bounded(256));
            if (c == '\n')
                c = 'x';
        }
        for (int round = 0; round < 32; ++round) {
            feedAsReceived(lines, garbage);
            QVERIFY(lines.LineBuffer().size() < LineAssembly::kMaxLineBytes);
            QVERIFY(lines.LineBuffer().capacity() <= 2 * LineAssembly::kMaxLineBytes);
        }
        QCOMPARE(events, std::size_t(0));
        feedAsReceived(lines, "\n$GPGLL,1\r\n");
        QCOMPARE(events, std::size_t(2));
        QCOMPARE(QString::fromStdString(lines.CurrentSentence()), QString("$GPGLL,1"));
    }

    // A line event of another handle (the console's way to drop the half line a lost device
    // left behind) only empties the buffer: no line, no activity, the last sentence stays.
    void foreignHandleOnlyEmptiesTheBuffer()
    {
        LineAssembly lines;
        lines.DataTriggerHandle = 3;
        std::vector<std::string> sentences;
        lines.setRawSentenceHandler([&](const std::string &s) { sentences.push_back(s); });
        feedAsReceived(lines, "$GPGLL,1*00\r\n");
        QVERIFY(lines.activityTick());

        for (const char c : std::string_view(" junk$"))
            lines.appendByte(c);
        lines.lineEvent(4);
        QCOMPARE(lines.LineBuffer(), std::string());
        QVERIFY(!lines.DataSeen());
        QCOMPARE(lines.CurrentSentence(), std::string("$GPGLL,1*00"));

        feedAsReceived(lines, "GPRMC,2*00\r\n");
        QCOMPARE(sentences, (std::vector<std::string>{"$GPGLL,1*00", "GPRMC,2*00"}));
    }

    // Runs of bytes land exactly where single bytes would, also across the point where a long
    // run without a line feed starts the buffer anew.
    void runsEqualSingleBytes()
    {
        QRandomGenerator rng(7);
        for (int trial = 0; trial < 200; ++trial) {
            std::string bytes(rng.bounded(quint32(3 * LineAssembly::kMaxLineBytes)), '\0');
            for (char &c : bytes)
                c = rng.bounded(40) == 0 ? '\n' : static_cast<char>('A' + rng.bounded(26));
            LineAssembly single, runs;
            std::vector<std::string> singleLines, runLines;
            single.DataTriggerHandle = runs.DataTriggerHandle = 1;
            single.setDecodeHandler([&](const std::string &s) { singleLines.push_back(s); });
            runs.setDecodeHandler([&](const std::string &s) { runLines.push_back(s); });
            // Some buffers start part full, the way a previous delivery leaves them.
            const std::string prefix(rng.bounded(quint32(LineAssembly::kMaxLineBytes + 1)), 'p');
            for (char c : prefix + bytes) {
                single.appendByte(c);
                if (c == '\n')
                    single.lineEvent(1);
            }
            runs.appendBytes(prefix);
            feedAsReceived(runs, bytes);
            QCOMPARE(runLines, singleLines);
            QCOMPARE(runs.LineBuffer(), single.LineBuffer());
        }
    }

    void crOnlyLineEndsAreNoticedOnce_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<bool>("crOnly");
        const auto bytes = [](const std::string &s) { return QByteArray::fromStdString(s); };
        const std::size_t k = LineAssembly::kCrOnlyAfterBytes;
        QTest::newRow("CR only, 64 KiB") << bytes(repeated(kSentence + "\r", 16 * k)) << true;
        QTest::newRow("CR only, just under 4 KiB") << bytes(repeated(kSentence + "\r", k - 100)) << false;
        QTest::newRow("CR LF") << bytes(repeated(kSentence + "\r\n", 16 * k)) << false;
        QTest::newRow("good lines, then CR only")
            << bytes(repeated(kSentence + "\r\n", k) + repeated(kSentence + "\r", 2 * k)) << true;
        QTest::newRow("noise with a stray CR now and then") << bytes(noise(64 * k, 1000)) << false;
    }
    void crOnlyLineEndsAreNoticedOnce()
    {
        QFETCH(QByteArray, stream);
        QFETCH(bool, crOnly);
        LineAssembly assembly;
        int notices = 0;
        assembly.setCrOnlyHandler([&] { ++notices; });
        // Fed in pieces of uneven size, as a port delivers them.
        std::size_t events = 0;
        for (qsizetype at = 0, piece = 1; at < stream.size(); at += piece, piece = piece * 3 % 997 + 1)
            events += feedAsReceived(assembly, std::string_view(stream.constData() + at, std::min(piece, stream.size() - at)));
        QCOMPARE(assembly.CrOnlyLineEnds(), crOnly);
        QCOMPARE(notices, crOnly ? 1 : 0);
        // Line feeds stay the only line end.
        QCOMPARE(events, std::size_t(stream.count('\n')));
    }
};

QTEST_GUILESS_MAIN(TestLineAssembly)
#include "tst_line_assembly.moc"
