// The Qt view binds the form's table right: for every row a widget of that name, kind and
// container, at that place, with that caption, hint, font, colour and visibility; and a table
// that lacks what the window's code needs makes no window.
#include "app/form_widgets.h"
#include "window/height_limits.h"

#include <QTest>

#include <stdexcept>
#include <vector>

using namespace tolvanic;

namespace {

// The length is passed along because a string_view need not end in a NUL. The bytes are read as
// UTF-8, so captions and hints may hold more than ASCII.
QString text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The expected names are those of Qt's meta-object, which carry the namespace, hence
// "tolvanic::StatusLight". The comparison is exact: a subclass with its own Q_OBJECT would fail
// here even though a cast to the base class works.
const char *classOf(ControlKind kind)
{
    switch (kind) {
    case ControlKind::Panel: return "QFrame";
    case ControlKind::GroupBox: return "QGroupBox";
    case ControlKind::ComboBox: return "QComboBox";
    case ControlKind::PushButton: return "QPushButton";
    case ControlKind::CheckBox: return "QCheckBox";
    case ControlKind::Label: return "QLabel";
    case ControlKind::StatusLight: return "tolvanic::StatusLight";
    case ControlKind::Memo: return "QPlainTextEdit";
    }
    // Reached only by a value outside the listed kinds; the empty name matches no widget class, so
    // such a row fails.
    return "";
}

// Each widget class keeps its caption under another property. QAbstractButton serves push buttons
// and check boxes alike. A widget that matches no cast, such as a plain panel, yields an empty
// text, so its row passes only with an empty caption.
QString captionOf(const QWidget *w)
{
    if (auto *label = qobject_cast<const QLabel *>(w))
        return label->text();
    if (auto *button = qobject_cast<const QAbstractButton *>(w))
        return button->text();
    if (auto *box = qobject_cast<const QGroupBox *>(w))
        return box->title();
    if (auto *memo = qobject_cast<const QPlainTextEdit *>(w))
        return memo->toPlainText();
    if (auto *list = qobject_cast<const QComboBox *>(w))
        return list->currentText();
    return {};
}

// How a test spoils the table.
enum Change { Drop, OtherKind, Orphan };

} // namespace

// Each slot builds the form into a window of its own, so no test sees another's changes. A slot
// ending in _data supplies the rows for the slot of the same name.
class TestFormWidgets : public QObject {
    Q_OBJECT
private slots:
    void windowTakesTheFormsFrame()
    {
        const FormLayout &form = mainForm();
        QWidget window;
        buildForm(&window, form);
        QCOMPARE(window.objectName(), text(form.name));
        QCOMPARE(window.windowTitle(), text(form.caption));
        QCOMPARE(window.size(), QSize(form.width, form.height));
        QCOMPARE(window.minimumSize(), QSize(form.minimumWidth, form.minimumHeight));
        QCOMPARE(window.maximumSize(), QSize(form.maximumWidth, form.maximumHeight));
        QCOMPARE(window.font().family(), text(form.font.family));
        QCOMPARE(window.font().pointSize(), form.font.pointSize);
        // The display modes' sizes in the window's code are the form's.
        QCOMPARE(form.width, kWindowWidth);
        QCOMPARE(form.maximumHeight, kExpandedHeight);
    }

