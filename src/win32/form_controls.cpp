/*
 * Builds the window's child controls from the form table and answers lookups by name or row. The
 * constructor runs createControls(), which walks the table once to create the windows, then sets
 * the stacking order and adds the hints of the lists' edit fields. m_controls runs parallel to the
 * table, so a row number serves as index into both and, through controlId(), as the control's id.
 * fontFor() makes fonts on demand and keeps them in m_fonts, which owns them until the destructor.
 */
#include "win32/form_controls.h"

#include "platform/win32/wide_path.h"
#include "win32/control_ids.h"

#include <commctrl.h>

namespace tolvanic::win32 {

namespace {

// The drop-down list below a list's edit field, in the form's pixels.
constexpr int kDropDownHeight = 200;

HINSTANCE instance() { return ::GetModuleHandleW(nullptr); }

std::wstring text(std::string_view utf8) { return widen(std::string(utf8)); }

} // namespace

// For a child window the menu argument carries the control's id, hence the cast. `r` is in the
// parent's client coordinates and is turned from corners into a width and height.
HWND createChild(const wchar_t *cls, const std::wstring &caption, DWORD style, DWORD exStyle, const RECT &r, HWND parent, int id)
{
    return ::CreateWindowExW(exStyle, cls, caption.c_str(), WS_CHILD | WS_CLIPSIBLINGS | style, r.left, r.top,
                             r.right - r.left, r.bottom - r.top, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                             instance(), nullptr);
}

// Controls of equal size and weight share one font. The result stays owned by m_fonts, so callers
// must not delete it.
HFONT FormControls::fontFor(const FontStyle &style)
{
    const FontStyle &base = m_form.layout().font;
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    LOGFONTW font = metrics.lfMessageFont;
    // The message font's face at the size the form gives: in its pixels where it is scaled,
    // else its points at the screen's dpi.
    const int pixels = style.pixelSize ? style.pixelSize
                       : style.pointSize ? ::MulDiv(style.pointSize, m_form.dpi(), 72)
                       : base.pixelSize  ? base.pixelSize
                                         : ::MulDiv(base.pointSize, m_form.dpi(), 72);
    // Negative, so that it is the height of the characters; a positive value would count the
    // line's inner leading as well and give smaller letters.
    font.lfHeight = -pixels;
    // Bold on the form applies everywhere: a control's style can add weight but not take it away.
    font.lfWeight = style.bold || base.bold ? FW_BOLD : FW_NORMAL;
    // Size and weight are all that varies, the face being the system's, so 12 pixels bold is "12b"
    // and the plain one "12".
    const std::wstring key = std::to_wstring(pixels) + (font.lfWeight == FW_BOLD ? L"b" : L"");
    if (const auto it = m_fonts.find(key); it != m_fonts.end())
        return it->second;
    const HFONT made = ::CreateFontIndirectW(&font);
    m_fonts.emplace(key, made);
    return made;
}

void FormControls::createControls()
{
    INITCOMMONCONTROLSEX common{sizeof(common), ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&common);
    // Made before the controls, since addToolTip() sends to it while they are being created.
    m_toolTips = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_window, nullptr, instance(),
                                   nullptr);
    ::SendMessageW(m_toolTips, TTM_SETMAXTIPWIDTH, 0, px(400));

