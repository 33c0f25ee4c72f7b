// Line assembly on its own: bytes in, sentence lines out, memory bounded whatever arrives, and
// streams whose line ends are not what they should be.
#include "serial/line_assembly.h"

#include <QRandomGenerator>
#include <QStringList>
#include <QTest>

#include <stdexcept>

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
            lines.appendBytes(garbage);
            QVERIFY(lines.LineBuffer().size() < LineAssembly::kMaxLineBytes);
            QVERIFY(lines.LineBuffer().capacity() <= 2 * LineAssembly::kMaxLineBytes);
        }
        QCOMPARE(events, std::size_t(0));
        lines.appendBytes("\n$GPGLL,1\r\n");
        QCOMPARE(events, std::size_t(2));
        QCOMPARE(QString::fromStdString(lines.CurrentSentence()), QString("$GPGLL,1"));
    }

    // Dropping the half line a lost device left behind only empties the buffer: no line, no
    // activity, the last sentence stays.
    void discardingAPartialLineOnlyEmptiesTheBuffer()
    {
        LineAssembly lines;
        std::vector<std::string> sentences;
        lines.setRawSentenceHandler([&](const std::string &s) { sentences.push_back(s); });
        lines.appendBytes("$GPGLL,1*00\r\n");
        QVERIFY(lines.activityTick());

        lines.appendBytes(" junk$");
        lines.discardPartialLine();
        QCOMPARE(lines.LineBuffer(), std::string());
        QVERIFY(!lines.DataSeen());
        QCOMPARE(lines.CurrentSentence(), std::string("$GPGLL,1*00"));

        lines.appendBytes("GPRMC,2*00\r\n");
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
            single.setDecodeHandler([&](const std::string &s) { singleLines.push_back(s); });
            runs.setDecodeHandler([&](const std::string &s) { runLines.push_back(s); });
            // Some buffers start part full, the way a previous delivery leaves them.
            const std::string prefix(rng.bounded(quint32(LineAssembly::kMaxLineBytes + 1)), 'p');
            for (const char c : prefix + bytes)
                single.appendBytes(std::string_view(&c, 1));
            runs.appendBytes(prefix);
            runs.appendBytes(bytes);
            QCOMPARE(runLines, singleLines);
            QCOMPARE(runs.LineBuffer(), single.LineBuffer());
        }
    }

    // What a source's delivery sees, in order: each run as it goes in, then the line it ends,
    // then afterLine; a line whose handler throws, and a delivery that is told to stop.
    void deliveryOrder_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("failAt");  // a line whose decoder throws
        QTest::addColumn<int>("stopAfterLines"); // goOn turns false after this many lines; -1 never
        QTest::addColumn<QString>("events");
        QTest::addColumn<QByteArray>("buffer");

        QTest::newRow("two lines and a tail")
            << QByteArray("a\r\nb\nc") << QByteArray() << -1
            << "run a\r\n|line a|after ok|run b\n|line b|after ok|run c" << QByteArray("c");
        QTest::newRow("a throwing line does not stop the next")
            << QByteArray("a\nbad\nc\n") << QByteArray("bad") << -1
            << "run a\n|line a|after ok|run bad\n|line bad|after bad|run c\n|line c|after ok" << QByteArray();
        QTest::newRow("stopped after the first line: the rest is dropped")
            << QByteArray("a\nb\nc") << QByteArray() << 1 << "run a\n|line a|after ok" << QByteArray();
        QTest::newRow("stopped before any line: the run stays, its line does not go out")
            << QByteArray("a\nb\n") << QByteArray() << 0 << "run a\n" << QByteArray("a\n");
    }
    void deliveryOrder()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, failAt);
        QFETCH(int, stopAfterLines);
        QFETCH(QString, events);
        QFETCH(QByteArray, buffer);
        LineAssembly lines;
        QStringList seen;
        int linesOut = 0;
        lines.setDecodeHandler([&](const std::string &s) {
            seen << "line " + QString::fromStdString(s);
            ++linesOut;
            if (!failAt.isEmpty() && s == failAt.toStdString())
                throw std::runtime_error(s);
        });
        LineDelivery delivery;
        delivery.afterRun = [&](std::string_view run) { seen << "run " + QString::fromUtf8(run.data(), qsizetype(run.size())); };
        delivery.afterLine = [&](std::exception_ptr e) {
            try {
                if (e)
                    std::rethrow_exception(e);
                seen << "after ok";
            } catch (const std::runtime_error &error) {
                seen << QStringLiteral("after ") + error.what();
            }
        };
        if (stopAfterLines >= 0)
            delivery.goOn = [&] { return linesOut < stopAfterLines; };
        lines.appendBytes(std::string_view(bytes.constData(), std::size_t(bytes.size())), delivery);
        QCOMPARE(seen.join('|'), events);
        QCOMPARE(QByteArray::fromStdString(lines.LineBuffer()), buffer);
    }

    // Without afterLine the exception goes on to the caller and the rest of the delivery waits
    // for nobody: it is dropped, and the buffer is empty for the next line.
    void exceptionWithoutAfterLineReachesTheCaller()
    {
        LineAssembly lines;
        std::vector<std::string> sentences;
        lines.setDecodeHandler([&](const std::string &s) {
            sentences.push_back(s);
            if (s == "bad")
                throw std::runtime_error("bad line");
        });
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, lines.appendBytes("a\nbad\nc\n"));
        QCOMPARE(lines.LineBuffer(), std::string());
        QCOMPARE(lines.appendBytes("d\n"), std::size_t(1));
        QCOMPARE(sentences, (std::vector<std::string>{"a", "bad", "d"}));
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
            events += assembly.appendBytes(std::string_view(stream.constData() + at, std::min(piece, stream.size() - at)));
        QCOMPARE(assembly.CrOnlyLineEnds(), crOnly);
        QCOMPARE(notices, crOnly ? 1 : 0);
        // Line feeds stay the only line end.
        QCOMPARE(events, std::size_t(stream.count('\n')));
    }
};

QTEST_GUILESS_MAIN(TestLineAssembly)
#include "tst_line_assembly.moc"
