/*
 * Builds a modeless dialog from plain Win32 controls and carries the station settings from a
 * StationConfig into them and back. OK sends the fields through readStationFields, and only a
 * configuration that comes back from it reaches onAccepted before the window closes. Messages find
 * their object through the window's user data, set at WM_NCCREATE and cleared at destruction;
 * outside that span they get default handling. OK, Cancel and the close box all end in
 * DestroyWindow, whose WM_DESTROY calls onClosed.
 */
#include "win32/station_dialog.h"

#include "core/host_port.h"
#include "platform/win32/wide_path.h"
#include "window/station_fields.h"

#include <commctrl.h>

#include <cctype>

namespace tolvanic::win32 {

namespace {

constexpr COLORREF kProblemColour = RGB(0xc0, 0, 0);
// The client area in design units of 96 dpi, without caption and frame. px() scales them: at 144
// dpi the width of 460 becomes 690 pixels.
constexpr int kWidth = 460;
constexpr int kHeight = 232;

std::wstring fieldText(HWND field)
{
    // The reported length leaves out the terminating null, so the buffer gets one more character;
    // the resize to the count really copied drops it again. An empty field goes from size 1 to 0.
    std::wstring s(static_cast<std::size_t>(::GetWindowTextLengthW(field)) + 1, L'\0');
    s.resize(static_cast<std::size_t>(::GetWindowTextW(field, s.data(), static_cast<int>(s.size()))));
    return s;
}

// The field's text without the blanks around it.
std::string trimmedText(HWND field)
{
    std::string t = narrow(fieldText(field));
    // isspace is undefined for negative values, which bytes above 0x7f are where char is signed;
    // hence the unsigned char.
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!t.empty() && blank(static_cast<unsigned char>(t.back())))
        t.pop_back();
    // A text of blanks only is already empty here, so start stays 0 and substr returns an empty
    // string.
    std::size_t start = 0;
    while (start < t.size() && blank(static_cast<unsigned char>(t[start])))
        ++start;
    return t.substr(start);
}

bool ticked(HWND dialog, int id) { return ::IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

} // namespace

StationDialog::StationDialog(HWND owner, const StationConfig &config, HFONT font,
                             std::function<std::string(const StationConfig &)> problemWith)
    : m_owner(owner), m_font(font), m_config(config), m_problemWith(std::move(problemWith))
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    // The window class outlives the dialog, so only the first dialog in the process registers it.
    if (!::GetClassInfoExW(::GetModuleHandleW(nullptr), kClass, &wc)) {
        wc.lpfnWndProc = proc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = kClass;
        ::RegisterClassExW(&wc);
    }
    const HDC dc = ::GetDC(nullptr);
    // Must be set before the first px() call, or sizes would be worked out for the default 96 dpi.
    m_dpi = ::GetDeviceCaps(dc, LOGPIXELSY);
    ::ReleaseDC(nullptr, dc);
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    // AdjustWindowRectEx grows this client rectangle to the outer one and can make left and top
    // negative, so the window's size is taken as right minus left and bottom minus top.
    RECT frame{0, 0, px(kWidth), px(kHeight)};
    ::AdjustWindowRectEx(&frame, style, FALSE, WS_EX_DLGMODALFRAME);
    RECT ownerRect{};
    ::GetWindowRect(owner, &ownerRect);
    // `this` travels as the creation parameter, from which proc stores it. The style has no
    // WS_VISIBLE: the window appears only once its controls are filled.
    m_dialog = ::CreateWindowExW(WS_EX_DLGMODALFRAME, kClass, L"Station programs", style, ownerRect.left + 20, ownerRect.top + 40,
                                 frame.right - frame.left, frame.bottom - frame.top, owner, nullptr, ::GetModuleHandleW(nullptr), this);
    m_toolTips = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, m_dialog, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ::SendMessageW(m_toolTips, TTM_SETMAXTIPWIDTH, 0, px(400));
    const auto tip = [this](HWND control, const wchar_t *text) {
        TOOLINFOW info{};
        // The structure size without the later reserved field, which common controls before
        // version 6 accept as well.
        info.cbSize = TTTOOLINFOW_V2_SIZE;
        // The tool is named by its window handle, and the tooltip subclasses that control to see
        // its mouse messages, so no message has to be relayed.
        info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        info.hwnd = m_dialog;
        info.uId = reinterpret_cast<UINT_PTR>(control);
        info.lpszText = const_cast<wchar_t *>(text);
        ::SendMessageW(m_toolTips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
    };

    const HWND wsjtx = add(L"BUTTON", L"WSJT-X", BS_AUTOCHECKBOX | WS_TABSTOP, 10, 12, 80, 20, WsjtxEnabled);
    tip(wsjtx, L"WSJT-X and programs that speak its UDP protocol. In WSJT-X tick \"Accept UDP requests\" (Settings, "
               L"Reporting) and \"AutoGrid\" (Settings, General).");
    add(L"STATIC", L"address:port", SS_LEFT, 95, 15, 75, 20, 0);
    tip(add(L"EDIT", widen(hostPortText(config.wsjtxAddress)), ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER, 170, 12, 170, 22, WsjtxAddress),
        L"Its \"UDP Server\" and port (Settings, Reporting); a multicast group such as 224.0.0.1 is shared with other listeners");
    add(L"STATIC", L"grid", SS_LEFT, 350, 15, 30, 20, 0);
    // The height of 120 includes the dropped-down list. Entry 0 is length 4 and entry 1 is length
    // 6, the mapping readFields reverses.
    const HWND grid = add(L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_TABSTOP | WS_VSCROLL, 385, 11, 60, 120, WsjtxGridLength);
    ::SendMessageW(grid, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"4"));
    ::SendMessageW(grid, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"6"));
    ::SendMessageW(grid, CB_SETCURSEL, config.gridLength == 4 ? 0 : 1, 0);
    tip(grid, L"Characters of the locator that WSJT-X gets (JS8Call gets 6)");
    const HWND js8call = add(L"BUTTON", L"JS8Call", BS_AUTOCHECKBOX | WS_TABSTOP, 10, 44, 80, 20, Js8callEnabled);
    tip(js8call, L"JS8Call with \"Enable TCP Server API\" and \"Allow setting station information (Grid, Info, Status, etc) "
                 L"from the APIs\" ticked (File, Settings, Reporting)");
    add(L"STATIC", L"host:port", SS_LEFT, 95, 47, 75, 20, 0);
    add(L"EDIT", widen(hostPortText(config.js8callAddress)), ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER, 170, 44, 170, 22, Js8callAddress);
    const HWND share = add(L"BUTTON", L"Share the receiver on", BS_AUTOCHECKBOX | WS_TABSTOP, 10, 76, 155, 20, ShareEnabled);
    tip(share, L"Every sentence received, as it comes, to the programs that connect over TCP (NMEA 0183 over IP): gpsd "
               L"(tcp://host:port as its device), a chart program, an APRS client, an NMEA clock tool");
    tip(add(L"EDIT", widen(shareAddressText(config.shareAddress)), ES_AUTOHSCROLL | WS_TABSTOP | WS_BORDER, 170, 76, 170, 22,
            ShareAddress),
        L"[address:]port: 127.0.0.1 is this computer only; 0.0.0.0 (or one of its own addresses) lets other computers "
        L"connect");
    // SS_NOPREFIX shows an ampersand in the text as it is instead of underlining the next letter.
    add(L"STATIC", L"", SS_LEFT | SS_NOPREFIX, 10, 108, 440, 48, States);
    add(L"STATIC", L"", SS_LEFT | SS_NOPREFIX, 10, 158, 440, 34, Problem);
    add(L"BUTTON", L"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 290, 198, 75, 24, IDOK);
    add(L"BUTTON", L"Cancel", BS_PUSHBUTTON | WS_TABSTOP, 375, 198, 75, 24, IDCANCEL);
    ::CheckDlgButton(m_dialog, WsjtxEnabled, config.wsjtx ? BST_CHECKED : BST_UNCHECKED);
    ::CheckDlgButton(m_dialog, Js8callEnabled, config.js8call ? BST_CHECKED : BST_UNCHECKED);
    ::CheckDlgButton(m_dialog, ShareEnabled, config.share ? BST_CHECKED : BST_UNCHECKED);
    // CheckDlgButton sends no click notification, so the fields must be matched to the ticks by
    // hand here.
    enableFields();
    ::ShowWindow(m_dialog, SW_SHOW);
}

