// The one reader of "hh:mm:ss" and "hhmmss" that the clock check and the station links share.
#include "core/time_of_day.h"

#include <QTest>

using namespace tolvanic;

class TestTimeOfDay : public QObject {
    Q_OBJECT
private slots:
    void read_data()
    {
        // The streamed values must have exactly the column types, hence QByteArray, char and the
        // LL suffix even on 0 and -1.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<char>("separator");
        QTest::addColumn<qlonglong>("ms"); // -1: no time

        // 12 * 3600 + 34 * 60 + 56 = 45296 seconds, times 1000.
        QTest::newRow("shown") << QByteArray("12:34:56") << ':' << 45'296'000LL;
        QTest::newRow("midnight") << QByteArray("00:00:00") << ':' << 0LL;
        QTest::newRow("last second") << QByteArray("23:59:59") << ':' << 86'399'000LL;
        // Second 60 is accepted and gives 86'400'000, a full day, without wrapping to 0. Code that
        // uses the result as an index into a day must allow for that value.
        QTest::newRow("leap second") << QByteArray("23:59:60") << ':' << 86'400'000LL;
        QTest::newRow("hour 24") << QByteArray("24:00:00") << ':' << -1LL;
        QTest::newRow("minute 60") << QByteArray("12:60:00") << ':' << -1LL;
        QTest::newRow("second 61") << QByteArray("12:00:61") << ':' << -1LL;
        QTest::newRow("other separator") << QByteArray("12.34.56") << ':' << -1LL;
        QTest::newRow("separator as given") << QByteArray("12.34.56") << '.' << 45'296'000LL;
        QTest::newRow("letter") << QByteArray("12:3a:56") << ':' << -1LL;
        // The sign keeps the two-character width, so only a check for digits turns it away.
        QTest::newRow("sign") << QByteArray("-1:34:56") << ':' << -1LL;
        QTest::newRow("short") << QByteArray("12:34:5") << ':' << -1LL;
        QTest::newRow("empty") << QByteArray() << ':' << -1LL;
        // '\0' stands for no separator: the six digits must follow each other directly. The next
        // row shows that what comes after them is left out of the result, so .78 adds no
        // milliseconds.
        QTest::newRow("sentence") << QByteArray("123456") << '\0' << 45'296'000LL;
        QTest::newRow("sentence, fraction after") << QByteArray("123456.78") << '\0' << 45'296'000LL;
        QTest::newRow("sentence with separators") << QByteArray("12:34:56") << '\0' << -1LL;
        QTest::newRow("sentence, short") << QByteArray("12345") << '\0' << -1LL;
        QTest::newRow("sentence, blank") << QByteArray("12 456") << '\0' << -1LL;
    }

    void read()
    {
        QFETCH(QByteArray, text);
        QFETCH(char, separator);
        QFETCH(qlonglong, ms);
        const std::optional<TimeOfDay> t =
            readTimeOfDay(std::string_view(text.constData(), static_cast<std::size_t>(text.size())), separator);
        // -1 can stand for no time because the earliest valid time is 0.
        QCOMPARE(t ? qlonglong(t->millisecondsOfDay()) : -1LL, ms);
    }
};

QTEST_APPLESS_MAIN(TestTimeOfDay)
#include "tst_time_of_day.moc"
