/*
 * Shows error messages in modeless windows of one window class, owned by the main window, each
 * with a label and an OK button laid out by hand. A message has to pass m_rules.admit() before its
 * box is made, and m_open then ties the box's handle to that message. The OK button, the caption's
 * close button and dismiss() all end in DestroyWindow, whose WM_DESTROY takes boxProc to closed(),
 * where the rules and m_open are updated together. The thread that made the boxes must keep
 * dispatching messages for them to work.
 */
#include "win32/error_boxes.h"

#include "platform/win32/wide_path.h"

#include <algorithm>
#include <vector>

namespace tolvanic::win32 {

namespace {

constexpr const wchar_t *kBoxClass = L"TolvanicErrorBox";
constexpr int kTextId = 1;
constexpr int kMargin = 12;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;

void registerBoxClass(WNDPROC proc)
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    // The class belongs to the process, not to one ErrorBoxes: a second object finds it here and
    // leaves the registration as it is.
    if (::GetClassInfoExW(::GetModuleHandleW(nullptr), kBoxClass, &wc))
        return;
    wc.lpfnWndProc = proc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kBoxClass;
    // Room for one pointer at offset 0 of each box: show() stores its ErrorBoxes there and boxProc
    // reads it back. Windows fills it with zeros, so it reads as null until then.
    wc.cbWndExtra = sizeof(void *);
    ::RegisterClassExW(&wc);
}

HFONT messageFont()
{
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    return ::CreateFontIndirectW(&metrics.lfMessageFont);
}

} // namespace

ErrorBoxes::ErrorBoxes(HWND owner) : m_owner(owner), m_font(messageFont()) { registerBoxClass(boxProc); }

ErrorBoxes::~ErrorBoxes()
{
    // The pointer is taken out of each box first, so that the WM_DESTROY sent by DestroyWindow
    // does not call closed() on an object that is going away. The font goes after the boxes, whose
    // controls draw with it.
    for (const auto &[box, message] : std::map<HWND, std::string>(m_open)) {
        ::SetWindowLongPtrW(box, 0, 0);
        ::DestroyWindow(box);
    }
    if (m_font)
        ::DeleteObject(m_font);
}

void ErrorBoxes::showAndWait(const std::string &message)
{
    ::MessageBoxW(m_owner, widen(message).c_str(), L"Tolvanic", MB_OK | MB_ICONERROR);
}

void ErrorBoxes::show(const std::string &message)
{
    const std::wstring text = widen(message);
    if (!m_rules.admit(message))
        return;
    // Sized to its text, up to a third of the screen's width.
    RECT textRect{0, 0, ::GetSystemMetrics(SM_CXSCREEN) / 3, 0};
    const HDC dc = ::GetDC(m_owner);
    const HGDIOBJ old = ::SelectObject(dc, m_font);
    ::DrawTextW(dc, text.c_str(), -1, &textRect, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    ::SelectObject(dc, old);
    ::ReleaseDC(m_owner, dc);
    // A text of 200 by 32 pixels gives a client area of 224 by 91: a margin on either side, and in
    // height margin, text, margin, button, margin (12 + 32 + 12 + 23 + 12). A very short text
    // still leaves room for the button, 99 pixels.
    const int clientWidth = std::max<int>(textRect.right + 2 * kMargin, kButtonWidth + 2 * kMargin);
    const int clientHeight = textRect.bottom + 3 * kMargin + kButtonHeight;
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    RECT frame{0, 0, clientWidth, clientHeight};
    ::AdjustWindowRectEx(&frame, style, FALSE, WS_EX_DLGMODALFRAME);
    RECT ownerRect{};
    ::GetWindowRect(m_owner, &ownerRect);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    const HWND box = ::CreateWindowExW(WS_EX_DLGMODALFRAME, kBoxClass, L"Tolvanic", style,
                                       ownerRect.left + 40, ownerRect.top + 40, width, height, m_owner, nullptr,
                                       ::GetModuleHandleW(nullptr), nullptr);
    if (!box) {
        // The message was admitted above, so the rules must hear that it is gone, or they would go
        // on counting a box that does not exist.
        m_rules.closed(message);
        return;
    }
    ::SetWindowLongPtrW(box, 0, reinterpret_cast<LONG_PTR>(this));
    const HWND label = ::CreateWindowExW(0, L"STATIC", text.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, kMargin,
                                         kMargin, textRect.right, textRect.bottom, box,
                                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(kTextId)), nullptr, nullptr);
    const HWND ok = ::CreateWindowExW(0, L"BUTTON", L"OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
                                      (clientWidth - kButtonWidth) / 2, clientHeight - kMargin - kButtonHeight, kButtonWidth,
                                      kButtonHeight, box, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDOK)), nullptr, nullptr);
    ::SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
    ::SendMessageW(ok, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);
    m_open.emplace(box, message);
    ::MessageBeep(MB_ICONERROR);
    ::ShowWindow(box, SW_SHOW);
    ::SetFocus(ok);
}

void ErrorBoxes::dismiss(const std::string &message)
{
    if (message.empty())
        return;
    // DestroyWindow sends WM_DESTROY before it returns, and closed() then erases from m_open;
    // destroying while walking the map would invalidate the iterator.
    std::vector<HWND> boxes;
    for (const auto &[box, text] : m_open)
        if (text == message)
            boxes.push_back(box);
    for (const HWND box : boxes)
        ::DestroyWindow(box);
}

void ErrorBoxes::closed(HWND box)
{
    const auto it = m_open.find(box);
    if (it == m_open.end())
        return;
    m_rules.closed(it->second);
    m_open.erase(it);
}

LRESULT CALLBACK ErrorBoxes::boxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto *self = reinterpret_cast<ErrorBoxes *>(::GetWindowLongPtrW(box, 0));
    switch (message) {
    case WM_COMMAND:
        // Escape arrives as IDCANCEL through the event loop's IsDialogMessageW, although no
        // control has that id.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            ::DestroyWindow(box);
            return 0;
        }
        break;
    case WM_CLOSE:
        ::DestroyWindow(box);
        return 0;
    case WM_DESTROY:
        // Null when the destructor has detached the box, or when creation failed before show()
        // stored the pointer.
        if (self)
            self->closed(box);
        return 0;
    default:
        break;
    }
    return ::DefWindowProcW(box, message, wParam, lParam);
}

} // namespace tolvanic::win32
