// Line assembly on its own: bytes in, sentence lines out, memory bounded whatever arrives.
#include "serial/line_assembly.h"

#include <QRandomGenerator>
#include <QTest>

using namespace tolvanic;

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
};

QTEST_APPLESS_MAIN(TestLineAssembly)
#include "tst_line_assembly.moc"
