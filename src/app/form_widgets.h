#pragma once
// The Qt view of the form's table: one widget per control, named as in the table, and a pointer
// to each under the same name for the window's code (which uses them whole, so they come with
// their headers).
#include "app/status_light.h"
#include "window/form_table.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace tolvanic {

struct FormWidgets {
    QFrame *Panel1 = nullptr;
    QGroupBox *GroupBox5 = nullptr;
    QComboBox *ComboBox1 = nullptr;
    QPushButton *Button3 = nullptr;
    QGroupBox *GroupBox4 = nullptr;
    QComboBox *ComboBox2 = nullptr;
    StatusLight *ApdStatusLight2 = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *Label7 = nullptr;
    QCheckBox *CheckBox2 = nullptr;
    QPushButton *Button2 = nullptr;
    QPushButton *Button1 = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QCheckBox *CheckBox4 = nullptr;
    QLabel *Label17 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label15 = nullptr;
    QLabel *Label14 = nullptr;
    QLabel *Label8 = nullptr;
    QLabel *Label10 = nullptr;
    QLabel *Label11 = nullptr;
    QLabel *Label12 = nullptr;
    QLabel *Label5 = nullptr;
    QLabel *Label6 = nullptr;
    QLabel *Label13 = nullptr;
    QLabel *Label16 = nullptr;
    QLabel *Label3 = nullptr;
    QCheckBox *CheckBox3 = nullptr;
    QPlainTextEdit *Memo2 = nullptr;
};

// Gives `window` the form's size, limits, font and caption and creates every control of `form`
// in it, in the table's order. Throws std::logic_error when a control the window's code needs is
// missing or of another kind: a table and a view that disagree must not make a window.
FormWidgets buildForm(QWidget *window, const FormLayout &form);
// Gives the controls `buildForm` made the places, sizes and fonts of `form` (the same table at
// another scale) and the window its limits; texts and states stay.
void placeForm(QWidget *window, const FormLayout &form);

} // namespace tolvanic
