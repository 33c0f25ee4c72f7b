#include "core/display_fields.h"

#include <QTest>
#include <string>

using namespace tolvanic;

class TestDisplayFields : public QObject {
    Q_OBJECT
private slots:
    // setJoined compares and writes its pieces in words, half words and bytes: a single byte
    // that differs anywhere in a piece of any length must count as a change, and the same text
    // again must not.
    void setJoinedSeesEveryByte()
    {
        const std::string text = "4722.04455N 00832.11392E";
        for (std::size_t n = 0; n <= text.size(); ++n) {
            const std::string piece = text.substr(0, n);
            DisplayFields d;
            d.setJoined(Field::RawLatitude, {"Raw Lat: ", piece, " "});
            QCOMPARE(d.get(Field::RawLatitude), "Raw Lat: " + piece + " ");
            const std::uint64_t changes = d.changeCount(Field::RawLatitude);
            d.setJoined(Field::RawLatitude, {"Raw Lat: ", piece, " "});
            QCOMPARE(d.changeCount(Field::RawLatitude), changes);
            for (std::size_t at = 0; at < n; ++at) {
                std::string other = piece;
                other[at] ^= 0x01;
                const std::uint64_t before = d.changeCount(Field::RawLatitude);
                d.setJoined(Field::RawLatitude, {"Raw Lat: ", other, " "});
                QVERIFY2(d.changeCount(Field::RawLatitude) == before + 1,
                         qPrintable(QString("length %1, place %2").arg(n).arg(at)));
                QCOMPARE(d.get(Field::RawLatitude), "Raw Lat: " + other + " ");
                d.setJoined(Field::RawLatitude, {"Raw Lat: ", piece, " "});
            }
        }
    }
};

QTEST_APPLESS_MAIN(TestDisplayFields)
#include "tst_display_fields.moc"
