// The form's table holds together: a view that builds from it finds every container before what
// it holds, no two controls under one name, and nothing that sticks out of its container.
#include "window/form_table.h"

#include <QTest>

#include <set>
#include <string>

using namespace tolvanic;

namespace {

// An area in the container's own coordinates, which is why the test below gives it the origin 0,
// 0.
struct Box {
    int x, y, width, height;
};

bool isContainer(ControlKind kind) { return kind == ControlKind::Panel || kind == ControlKind::GroupBox; }

} // namespace

class TestFormTable : public QObject {
    Q_OBJECT
private slots:
    void namesAreUnique()
    {
        // The form's name is put in first, so a control that shares it fails just as two equal
        // controls do.
        std::set<std::string_view> seen{mainForm().name};
        for (const FormControl &c : mainForm().controls) {
            QVERIFY(!c.name.empty());
            QVERIFY2(seen.insert(c.name).second, std::string(c.name).c_str());
        }
    }

    void containersComeBeforeWhatTheyHold()
    {
        // Holds the names of the rows already passed. Each name goes in after its own checks, so a
        // control that names itself as parent fails too.
        std::set<std::string_view> before;
        for (const FormControl &c : mainForm().controls) {
            const std::string name(c.name);
            if (!c.parent.empty()) {
                QVERIFY2(before.count(c.parent), name.c_str());
                const FormControl *parent = mainForm().findControl(c.parent);
                QVERIFY2(parent && isContainer(parent->kind), name.c_str());
            }
            before.insert(c.name);
        }
    }

    void controlsLieInsideTheirContainers()
    {
        const FormLayout &form = mainForm();
        for (const FormControl &c : form.controls) {
            const std::string name(c.name);
            // A control placed straight on the form has an empty parent, for which findControl
            // gives nullptr, and is then measured against the form's size.
            const FormControl *parent = form.findControl(c.parent);
            const Box area = parent ? Box{0, 0, parent->width, parent->height} : Box{0, 0, form.width, form.height};
            QVERIFY2(c.width > 0 && c.height > 0, name.c_str());
            QVERIFY2(c.x >= area.x && c.y >= area.y, name.c_str());
            // Touching the far edge is allowed: in an area 100 wide, x 60 with width 40 passes and
            // x 61 fails.
            QVERIFY2(c.x + c.width <= area.width && c.y + c.height <= area.height, name.c_str());
        }
    }

    void sizeLiesWithinTheLimits()
    {
        const FormLayout &form = mainForm();
        QVERIFY(form.minimumWidth <= form.width && form.width <= form.maximumWidth);
        QVERIFY(form.minimumHeight <= form.height && form.height <= form.maximumHeight);
        QVERIFY(form.font.isSet());
    }

    void findControlFindsEachRowAndNothingElse()
    {
        const FormLayout &form = mainForm();
        // The addresses are compared, so the lookup must return the table's own row; an equal copy
        // would not pass.
        for (const FormControl &c : form.controls)
            QCOMPARE(form.findControl(c.name), &c);
        QCOMPARE(form.findControl(""), nullptr);
        QCOMPARE(form.findControl(form.name), nullptr);
        QCOMPARE(form.findControl("Label"), nullptr);  // no prefix match
        QCOMPARE(form.findControl("label7"), nullptr); // names are exact
    }
};

QTEST_GUILESS_MAIN(TestFormTable)
#include "tst_form_table.moc"