    const FormLayout &form = m_form.layout();
    // Sized before any control exists, so that control() gives null and stays in range for rows
    // not yet made.
    m_controls.assign(form.controls.size(), nullptr);
    std::vector<POINT> origin(form.controls.size()); // each control's top-left in the window's client area
    for (std::size_t row = 0; row < form.controls.size(); ++row) {
        const FormControl &c = form.controls[row];
        POINT at{c.x, c.y};
        // The container must stand in an earlier row, whose origin is already summed up through
        // its own containers. With the container at 10, 20 a control at 5, 7 lands at 15, 27; a
        // later row would still hold 0, 0.
        if (!c.parent.empty()) {
            // Containers come first: everything sits in the window, at its container's offset.
            const std::size_t parent = rowOf(c.parent);
            at.x += origin[parent].x;
            at.y += origin[parent].y;
        }
        origin[row] = at;
        RECT r{at.x, at.y, at.x + c.width, at.y + c.height};
        const int id = controlId(row);
        const DWORD shown = c.visible ? WS_VISIBLE : 0;
        HWND w = nullptr;
        switch (c.kind) {
        case ControlKind::Panel:
            w = createChild(L"STATIC", L"", shown, 0, r, m_window, id);
            break;
        case ControlKind::GroupBox:
            w = createChild(L"BUTTON", text(c.caption), shown | BS_GROUPBOX, 0, r, m_window, id);
            break;
        case ControlKind::ComboBox:
            // A combo box's height at creation includes its opened list; without the addition
            // there would be little or no room for the entries.
            r.bottom += px(kDropDownHeight);
            w = createChild(L"COMBOBOX", L"", shown | WS_TABSTOP | WS_VSCROLL | CBS_AUTOHSCROLL | (c.editable ? CBS_DROPDOWN : CBS_DROPDOWNLIST),
                            0, r, m_window, id);
            break;
        case ControlKind::PushButton:
            w = createChild(L"BUTTON", text(c.caption), shown | WS_TABSTOP | BS_PUSHBUTTON, 0, r, m_window, id);
            break;
        case ControlKind::CheckBox:
            w = createChild(L"BUTTON", text(c.caption), shown | WS_TABSTOP | BS_AUTOCHECKBOX, 0, r, m_window, id);
            break;
        // SS_NOTIFY makes a static control take mouse input, which otherwise passes through to the
        // window, so its tool tip can appear. SS_OWNERDRAW sends WM_DRAWITEM to the window, which
        // has to paint the text.
        case ControlKind::Label:
            // A label that breaks its text into lines has room for it; one line is drawn here,
            // cut to its room.
            w = createChild(L"STATIC", text(c.caption),
                            shown | SS_NOTIFY | SS_NOPREFIX | (c.wordWrap ? SS_LEFT : SS_OWNERDRAW), 0, r, m_window, id);
            break;
        case ControlKind::StatusLight:
            w = createChild(L"STATIC", L"", shown | SS_NOTIFY | SS_OWNERDRAW, 0, r, m_window, id);
            break;
        case ControlKind::Memo:
            w = createChild(L"EDIT", text(c.caption),
                            shown | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | (c.scrollBars ? WS_VSCROLL : 0),
                            WS_EX_CLIENTEDGE, r, m_window, id);
            break;
        }
        m_controls[row] = w;
        ::SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(fontFor(c.font)), FALSE);
        if (!c.hint.empty())
            addToolTip(w, text(c.hint));
    }
    // Containers drawn below what they hold.
    for (std::size_t row = 0; row < form.controls.size(); ++row)
        if (form.controls[row].kind == ControlKind::GroupBox)
            ::SetWindowPos(m_controls[row], HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // After the group boxes, since whatever is sent to the bottom last lies lowest: panels end up
    // beneath group boxes, and both beneath the other controls.
    for (std::size_t row = 0; row < form.controls.size(); ++row)
        if (form.controls[row].kind == ControlKind::Panel)
            ::SetWindowPos(m_controls[row], HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // A list's hint also over its edit field, which covers most of it.
    for (std::size_t row = 0; row < form.controls.size(); ++row) {
        const FormControl &c = form.controls[row];
        if (c.kind == ControlKind::ComboBox && !c.hint.empty())
            if (const HWND edit = editOf(c.name))
                addToolTip(edit, text(c.hint));
    }
}

HWND FormControls::editOf(std::string_view listName) const
{
    // The call fails unless cbSize is filled in. An unknown name or a failed query both give null.
    COMBOBOXINFO info{};
    info.cbSize = sizeof(info);
    const HWND list = control(listName);
    return list && ::GetComboBoxInfo(list, &info) ? info.hwndItem : nullptr;
}

void FormControls::addToolTip(HWND control, const std::wstring &tip)
{
    TOOLINFOW info{};
    // The size every version of the common controls takes.
    info.cbSize = TTTOOLINFOW_V2_SIZE;
    // TTF_IDISHWND says that uId is a window handle, so the whole control is the tool's area.
    // TTF_SUBCLASS lets the tool tip see the control's mouse messages without the window relaying
    // them.
    info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    info.hwnd = m_window;
    info.uId = reinterpret_cast<UINT_PTR>(control);
    info.lpszText = const_cast<wchar_t *>(tip.c_str());
    ::SendMessageW(m_toolTips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
}

// The tool is found by the pair of hwnd and uId, which must match what addToolTip() passed; a
// control without a tool gets none here. A list's edit field is a tool of its own, so its text
// needs a second call with editOf()'s handle.
void FormControls::setToolTip(HWND control, const std::wstring &tip)
{
    TOOLINFOW info{};
    info.cbSize = TTTOOLINFOW_V2_SIZE;
    info.hwnd = m_window;
    info.uId = reinterpret_cast<UINT_PTR>(control);
    info.lpszText = const_cast<wchar_t *>(tip.c_str());
    ::SendMessageW(m_toolTips, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
}

HWND FormControls::control(std::string_view name) const
{
    // For an unknown name rowOf() gives the table's size, which is also m_controls' size, so the
    // test below turns it into null.
    const std::size_t row = rowOf(name);
    return row < m_controls.size() ? m_controls[row] : nullptr;
}

// The first row wins if a name occurs twice.
std::size_t FormControls::rowOf(std::string_view name) const
{
    const auto &controls = m_form.layout().controls;
    for (std::size_t row = 0; row < controls.size(); ++row)
        if (controls[row].name == name)
            return row;
    return controls.size();
}

FormControls::FormControls(HWND window, const ScaledForm &form) : m_window(window), m_form(form) { createControls(); }

// WM_SETFONT does not pass on ownership, so the fonts are deleted here. The child windows are left
// to the window, which destroys them with itself.
FormControls::~FormControls()
{
    for (const auto &[size, font] : m_fonts)
        ::DeleteObject(font);
}

} // namespace tolvanic::win32
