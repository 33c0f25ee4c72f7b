// Values that do not fit: the room each label has on the form and how a text is cut to it, with
// a measure of ten pixels a character so that the expected cuts can be read off.
#include "window/text_fit.h"

#include <QTest>

using namespace tolvanic;

namespace {

int tenPerCharacter(const std::string &utf8)
{
    int characters = 0;
    for (const char c : utf8)
        characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return characters * 10;
}

} // namespace

class TestTextFit : public QObject {
    Q_OBJECT
private slots:
    void fitText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("room");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("cut");
        QTest::newRow("fits") << "abc" << 30 << "abc" << false;
        QTest::newRow("end blanks are not measured") << "abc  " << 30 << "abc  " << false;
        QTest::newRow("cut with the ellipsis in the room") << "abcdef" << 40 << "abc\u2026" << true;
        QTest::newRow("no blank before the ellipsis") << "ab cdef" << 40 << "ab\u2026" << true;
        QTest::newRow("whole characters only") << "\u00e9\u00e9\u00e9\u00e9" << 30 << "\u00e9\u00e9\u2026" << true;
        QTest::newRow("room for the ellipsis alone") << "abc" << 10 << "\u2026" << true;
        QTest::newRow("less room than the ellipsis") << "abc" << 5 << "\u2026" << true;
        QTest::newRow("RTK latitude") << "Raw Lat: 4717.11381234N " << 150 << "Raw Lat: 4717.\u2026" << true;
    }
    void fitText()
    {
        QFETCH(QString, text);
        QFETCH(int, room);
        QFETCH(QString, shown);
        QFETCH(bool, cut);
        const FittedText fitted = tolvanic::fitText(text.toStdString(), room, tenPerCharacter);
        QCOMPARE(QString::fromStdString(fitted.shown), shown);
        QCOMPARE(fitted.cut, cut);
        const std::string tip = fittedToolTip(fitted, text.toStdString(), "the hint");
        QCOMPARE(QString::fromStdString(tip), cut ? text + "\nthe hint" : QStringLiteral("the hint"));
    }

    // The room reaches to the next control on the same rows, or to the window's edge; a check
    // box whose edge only touches the row does not count, and a hidden control never does.
    void labelRoom_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("room");
        QTest::newRow("raw latitude, up to Dec:") << "Label10" << 152 - kNeighbourGap - 8;
        QTest::newRow("Dec:, up to the edge") << "Label5" << 470 - kEdgeGap - 152;
        QTest::newRow("date, past the check box above") << "Label2" << 470 - kEdgeGap - 208;
        QTest::newRow("time, up to the date") << "Label1" << 208 - kNeighbourGap - 8;
        QTest::newRow("satellites, up to Alt: half a row higher") << "Label12" << 152 - kNeighbourGap - 8;
        QTest::newRow("fix status, up to Posn:") << "Label15" << 136 - kNeighbourGap - 8;
        QTest::newRow("altitude, past the hidden capture seconds") << "Label13" << 470 - kEdgeGap - 152;
        QTest::newRow("geoid height, up to the capture box") << "Label16" << 328 - kNeighbourGap - 152;
        QTest::newRow("locator, up to the edge") << "Label7" << 470 - kEdgeGap - 256;
    }
    void labelRoom()
    {
        QFETCH(QString, label);
        QFETCH(int, room);
        const std::string name = label.toStdString();
        const FormControl *c = mainForm().findControl(name);
        QVERIFY(c);
        QCOMPARE(tolvanic::labelRoom(mainForm(), *c), room);
        QVERIFY(room >= c->width); // free room is given, never taken
    }
};

QTEST_GUILESS_MAIN(TestTextFit)
#include "tst_text_fit.moc"
