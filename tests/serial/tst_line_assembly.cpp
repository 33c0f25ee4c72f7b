// The core's line assembly on streams whose line ends are not what they should be.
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