StationDialog::~StationDialog()
{
    // Still set only when the window is open. Clearing the user data first sends WM_DESTROY to
    // default handling, so onClosed does not run from the destructor.
    if (m_dialog) {
        ::SetWindowLongPtrW(m_dialog, GWLP_USERDATA, 0);
        ::DestroyWindow(m_dialog);
    }
}

// Takes position and size in design units. For a child window the menu parameter carries the
// control id; the labels share 0 since nothing looks them up.
HWND StationDialog::add(const wchar_t *cls, const std::wstring &text, DWORD style, int x, int y, int width, int height, int id)
{
    const HWND w = ::CreateWindowExW(0, cls, text.c_str(), WS_CHILD | WS_VISIBLE | style, px(x), px(y), px(width), px(height),
                                     m_dialog, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr), nullptr);
    ::SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
    return w;
}

void StationDialog::setStates(const std::vector<std::string> &states)
{
    std::wstring text;
    // The break goes before each line but the first: "A" and "B" give "A\r\nB".
    for (const std::string &s : states)
        text += (text.empty() ? L"" : L"\r\n") + widen(s);
    ::SetDlgItemTextW(m_dialog, States, text.c_str());
}

void StationDialog::raise() { ::SetForegroundWindow(m_dialog); }

void StationDialog::close()
{
    // WM_DESTROY runs inside this call and onClosed may delete the object, so no member may be
    // used afterwards.
    if (m_dialog)
        ::DestroyWindow(m_dialog);
}

