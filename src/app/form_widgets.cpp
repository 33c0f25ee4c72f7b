/*
 * Turns a table of controls into Qt widgets and can later lay the same widgets out from another
 * table. buildForm creates the controls in table order, keeps them in a map by name, and then
 * fills the FormWidgets members from that map. The object names it sets are what placeForm uses to
 * find the widgets again, so buildForm must come first and names must agree between tables. A
 * table that does not fit the window raises std::logic_error.
 */
#include "app/form_widgets.h"

#include "app/fitted_label.h"

#include <QColor>
#include <QFont>

#include <map>
#include <stdexcept>
#include <string>

namespace tolvanic {

namespace {

QString text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// An unset style leaves the widget with the font it already has, including one from an earlier
// layout.
void applyFont(QWidget *w, const FontStyle &style)
{
    if (!style.isSet())
        return;
    // Only what the table sets, so that the rest still follows the container.
    QFont font;
    if (!style.family.empty())
        font.setFamilies({text(style.family)});
    // A pixel size wins over a point size; zero means not given, and with both zero the size is
    // inherited.
    if (style.pixelSize != 0)
        font.setPixelSize(style.pixelSize);
    else if (style.pointSize != 0)
        font.setPointSize(style.pointSize);
    if (style.bold)
        font.setBold(true);
    w->setFont(font);
}

// Creates a widget under its parent with the name placeForm searches for; the coordinates are
// relative to that parent.
template <class Widget>
Widget *placed(const FormControl &c, QWidget *parent)
{
    auto *w = new Widget(parent);
    w->setObjectName(text(c.name));
    w->setGeometry(c.x, c.y, c.width, c.height);
    return w;
}

// The control with what its kind takes from the table; the place comes first, since an edit
// field or a scroll bar is laid out from it.
QWidget *createControl(const FormControl &c, QWidget *parent)
{
    switch (c.kind) {
    case ControlKind::Panel: {
        auto *panel = placed<QFrame>(c, parent);
        panel->setFrameShape(QFrame::NoFrame);
        return panel;
    }
    case ControlKind::GroupBox: {
        auto *box = placed<QGroupBox>(c, parent);
        box->setTitle(text(c.caption));
        return box;
    }
    case ControlKind::ComboBox: {
        auto *list = placed<QComboBox>(c, parent);
        if (c.editable) {
            // Pressing Enter in the edit field then does not add the typed text to the list.
            list->setInsertPolicy(QComboBox::NoInsert);
            list->setEditable(true);
        }
        return list;
    }
    case ControlKind::PushButton: {
        auto *button = placed<QPushButton>(c, parent);
        button->setText(text(c.caption));
        return button;
    }
    case ControlKind::CheckBox: {
        auto *box = placed<QCheckBox>(c, parent);
        box->setText(text(c.caption));
        return box;
    }
    case ControlKind::Label: {
        // A label that breaks its text into lines has room for it; one line may have to be cut.
        auto *label = c.wordWrap ? placed<QLabel>(c, parent) : placed<FittedLabel>(c, parent);
        label->setWordWrap(c.wordWrap);
        label->setText(text(c.caption));
        return label;
    }
    case ControlKind::StatusLight: return placed<StatusLight>(c, parent);
    case ControlKind::Memo: {
        auto *memo = placed<QPlainTextEdit>(c, parent);
        if (!c.scrollBars) {
            memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        }
        memo->setPlainText(text(c.caption));
        return memo;
    }
    }
    // Reached by a kind value without a case above; every case returns.
    throw std::logic_error("unknown control kind of " + std::string(c.name));
}

// Not named bind: with a std::map among the arguments, lookup would also find std::bind, which
// matches better and quietly builds a call object in place of binding anything.
template <class Widget>
void bindMember(Widget *&member, const std::map<std::string_view, QWidget *> &made, std::string_view name)
{
    // A missing name and a widget of the wrong class both end as null, and so in the exception.
    // The cast accepts subclasses, so a FittedLabel binds to a QLabel member.
    const auto it = made.find(name);
    member = it == made.end() ? nullptr : qobject_cast<Widget *>(it->second);
    if (!member)
        throw std::logic_error("the form has no control " + std::string(name) + " of the kind the window needs");
}

} // namespace

// Applies size limits, places and fonts to existing widgets. Captions, hints, colours and
// visibility stay as they are, and the window is not resized except as the new limits force it.
void placeForm(QWidget *window, const FormLayout &form)
{
    window->setMinimumSize(form.minimumWidth, form.minimumHeight);
    window->setMaximumSize(form.maximumWidth, form.maximumHeight);
    applyFont(window, form.font);
    for (const FormControl &c : form.controls) {
        QWidget *w = window->findChild<QWidget *>(text(c.name));
        // A control the window lacks is skipped here, whereas buildForm treats a missing one as an
        // error.
        if (!w)
            continue;
        w->setGeometry(c.x, c.y, c.width, c.height);
        applyFont(w, c.font);
    }
}

FormWidgets buildForm(QWidget *window, const FormLayout &form)
{
    // A name the caller has already given the window is kept.
    if (window->objectName().isEmpty())
        window->setObjectName(text(form.name));
    window->resize(form.width, form.height);
    window->setMinimumSize(form.minimumWidth, form.minimumHeight);
    window->setMaximumSize(form.maximumWidth, form.maximumHeight);
    applyFont(window, form.font);
    window->setWindowTitle(text(form.caption));

    // The keys are views into the form's own names, which outlive this map.
    std::map<std::string_view, QWidget *> made;
    for (const FormControl &c : form.controls) {
        // An empty parent name gives end(), which below means the window itself. A named container
        // must already be in the map, so the table has to list it before its children.
        const auto parent = c.parent.empty() ? made.end() : made.find(c.parent);
        if (!c.parent.empty() && parent == made.end())
            throw std::logic_error("the container of " + std::string(c.name) + " comes after it");
        QWidget *w = createControl(c, parent == made.end() ? window : parent->second);
        applyFont(w, c.font);
        // The colour becomes a style sheet: 255, 0, 0 gives "color: #ff0000;".
        if (c.colour)
            w->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(c.colour->red, c.colour->green, c.colour->blue).name()));
        if (!c.hint.empty())
            w->setToolTip(text(c.hint));
        // Only hiding is explicit; the other children appear together with the window.
        if (!c.visible)
            w->setVisible(false);
        // With a repeated name the first widget stays in the map, though the second has been
        // created as well.
        made.emplace(c.name, w);
    }

    // Binding comes after the whole table is built, so the order of these calls does not depend on
    // the table's. A name or class that does not match stops the start here instead of leaving a
    // null member for later use.
    FormWidgets f;
    bindMember(f.Panel1, made, "Panel1");
    bindMember(f.GroupBox5, made, "GroupBox5");
    bindMember(f.ComboBox1, made, "ComboBox1");
    bindMember(f.Button3, made, "Button3");
    bindMember(f.GroupBox4, made, "GroupBox4");
    bindMember(f.ComboBox2, made, "ComboBox2");
    bindMember(f.ApdStatusLight2, made, "ApdStatusLight2");
    bindMember(f.Label4, made, "Label4");
    bindMember(f.Label7, made, "Label7");
    bindMember(f.CheckBox2, made, "CheckBox2");
    bindMember(f.Button2, made, "Button2");
    bindMember(f.Button1, made, "Button1");
    bindMember(f.CheckBox1, made, "CheckBox1");
    bindMember(f.CheckBox4, made, "CheckBox4");
    bindMember(f.Label17, made, "Label17");
    bindMember(f.Label1, made, "Label1");
    bindMember(f.Label2, made, "Label2");
    bindMember(f.Label15, made, "Label15");
    bindMember(f.Label14, made, "Label14");
    bindMember(f.Label8, made, "Label8");
    bindMember(f.Label10, made, "Label10");
    bindMember(f.Label11, made, "Label11");
    bindMember(f.Label12, made, "Label12");
    bindMember(f.Label5, made, "Label5");
    bindMember(f.Label6, made, "Label6");
    bindMember(f.Label13, made, "Label13");
    bindMember(f.Label16, made, "Label16");
    bindMember(f.Label3, made, "Label3");
    bindMember(f.CheckBox3, made, "CheckBox3");
    bindMember(f.Memo2, made, "Memo2");
    return f;
}

} // namespace tolvanic
