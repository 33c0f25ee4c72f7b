// The form at larger text sizes: at every common dpi no two shown controls overlap, every control
// lies inside its container and the window, and each value label keeps its room.
#include "window/form_scale.h"
#include "window/text_fit.h"

#include <QTest>

#include <algorithm>
#include <string>

using namespace tolvanic;


class TestFormScale : public QObject {
    Q_OBJECT

    static void dpis()
    {
        QTest::addColumn<int>("dpi");
        for (const int dpi : {96, 120, 144, 192})
            QTest::newRow(qPrintable(QString::number(dpi))) << dpi;
    }

private slots:
    void designDpiIsTheTable()
    {
        const ScaledForm scaled(mainForm(), 96);
        const FormLayout &s = scaled.layout();
        QCOMPARE(s.width, mainForm().width);
        QCOMPARE(s.controls.size(), mainForm().controls.size());
        for (std::size_t i = 0; i < s.controls.size(); ++i) {
            const FormControl &a = s.controls[i], &b = mainForm().controls[i];
            QVERIFY(a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height);
            QCOMPARE(a.font.pixelSize, 0); // points at 96 dpi are the design's pixels already
        }
    }

    void sizesAndFontsGrowWithTheDpi_data() { dpis(); }
    void sizesAndFontsGrowWithTheDpi()
    {
        QFETCH(int, dpi);
        const ScaledForm scaled(mainForm(), dpi);
        const FormLayout &s = scaled.layout();
        QCOMPARE(s.width, (mainForm().width * dpi + 48) / 96);
        QCOMPARE(s.maximumHeight, (mainForm().maximumHeight * dpi + 48) / 96);
        const FormControl *locator = s.findControl("Label7");
        QVERIFY(locator);
        QCOMPARE(locator->x, (256 * dpi + 48) / 96);
        // 12 points: 16 pixels at 96 dpi.
        QCOMPARE(locator->font.pixelSize, dpi == 96 ? 0 : (12 * dpi + 36) / 72);
        QCOMPARE(s.font.pixelSize, dpi == 96 ? 0 : (8 * dpi + 36) / 72);
    }

    void noOverlapAndAllInside_data() { dpis(); }
    void noOverlapAndAllInside()
    {
        QFETCH(int, dpi);
        const ScaledForm scaled(mainForm(), dpi);
        const FormLayout &s = scaled.layout();
        // The form's check boxes reach a pixel into the next row at the design size; that edge,
        // scaled, is the most two controls may share.
        const int edge = scaled.scaled(1);
        for (const FormControl &c : s.controls) {
            const std::string name(c.name);
            const FormControl *parent = s.findControl(c.parent);
            const int areaWidth = parent ? parent->width : s.width;
            const int areaHeight = parent ? parent->height : s.height;
            QVERIFY2(c.x >= 0 && c.y >= 0 && c.x + c.width <= areaWidth && c.y + c.height <= areaHeight, name.c_str());
            if (!c.visible || (c.kind == ControlKind::Label && c.wordWrap))
                continue; // hidden; or the hint line, which moves what is below it while shown
            for (const FormControl &o : s.controls) {
                if (&o == &c || o.parent != c.parent || !o.visible || (o.kind == ControlKind::Label && o.wordWrap))
                    continue;
                const int across = std::min(c.x + c.width, o.x + o.width) - std::max(c.x, o.x);
                const int down = std::min(c.y + c.height, o.y + o.height) - std::max(c.y, o.y);
                QVERIFY2(across <= edge || down <= edge, (name + " and " + std::string(o.name)).c_str());
            }
            if (c.kind == ControlKind::Label)
                QVERIFY2(c.x + labelRoom(s, c) <= areaWidth, name.c_str());
        }
    }
};

QTEST_GUILESS_MAIN(TestFormScale)
#include "tst_form_scale.moc"