    void controlMatchesItsRow_data()
    {
        QTest::addColumn<int>("row");
        const auto controls = mainForm().controls;
        // Only the index travels through the test data, as an int needs no metatype registration.
        // The name goes through a std::string to get its terminating NUL; newRow copies it, so the
        // temporary may die.
        for (std::size_t i = 0; i < controls.size(); ++i)
            QTest::newRow(std::string(controls[i].name).c_str()) << static_cast<int>(i);
    }
    void controlMatchesItsRow()
    {
        QFETCH(int, row);
        const FormLayout &form = mainForm();
        const FormControl &c = form.controls[static_cast<std::size_t>(row)];
        QWidget window;
        buildForm(&window, form);
        // The window is never shown, and polishing normally happens on showing, so it is requested
        // here before fonts and palettes are read.
        window.ensurePolished();

        auto *w = window.findChild<QWidget *>(text(c.name));
        QVERIFY(w);
        QCOMPARE(w->metaObject()->className(), classOf(c.kind));
        QCOMPARE(w->parentWidget(), c.parent.empty() ? &window : window.findChild<QWidget *>(text(c.parent)));
        // Geometry is relative to the parent widget, so a row's x and y count from its container's
        // corner, not from the window's.
        QCOMPARE(w->geometry(), QRect(c.x, c.y, c.width, c.height));
        QCOMPARE(captionOf(w), text(c.caption));
        QCOMPARE(w->toolTip(), text(c.hint));
        // isVisible() would be false for every control of an unshown window; isHidden() tells
        // whether the control itself was hidden.
        QCOMPARE(w->isHidden(), !c.visible);
        // A point size of 0 in a row means the form's own size, and an empty family below means
        // the form's family. Bold has no such fallback: the row's value counts as it stands.
        QCOMPARE(w->font().pointSize(), c.font.pointSize ? c.font.pointSize : form.font.pointSize);
        QCOMPARE(w->font().bold(), c.font.bold);
        QCOMPARE(w->font().family(), text(c.font.family.empty() ? form.font.family : c.font.family));
        w->ensurePolished();
        if (c.colour)
            QCOMPARE(w->palette().color(QPalette::WindowText), QColor(c.colour->red, c.colour->green, c.colour->blue));
        else
            QCOMPARE(w->palette().color(QPalette::WindowText), window.palette().color(QPalette::WindowText));
        // NoInsert keeps a text typed into an editable list from becoming an entry when Enter is
        // pressed.
        if (auto *list = qobject_cast<QComboBox *>(w)) {
            QCOMPARE(list->isEditable(), c.editable);
            QCOMPARE(list->insertPolicy(), QComboBox::NoInsert);
        }
        if (auto *label = qobject_cast<QLabel *>(w))
            QCOMPARE(label->wordWrap(), c.wordWrap);
        // Both "as needed" and "always on" count as having scroll bars.
        if (auto *memo = qobject_cast<QPlainTextEdit *>(w))
            QCOMPARE(memo->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff, c.scrollBars);
    }

    void membersPointAtTheirControls()
    {
        QWidget window;
        const FormWidgets f = buildForm(&window, mainForm());
        // The pairs are written by hand, so a member added to FormWidgets is checked only once it
        // is listed here.
        const std::vector<std::pair<QWidget *, const char *>> members = {
            {f.Panel1, "Panel1"},       {f.GroupBox5, "GroupBox5"}, {f.ComboBox1, "ComboBox1"},
            {f.Button3, "Button3"},     {f.GroupBox4, "GroupBox4"}, {f.ComboBox2, "ComboBox2"},
            {f.ApdStatusLight2, "ApdStatusLight2"},                 {f.Label4, "Label4"},
            {f.Label7, "Label7"},       {f.CheckBox2, "CheckBox2"}, {f.Button2, "Button2"},
            {f.Button1, "Button1"},     {f.CheckBox1, "CheckBox1"}, {f.CheckBox4, "CheckBox4"},
            {f.Label17, "Label17"},     {f.Label1, "Label1"},       {f.Label2, "Label2"},
            {f.Label15, "Label15"},     {f.Label14, "Label14"},     {f.Label8, "Label8"},
            {f.Label10, "Label10"},     {f.Label11, "Label11"},     {f.Label12, "Label12"},
            {f.Label5, "Label5"},       {f.Label6, "Label6"},       {f.Label13, "Label13"},
            {f.Label16, "Label16"},     {f.Label3, "Label3"},       {f.CheckBox3, "CheckBox3"},
            {f.Memo2, "Memo2"},
        };
        for (const auto &[widget, name] : members) {
            // Ends the test with the member's name on a null pointer, before the next line
            // dereferences it.
            QVERIFY2(widget, name);
            QCOMPARE(widget->objectName(), QString::fromLatin1(name));
        }
    }

    void tableThatDisagreesMakesNoWindow_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<int>("change");
        QTest::newRow("a control the window uses is missing") << QByteArray("Label7") << int(Drop);
        QTest::newRow("a control of another kind") << QByteArray("CheckBox1") << int(OtherKind);
        // Button3 is given Memo2 as its parent. Memo2 exists in the table but comes later, so the
        // parent is not yet built when Button3's turn comes.
        QTest::newRow("a container after what it holds") << QByteArray("Button3") << int(Orphan);
    }
    void tableThatDisagreesMakesNoWindow()
    {
        QFETCH(QByteArray, name);
        QFETCH(int, change);
        std::vector<FormControl> rows;
        // The row is taken by value, so that spoiling it leaves the form's own table as it was.
        for (FormControl c : mainForm().controls) {
            if (c.name == name.toStdString()) {
                if (change == Drop)
                    continue;
                if (change == OtherKind)
                    c.kind = ControlKind::Label;
                if (change == Orphan)
                    c.parent = "Memo2"; // the last row
            }
            rows.push_back(c);
        }
        FormLayout form = mainForm();
        form.controls = rows;
        QWidget window;
        // Passes only for std::logic_error or a type derived from it; a normal return or another
        // exception fails the row.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, buildForm(&window, form));
    }
};

// Supplies main() with a QApplication, which must exist before the slots create any widget.
QTEST_MAIN(TestFormWidgets)
#include "tst_form_widgets.moc"