// A disabled field keeps its text, and readFields reads it all the same.
void StationDialog::enableFields()
{
    const bool wsjtx = ticked(m_dialog, WsjtxEnabled);
    ::EnableWindow(::GetDlgItem(m_dialog, WsjtxAddress), wsjtx);
    ::EnableWindow(::GetDlgItem(m_dialog, WsjtxGridLength), wsjtx);
    ::EnableWindow(::GetDlgItem(m_dialog, Js8callAddress), ticked(m_dialog, Js8callEnabled));
    ::EnableWindow(::GetDlgItem(m_dialog, ShareAddress), ticked(m_dialog, ShareEnabled));
}

std::optional<StationConfig> StationDialog::readFields()
{
    StationFields fields;
    fields.wsjtx = ticked(m_dialog, WsjtxEnabled);
    fields.wsjtxAddress = trimmedText(::GetDlgItem(m_dialog, WsjtxAddress));
    fields.gridLength = ::SendDlgItemMessageW(m_dialog, WsjtxGridLength, CB_GETCURSEL, 0, 0) == 0 ? 4 : 6;
    fields.js8call = ticked(m_dialog, Js8callEnabled);
    fields.js8callAddress = trimmedText(::GetDlgItem(m_dialog, Js8callAddress));
    fields.share = ticked(m_dialog, ShareEnabled);
    fields.shareAddress = trimmedText(::GetDlgItem(m_dialog, ShareAddress));
    // The problem text is written on each attempt, replacing the message of the one before.
    const StationFieldsRead read = readStationFields(fields, m_config, m_problemWith);
    ::SetDlgItemTextW(m_dialog, Problem, widen(read.problem).c_str());
    return read.config;
}

void StationDialog::accept()
{
    if (const std::optional<StationConfig> c = readFields()) {
        m_config = *c;
        // Comes before close(), after which this object may no longer exist.
        if (onAccepted)
            onAccepted(m_config);
        close();
    }
}

LRESULT CALLBACK StationDialog::proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE)
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                            reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW *>(lParam)->lpCreateParams));
    auto *self = reinterpret_cast<StationDialog *>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Some messages arrive before WM_NCCREATE, and others after WM_DESTROY has cleared the
    // pointer.
    if (!self)
        return ::DefWindowProcW(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK: self->accept(); return 0;
        case IDCANCEL: self->close(); return 0;
        // An automatic checkbox has already changed its tick when this arrives, so enableFields
        // sees the new state.
        case WsjtxEnabled:
        case Js8callEnabled:
        case ShareEnabled: self->enableFields(); return 0;
        default: break;
        }
        break;
    case WM_CTLCOLORSTATIC:
        // Only the problem line is coloured; other statics fall through to default drawing.
        if (::GetDlgCtrlID(reinterpret_cast<HWND>(lParam)) == Problem) {
            const HDC dc = reinterpret_cast<HDC>(wParam);
            ::SetTextColor(dc, kProblemColour);
            ::SetBkMode(dc, TRANSPARENT);
            // The returned brush paints the background. It belongs to the system and must not be
            // deleted.
            return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
        }
        break;
    case WM_CLOSE:
        self->close();
        return 0;
    case WM_DESTROY:
        // Keeps the destructor from destroying the window a second time.
        self->m_dialog = nullptr;
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        // The owner may delete the dialog now: nothing of it is used after this.
        if (self->onClosed)
            self->onClosed();
        return 0;
    default:
        break;
    }
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace tolvanic::win32
