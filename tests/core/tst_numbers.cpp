/*
 * Checks the conversions between text and numbers, and the byte comparison sameBytes. The parsers
 * return an empty optional for text they refuse, while readDecimal throws; the append functions
 * add their text to the end of a string the caller owns. Most slots run over a table of rows, and
 * the fixed format is also held against a slow reference built on printf, over many generated
 * values.
 */
#include "core/errors.h"
#include "core/numbers.h"
#include "core/same_bytes.h"

#include <QRandomGenerator>
#include <QTest>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <limits>

using namespace tolvanic;

class TestNumbers : public QObject {
    Q_OBJECT
private slots:
    void parseDecimal_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<char>("sep");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("value");
        QTest::newRow("integer") << QByteArray("27") << '.' << true << 27.0;
        // Blanks and tabs around the number are skipped, but not every white space is: the line
        // feed row further down is refused.
        QTest::newRow("blanks and tabs around") << QByteArray(" \t-12.5 \t") << '.' << true << -12.5;
        QTest::newRow("plus sign") << QByteArray("+3") << '.' << true << 3.0;
        QTest::newRow("trailing point") << QByteArray("4916.") << '.' << true << 4916.0;
        QTest::newRow("leading point") << QByteArray(".5") << '.' << true << 0.5;
        QTest::newRow("exponent") << QByteArray("1.5e3") << '.' << true << 1500.0;
        // The given separator replaces the point instead of joining it, so with a comma 12,426 is
        // read and 12.426 in the next row is refused.
        QTest::newRow("comma locale") << QByteArray("12,426") << ',' << true << 12.426;
        QTest::newRow("point in comma locale") << QByteArray("12.426") << ',' << false << 0.0;
        // The two ends of the range differ: a value too small for a double is accepted as 0, one
        // too large is refused.
        QTest::newRow("underflow is zero") << QByteArray("1e-400") << '.' << true << 0.0;
        QTest::newRow("overflow") << QByteArray("1e400") << '.' << false << 0.0;
        QTest::newRow("empty") << QByteArray("") << '.' << false << 0.0;
        QTest::newRow("blank only") << QByteArray("  ") << '.' << false << 0.0;
        QTest::newRow("lone point") << QByteArray(".") << '.' << false << 0.0;
        QTest::newRow("lone sign") << QByteArray("-") << '.' << false << 0.0;
        QTest::newRow("two signs") << QByteArray("+-1") << '.' << false << 0.0;
        // strtod would take inf, nan and 0x10, so a parser resting on it alone would fail these
        // three rows.
        QTest::newRow("inf") << QByteArray("inf") << '.' << false << 0.0;
        QTest::newRow("nan") << QByteArray("nan") << '.' << false << 0.0;
        QTest::newRow("hex") << QByteArray("0x10") << '.' << false << 0.0;
        QTest::newRow("exponent without digits") << QByteArray("1e") << '.' << false << 0.0;
        QTest::newRow("inner blank") << QByteArray("1 2") << '.' << false << 0.0;
        QTest::newRow("letter") << QByteArray("2X") << '.' << false << 0.0;
        QTest::newRow("line feed around") << QByteArray("\n5") << '.' << false << 0.0;
        QTest::newRow("sixteen digits") << QByteArray("1234567890.123456") << '.' << true << 1234567890.123456;
        QTest::newRow("fifteen digits") << QByteArray("-0.00000000000001") << '.' << true << -1e-14;
        QTest::newRow("two separators") << QByteArray("1.2.3") << '.' << false << 0.0;
        // 125 zeros and the seven characters of 4916.45 make 132 characters; neither the length
        // nor the leading zeros may change the value.
        QTest::newRow("125 leading zeros") << QByteArray(125, '0') + "4916.45" << '.' << true << 4916.45;
        QTest::newRow("long and damaged") << QByteArray(300, '1') + "x" << '.' << false << 0.0;
    }
    void parseDecimal()
    {
        QFETCH(QByteArray, text);
        QFETCH(char, sep);
        QFETCH(bool, ok);
        QFETCH(double, value);
        // The qualification is needed: inside the class the plain name finds this slot, which
        // takes no arguments, and hides the function under test.
        const auto r = tolvanic::parseDecimal(std::string_view(text.constData(), text.size()), sep);
        QCOMPARE(r.has_value(), ok);
        // A refused row's 0.0 only fills the column and is not compared. QCOMPARE takes two
        // doubles as equal within about one part in 10^12, but an expected 0 is met only by 0.
        if (ok)
            QCOMPARE(*r, value);
    }

    void readDecimalQuotesTheText()
    {
        // parseDecimal refuses the same 2X with an empty optional; here the refusal has to arrive
        // as an exception. Without one, QFAIL records the failure and leaves the slot.
        try {
            readDecimal("2X", '.');
            QFAIL("no error");
        } catch (const ConversionError &e) {
            QCOMPARE(QString(e.what()), QString("'2X' is not a valid floating point value"));
        }
    }

    void parseInt32_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("value");
        QTest::newRow("leading zero") << QByteArray("08") << true << 8;
        QTest::newRow("negative") << QByteArray("-3") << true << -3;
        QTest::newRow("plus") << QByteArray("+7") << true << 7;
        QTest::newRow("largest") << QByteArray("2147483647") << true << 2147483647;
        QTest::newRow("too large") << QByteArray("2147483648") << false << 0;
        QTest::newRow("decimal") << QByteArray("8.0") << false << 0;
        QTest::newRow("sign only") << QByteArray("+") << false << 0;
        // A plus may lead the number, but what follows it must not bring a sign of its own: -1
        // alone would be valid.
        QTest::newRow("plus minus") << QByteArray("+-1") << false << 0;
        QTest::newRow("letters") << QByteArray("A") << false << 0;
    }
    void parseInt32()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, ok);
        QFETCH(int, value);
        const auto r = tolvanic::parseInt32(std::string_view(text.constData(), text.size()));
        QCOMPARE(r.has_value(), ok);
        if (ok)
            QCOMPARE(*r, value);
    }

    void fixed_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("south") << -(27 + 28 / 60.0 + 12.4 / 3600) << "-27.47011";
        QTest::newRow("east") << (153 + 1 / 60.0 + 16.8 / 3600) << "153.02133";
        QTest::newRow("smallest") << 0.00001 << "0.00001";
        QTest::newRow("whole") << 90.0 << "90.00000";
        QTest::newRow("west") << -180.0 << "-180.00000";
        // A double can't hold 1.000005 exactly, so the rounding goes by its 15 significant digits,
        // 1.00000500000000, and the 5 in the sixth decimal rounds up whichever side the binary
        // value lies on.
        QTest::newRow("half up") << 1.000005 << "1.00001";
        QTest::newRow("half away from zero") << -1.000005 << "-1.00001";
        QTest::newRow("carry into new digit") << 9.999996 << "10.00000";
        // Where degrees (1 to 999) are written by way of their own and where that way ends.
        QTest::newRow("one") << 1.0 << "1.00000";
        QTest::newRow("just below one rounds up to it") << 0.9999995 << "1.00000";
        // The sixth decimal is a 5, and its carry runs through every nine to give a fourth digit
        // before the point. In the next row that decimal is a 4, so nothing carries.
        QTest::newRow("carry into a fourth digit") << 999.999995 << "1000.00000";
        QTest::newRow("just below a thousand") << 999.9999949 << "999.99999";
        QTest::newRow("a thousand") << 1000.0 << "1000.00000";
        QTest::newRow("carry into a third digit") << 99.9999950000001 << "100.00000";
        QTest::newRow("negative rounds to zero keeps sign") << -0.000001 << "-0.00000";
        QTest::newRow("zero") << 0.0 << "0.00000";
        QTest::newRow("below half of last digit") << 0.000004 << "0.00000";
        QTest::newRow("exactly half of last digit") << 0.000005 << "0.00001";
        QTest::newRow("large") << 123456789.0 << "123456789.00000";
        // Exactly half way at the sixteenth digit: printf rounds to the even fifteenth.
        QTest::newRow("tie to even, down") << 123456789012344.5 << "123456789012344.00000";
        // Below 2^52 a double still holds halves exactly, so both values are true ties. The
        // rounding to 15 digits uses up the .5, which is why five zeros follow.
        QTest::newRow("tie to even, up") << 123456789012345.5 << "123456789012346.00000";
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << "inf";
        QTest::newRow("negative infinite") << -std::numeric_limits<double>::infinity() << "-inf";
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "nan";
        // Infinity keeps its minus sign but a NaN doesn't, though some printf implementations
        // write -nan for this value.
        QTest::newRow("not a number with its sign bit") << -std::numeric_limits<double>::quiet_NaN() << "nan";
    }
    void fixed()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        std::string out;
        appendFixed(out, value, 5, '.');
        QCOMPARE(QString::fromStdString(out), text);
    }

    void significant_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("digits");
        QTest::addColumn<QString>("text");
        // `digits` counts from the first nonzero digit, on both sides of the point: four before it
        // leave three after it, and the next row's five of eight leave three as well.
        QTest::newRow("latitude average") << 2734.1234 << 7 << "2734.123";
        QTest::newRow("longitude average") << 15302.5678 << 8 << "15302.568";
        QTest::newRow("whole drops separator") << 2780.0 << 7 << "2780";
        QTest::newRow("mean of two") << (2759.9990 + 2800.0010) / 2 << 7 << "2780";
        QTest::newRow("trailing zeros dropped") << 12.5 << 7 << "12.5";
        QTest::newRow("half away from zero") << 1.0000005 << 7 << "1.000001";
        QTest::newRow("tiny stays fixed") << 0.000123456789 << 7 << "0.0001234568";
        // The seventh digit rounds up to 100000.00; then the zeros after the separator and the
        // separator itself go, but those of the whole part must stay.
        QTest::newRow("rounds up a decade") << 99999.995 << 7 << "100000";
        QTest::newRow("zero") << 0.0 << 7 << "0";
        // The digit count doesn't bound the length of the text: one significant digit still gives
        // 309 characters here, where %g would write 1e+308.
        QTest::newRow("largest finite stays fixed") << 1e308 << 1 << QString("1" + QString(308, '0'));
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 7 << "inf";
        QTest::newRow("negative infinite") << -std::numeric_limits<double>::infinity() << 8 << "-inf";
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 7 << "nan";
        QTest::newRow("not a number with its sign bit") << -std::numeric_limits<double>::quiet_NaN() << 8 << "nan";
    }
    void significant()
    {
        QFETCH(double, value);
        QFETCH(int, digits);
        QFETCH(QString, text);
        std::string out;
        appendSignificant(out, value, digits, '.');
        QCOMPARE(QString::fromStdString(out), text);
    }

    // Five decimals against the rule worked by hand from printf's 15 significant digits, for
    // random positions and for texts that sit on or next to a rounding midpoint.
    void fixedFollowsPrintfRounding()
    {
        const auto reference = [](double v) {
            char e[64];
            // This is the first of two roundings: one digit before the point and 14 after it make
            // 15. For example -27.470111 gives -2.74701110000000e+01, so the digits are
            // 274701110000000 and exp10 is 1.
            std::snprintf(e, sizeof e, "%.14e", v);
            const bool negative = e[0] == '-';
            std::string digits;
            const char *p = negative ? e + 1 : e;
            for (; *p != 'e'; ++p)
                if (*p != '.')
                    digits.push_back(*p);
            const int exp10 = std::atoi(p + 1);
            // Digits for 10^exp10 down to 10^-5, zeros beyond those printf gave.
            std::string laid;
            // The loop goes one place further, to 10^-6, because that digit decides the second
            // rounding and is then dropped. With exp10 = 1 the example lays out 27470111; the last
            // 1 rounds down and 27.47011 remains.
            for (int power = std::max(exp10, 0); power >= -6; --power) {
                const int idx = exp10 - power;
                laid.push_back(idx >= 0 && idx < int(digits.size()) ? digits[idx] : '0');
            }
            const bool up = laid.back() >= '5';
            laid.pop_back();
            int i = int(laid.size()) - 1;
            // The carry turns nines into zeros from the right. For 9.999996 all six digits left
            // are nines, so i ends at -1 and a 1 is put in front, giving 10.00000.
            for (; up && i >= 0 && laid[i] == '9'; --i)
                laid[i] = '0';
            QString text = QString::fromStdString(laid);
            if (up && i >= 0)
                text[i] = QChar(laid[i] + 1);
            else if (up)
                text.prepend('1');
            while (text.size() > 6 && text[0] == '0')
                text.remove(0, 1);
            // The sign comes from printf's text and not from the rounded digits, so -0.000001
            // keeps its minus as -0.00000.
            return (negative ? "-" : "") + text.left(text.size() - 5) + "." + text.right(5);
        };
        // The fixed seed brings a failing value back when the same build runs again.
        QRandomGenerator rng(1234);
        for (int i = 0; i < 200000; ++i) {
            double v = rng.generateDouble() * 400.0 - 200.0;
            if (i % 5 == 4) // other magnitudes, from millionths to trillions
                v = std::ldexp(rng.generateDouble() + 0.5, static_cast<int>(rng.bounded(70)) - 24);
            // Reading a decimal text back gives doubles next to a midpoint. With i = 21 there are
            // 12 decimals and an added 5, so a value of 100 or more has that 5 as its sixteenth
            // digit, just where printf rounds to fifteen.
            if (i % 2) {
                // A decimal text with 15 or 16 significant digits, many ending in 5.
                const QString text = QString::number(v, 'f', 12 + i % 3) + (i % 4 == 1 ? "5" : "");
                v = text.toDouble();
            }
            std::string out;
            appendFixed(out, v, 5, '.');
            QCOMPARE(QString::fromStdString(out), reference(v));
        }
    }

    // Every length up to a few words, read in words and half words that overlap at the end: a
    // difference at any one place must show, and so must a length that differs.
    void sameBytesFindsEveryDifference()
    {
        const std::string text = "$GPGLL,4916.45,N,12311.12,W,225444,A,A*5C";
        // The text has 41 characters, so even at n = 40 the n + 1 below still yields a longer
        // string; a higher limit needs a longer text.
        for (std::size_t n = 0; n <= 40; ++n) {
            std::string a = text.substr(0, n);
            std::string b = a;
            QVERIFY2(sameBytes(a, b), qPrintable(QString("length %1").arg(n)));
            for (std::size_t at = 0; at < n; ++at) {
                // Flipping one bit guarantees a different byte, and restoring it from `a` keeps
                // the strings to a single difference at a time.
                b[at] ^= 0x20;
                QVERIFY2(!sameBytes(a, b), qPrintable(QString("length %1, place %2").arg(n).arg(at)));
                b[at] = a[at];
            }
            QVERIFY(!sameBytes(a, text.substr(0, n + 1)));
        }
    }

    // Both calls append to the same string, so this also shows that what is already in it stays in
    // place.
    void localeSeparator()
    {
        std::string out;
        appendFixed(out, -27.470111, 5, ',');
        out.push_back(' ');
        appendSignificant(out, 2734.1234, 7, ',');
        QCOMPARE(QString::fromStdString(out), QString("-27,47011 2734,123"));
    }
};

QTEST_APPLESS_MAIN(TestNumbers)
#include "tst_numbers.moc"
