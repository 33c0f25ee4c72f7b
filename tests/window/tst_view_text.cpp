// The texts as they cross to a view: a system's message in whatever form it came, and a locale's
// separators as the 8-bit values can carry them.
#include "window/view_text.h"

#include <QTest>

using namespace tolvanic;

class TestViewText : public QObject {
    Q_OBJECT
private slots:
    void messages_data()
    {
        // The columns hold bytes, not QString, so that no conversion by the test hides what
        // messageToUtf8 did.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("utf8");
        QTest::newRow("ASCII") << QByteArray("COM1 is gone") << QByteArray("COM1 is gone");
        QTest::newRow("UTF-8 kept") << QByteArray("Caf\xC3\xA9 \xE2\x9C\x93") << QByteArray("Caf\xC3\xA9 \xE2\x9C\x93");
        // A lone E9 before a blank is not valid UTF-8, so each byte is taken as a Latin-1
        // character: E9 becomes C3 A9 and B0 becomes C2 B0.
        QTest::newRow("Latin-1 read as such") << QByteArray("Caf\xE9 \xB0") << QByteArray("Caf\xC3\xA9 \xC2\xB0");
        // E2 opens a three-byte character but only 9C follows, so both bytes are read as Latin-1
        // and come out as two bytes each.
        QTest::newRow("a cut sequence") << QByteArray("ends in \xE2\x9C") << QByteArray("ends in \xC3\xA2\xC2\x9C");
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }
    void messages()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, utf8);
        QCOMPARE(QByteArray::fromStdString(messageToUtf8(bytes.toStdString())), utf8);
    }

    // "usual" is what comes back when the locale's separator is not exactly one character that
    // fits in a byte.
    void separators_data()
    {
        QTest::addColumn<QByteArray>("locale");
        QTest::addColumn<char>("usual");
        QTest::addColumn<char>("carried");
        QTest::newRow("comma") << QByteArray(",") << '.' << ',';
        QTest::newRow("question mark") << QByteArray("?") << ':' << '?';
        // C2 B7 decodes to U+00B7, which is at most FF and so is carried as the single byte B7.
        QTest::newRow("middle dot, within Latin-1") << QByteArray("\xC2\xB7") << ':' << '\xB7';
        // D9 AB decodes to U+066B, too large for one byte, so the usual point stands in.
        QTest::newRow("Arabic decimal, beyond Latin-1") << QByteArray("\xD9\xAB") << '.' << '.';
        QTest::newRow("two characters") << QByteArray(". ") << '.' << '.';
        QTest::newRow("none") << QByteArray() << ':' << ':';
        QTest::newRow("a broken sequence") << QByteArray("\xC2") << '.' << '.';
    }
    void separators()
    {
        QFETCH(QByteArray, locale);
        QFETCH(char, usual);
        QFETCH(char, carried);
        QCOMPARE(separatorFor(locale.toStdString(), usual), carried);
    }
};

QTEST_APPLESS_MAIN(TestViewText)
#include "tst_view_text.moc"
