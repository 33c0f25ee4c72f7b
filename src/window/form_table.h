#pragma once
// The main window's form as data: each control's kind, container, place, font, colour, caption
// and hint. Places and sizes are pixels at 96 dots per inch, fonts are in points. A view builds
// its controls from this table and keeps no numbers or texts of its own; the behaviour behind
// the controls lives with the window, not here.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tolvanic {

enum class ControlKind {
    Panel,       // a flat container without a frame
    GroupBox,    // a framed container; the caption is its title
    ComboBox,    // a drop-down list
    PushButton,
    CheckBox,
    Label,
    StatusLight, // the receive light: a lit or unlit square, no caption
    Memo,        // multi-line plain text; the caption is its text at design
};

// What a control leaves unset it takes from its container: an empty family, a size of 0 and
// not bold.
struct FontStyle {
    std::string_view family;
    int pointSize = 0;
    bool bold = false;
    // The size in the form's pixels, set where the form is scaled to a screen's dpi (see
    // ScaledForm); it then wins over pointSize. 0: pointSize alone.
    int pixelSize = 0;

    bool isSet() const { return !family.empty() || pointSize != 0 || bold || pixelSize != 0; }
};

struct Colour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};

// Time, date and locator while stale: grey is the one colour none of the three has, and it reads
// as "not live" on any theme.
inline constexpr Colour kStaleColour{0x80, 0x80, 0x80};
// A list's field while its port is active.
inline constexpr Colour kActiveListColour{0x00, 0xff, 0x40};

struct FormControl {
    std::string_view name;
    ControlKind kind = ControlKind::Label;
    std::string_view parent; // empty: the window itself
    int x = 0;               // left and top within the parent's client area
    int y = 0;
    int width = 0;
    int height = 0;
    std::string_view caption;
    std::string_view hint;    // the tool-tip; empty: none
    FontStyle font;
    std::optional<Colour> colour; // of the text; unset: the system's
    bool editable = false;   // a drop-down list with an edit field; typed text never joins the list
    bool wordWrap = false;   // a label that breaks its caption into lines within its box
    bool visible = true;
    bool scrollBars = true;  // a memo's, shown when its text needs them
    bool dataArea = false;   // shown only with the GPS data: the full fix and the raw data
    bool greyWhenStale = false; // drawn grey while the values on show are not live
};

struct FormLayout {
    std::string_view name;
    std::string_view caption;
    int width = 0;
    int height = 0;
    int minimumWidth = 0;
    int minimumHeight = 0;
    int maximumWidth = 0;
    int maximumHeight = 0;
    FontStyle font; // of every control that sets none
    // Containers come before what they hold; the order is also the order of the tab key.
    std::span<const FormControl> controls;

    // The control of that name, or null.
    const FormControl *findControl(std::string_view controlName) const;
};

const FormLayout &mainForm();

} // namespace tolvanic
