/*
 * Holds the main window's form as compile-time constants and hands it out by reference. The
 * control array feeds the layout through a span, and its texts are views of string literals, so
 * nothing here is allocated or freed and references to the form hold for the whole run. Controls
 * refer to their container by name, and findControl() looks a name up in whichever layout it is
 * called on, this one or a scaled copy.
 */
#include "window/form_table.h"

#include <algorithm>
#include <array>

namespace tolvanic {

namespace {

// Shared by the locator (Label7) and the clock error (Label8). Only Label7 is also marked
// greyWhenStale, so a change here touches one field that has a stale look and one that has none.
constexpr Colour kRed{0xff, 0x00, 0x00};
constexpr Colour kBlue{0x00, 0x00, 0xff};
// The three big fields: time, date and locator.
constexpr FontStyle kBig{.pointSize = 12, .bold = true};
// The window's size today, but set on the control: it stays when the window's font changes.
constexpr FontStyle kSmall{.pointSize = 8};
// Starting caption of the labels that carry a value; fixed texts such as "Rx" are written out in
// their own entries.
constexpr std::string_view kUnset = "....";

using K = ControlKind;

// The array's length comes from the entries, so a control is added or removed without a count to
// update. Designated initialisers must follow the member order of FormControl: .hint before .font,
// .colour before .dataArea. A new container goes above its contents, as Panel1, GroupBox5 and
// ComboBox1 do. Positions add up through the parents: Button3 at 25, 36 in GroupBox5 at 1, 1 in
// Panel1 at 0, 0 lies at 26, 37 in the window. Label17 spans y 88 to 116 and so shares its strip
// with the data labels at y 96; moving either affects both.
constexpr std::array kControls = {
    FormControl{.name = "Panel1", .kind = K::Panel, .x = 0, .y = 0, .width = 210, .height = 59},
    FormControl{.name = "GroupBox5", .kind = K::GroupBox, .parent = "Panel1", .x = 1, .y = 1, .width = 104, .height = 57,
                .caption = "Com Port"},
    FormControl{.name = "ComboBox1", .kind = K::ComboBox, .parent = "GroupBox5", .x = 15, .y = 16, .width = 80, .height = 21,
                .hint = "Select COM port to suit GPS connection, correct port will show 1 second flashes of Rx LEL",
                .editable = true},
    FormControl{.name = "Button3", .kind = K::PushButton, .parent = "GroupBox5", .x = 25, .y = 36, .width = 51, .height = 17,
                .caption = "ReScan"},
    FormControl{.name = "GroupBox4", .kind = K::GroupBox, .parent = "Panel1", .x = 113, .y = 1, .width = 96, .height = 57,
                .caption = "Baud Rate"},
    FormControl{.name = "ComboBox2", .kind = K::ComboBox, .parent = "GroupBox4", .x = 7, .y = 24, .width = 82, .height = 21,
                .hint = "Select baud rate to suit GPS, typically 4800 but other value may be required", .editable = true},
    FormControl{.name = "ApdStatusLight2", .kind = K::StatusLight, .x = 216, .y = 8, .width = 13, .height = 13,
                .hint = "Flashes when data is received from GPS"},
    FormControl{.name = "Label4", .kind = K::Label, .x = 232, .y = 8, .width = 16, .height = 16, .caption = "Rx"},
    FormControl{.name = "Label7", .kind = K::Label, .x = 256, .y = 8, .width = 120, .height = 22, .caption = kUnset,
                .hint = "Current Maidenhead grid value, precision depends on number of satellites available",
                .font = kBig, .colour = kRed, .greyWhenStale = true},
    FormControl{.name = "CheckBox2", .kind = K::CheckBox, .x = 240, .y = 32, .width = 90, .height = 17,
                .caption = "Save Posn", .hint = "Tick this to save position details to file"},
    FormControl{.name = "Button2", .kind = K::PushButton, .x = 218, .y = 35, .width = 10, .height = 10, .caption = "..",
                .hint = "Forces grid reset to make position store"},
    FormControl{.name = "Button1", .kind = K::PushButton, .x = 376, .y = 32, .width = 49, .height = 17,
                .caption = "PosnLog", .hint = "Launches Notepad to view the PosnLog.txt file"},
    FormControl{.name = "CheckBox1", .kind = K::CheckBox, .x = 240, .y = 48, .width = 105, .height = 17,
                .caption = "Show GPS data", .hint = "Select to show/hide GPS data stream and decoded info"},
    FormControl{.name = "CheckBox4", .kind = K::CheckBox, .x = 352, .y = 48, .width = 100, .height = 17,
                .caption = "Any GNSS", .hint = "Use any satellite system and receivers without GLL"},
    // The hint line: shown only while there is a hint.
    FormControl{.name = "Label17", .kind = K::Label, .x = 8, .y = 88, .width = 454, .height = 28,
                .hint = "Why the receiver shows nothing, and what to change", .font = kSmall, .wordWrap = true,
                .visible = false},
    FormControl{.name = "Label1", .kind = K::Label, .x = 8, .y = 64, .width = 120, .height = 22, .caption = kUnset,
                .hint = "The time in UTC s derived from the GPS", .font = kBig, .colour = kBlue, .greyWhenStale = true},
    FormControl{.name = "Label2", .kind = K::Label, .x = 208, .y = 64, .width = 120, .height = 22, .caption = kUnset,
                .hint = "The date in UTC s derived from the GPS", .font = kBig, .colour = kBlue, .greyWhenStale = true},
    FormControl{.name = "Label15", .kind = K::Label, .x = 8, .y = 96, .width = 120, .height = 16, .caption = kUnset,
                .hint = "GPS fix accuracy", .dataArea = true},
    FormControl{.name = "Label14", .kind = K::Label, .x = 136, .y = 96, .width = 120, .height = 16, .caption = kUnset,
                .hint = "GPS position accuracy", .dataArea = true},
    FormControl{.name = "Label8", .kind = K::Label, .x = 296, .y = 96, .width = 120, .height = 16, .caption = kUnset,
                .hint = "PC clock error versus GPS time in Mins:Secs.xxx", .font = kSmall, .colour = kRed, .dataArea = true},
    FormControl{.name = "Label10", .kind = K::Label, .x = 8, .y = 120, .width = 120, .height = 16, .caption = kUnset,
                .hint = "Raw lat data in DDDMM.xxx format", .dataArea = true},
    FormControl{.name = "Label11", .kind = K::Label, .x = 8, .y = 136, .width = 120, .height = 16, .caption = kUnset,
                .hint = "Raw long data in DDDMM.xxx format", .dataArea = true},
    FormControl{.name = "Label12", .kind = K::Label, .x = 8, .y = 160, .width = 120, .height = 16, .caption = kUnset,
                .hint = "Number of satellites seen by the GPS receiver, determines grid display accuracy", .dataArea = true},
    FormControl{.name = "Label5", .kind = K::Label, .x = 152, .y = 120, .width = 120, .height = 16, .caption = kUnset,
                .hint = "Lat and Long in decimal degrees  DDD.MMMM", .dataArea = true},
    FormControl{.name = "Label6", .kind = K::Label, .x = 152, .y = 136, .width = 120, .height = 16, .caption = kUnset,
                .hint = "Lat and Long in DDD:MM:SS format", .dataArea = true},
    FormControl{.name = "Label13", .kind = K::Label, .x = 152, .y = 152, .width = 120, .height = 16, .caption = kUnset,
                .hint = "Calculated altitude of GPS receiver in Metres", .dataArea = true},
    FormControl{.name = "Label16", .kind = K::Label, .x = 152, .y = 168, .width = 120, .height = 16, .caption = kUnset,
                .hint = "Height of GeoID above WGS84 ellipsoid in Metres", .dataArea = true},
    // The capture seconds: counted here, never shown.
    FormControl{.name = "Label3", .kind = K::Label, .x = 400, .y = 160, .width = 40, .height = 16, .caption = kUnset,
                .visible = false},
    FormControl{.name = "CheckBox3", .kind = K::CheckBox, .x = 328, .y = 168, .width = 135, .height = 17,
                .caption = "GPS startup to file",
                .hint = "Writes GPS data to GPSDATA.TXT text file on startup, saves up to 30 secs"},
    FormControl{.name = "Memo2", .kind = K::Memo, .x = 8, .y = 184, .width = 433, .height = 105, .caption = "Memo2",
                .scrollBars = false, .dataArea = true},
};

// Minimum and maximum width are equal, which fixes the width; only the height can vary, from 150
// to 330, and it starts at the maximum. ScaledForm puts all three widths through the same
// rounding, so they stay equal at other text sizes: at 120 dpi each 470 becomes (470 * 120 + 48) /
// 96 = 588. The 8 point font applies to the controls that set no size, and .controls takes its
// length from the array.
constexpr FormLayout kMainForm{
    .name = "Form1",
    .caption = "Tolvanic",
    .width = 470,
    .height = 330,
    .minimumWidth = 470,
    .minimumHeight = 150,
    .maximumWidth = 470,
    .maximumHeight = 330,
    .font = {.family = "Sans Serif", .pointSize = 8},
    .controls = kControls,
};

} // namespace

// Searches from the front, so with a duplicate name the first entry wins, and a misspelt name
// shows up only at run time, as null. The pointer leads into the storage behind the span: for
// mainForm() that is constant data, but for a ScaledForm's layout it is that object's own vector,
// which is rebuilt when another form is assigned to it.
const FormControl *FormLayout::findControl(std::string_view controlName) const
{
    // Compares the text exactly, case included: "label7" does not find "Label7".
    const auto it = std::find_if(controls.begin(), controls.end(),
                                 [controlName](const FormControl &c) { return c.name == controlName; });
    // The end iterator must not be dereferenced, so it is turned into null first; &*it makes a
    // plain pointer of the span's iterator.
    return it == controls.end() ? nullptr : &*it;
}

// The same unscaled object on every call. ScaledForm keeps a pointer to the form it is given and
// reads it again when copied, which works because this one outlives every such copy.
const FormLayout &mainForm() { return kMainForm; }

} // namespace tolvanic
