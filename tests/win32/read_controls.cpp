// read-controls.exe: finds the Tolvanic window (a top-level window whose caption starts with
// "Tolvanic") and prints, one per line in UTF-8, "caption<TAB>TEXT" and then for each child
// control "ID<TAB>NAME<TAB>TEXT" (a list's edit text; NAME from the form's table, or "-"), and
// for a check box "<TAB>1" or "<TAB>0" after it, ticked or not.
// With an action it acts on the window instead:
//   read-controls.exe close      WM_CLOSE, as the close box sends it
//   read-controls.exe minimise   ShowWindow SW_MINIMIZE
//   read-controls.exe state      "iconic 0|1", "visible 0|1", "windows N" (top-level Tolvanic windows shown)
//   read-controls.exe click ID   a click on the control
//   read-controls.exe boxes      "box<TAB>TEXT" for each error box that is open
//   read-controls.exe geometry   "client<TAB>W<TAB>H", then "ID<TAB>NAME<TAB>X<TAB>Y<TAB>W<TAB>H" per
//                                control, in the window's client area
//   read-controls.exe station ID...  clicks in the "Station programs" dialog, in that order
//   read-controls.exe message    "message<TAB>TEXT" of the system's message box titled "Tolvanic",
//                                then its OK; status 1 when none is open
//   read-controls.exe ping N     N messages to the window a tenth of a second apart, each given a
//                                second to be answered: "answered A of N"
// Exit status 1 when no window is found.
#include "win32/control_ids.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<HWND> g_windows;

// Asked of the control itself: GetWindowText gives another process only the title the system
// keeps, which a list's edit text is not.
std::wstring textOf(HWND w)
{
    DWORD_PTR length = 0;
    ::SendMessageTimeoutW(w, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 10000, &length);
    std::wstring s(static_cast<std::size_t>(length) + 1, L'\0');
    DWORD_PTR got = 0;
    ::SendMessageTimeoutW(w, WM_GETTEXT, s.size(), reinterpret_cast<LPARAM>(s.data()), SMTO_NORMAL, 10000, &got);
    s.resize(static_cast<std::size_t>(got));
    return s;
}

std::string utf8(const std::wstring &w)
{
    if (w.empty())
        return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
    // One line per control: a line break inside a text is shown as " | ".
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r')
            continue;
        out += s[i] == '\n' ? std::string(" | ") : std::string(1, s[i]);
    }
    return out;
}

BOOL CALLBACK findWindow(HWND w, LPARAM)
{
    wchar_t cls[64] = L"";
    ::GetClassNameW(w, cls, 64);
    // The title the system keeps: asking the window would wait while it is busy starting.
    wchar_t title[256] = L"";
    ::GetWindowTextW(w, title, 256);
    if (std::wstring(title).rfind(L"Tolvanic", 0) == 0 && std::wstring(cls) == L"TForm1")
        g_windows.push_back(w);
    return TRUE;
}

BOOL CALLBACK printBox(HWND w, LPARAM)
{
    wchar_t cls[64] = L"";
    ::GetClassNameW(w, cls, 64);
    if (std::wstring(cls) == L"TolvanicErrorBox" && ::IsWindowVisible(w))
        if (const HWND text = ::GetDlgItem(w, 1))
            std::printf("box\t%s\n", utf8(textOf(text)).c_str());
    return TRUE;
}

// The system's message boxes (MessageBox) titled "Tolvanic": their text is the static control 0xFFFF.
BOOL CALLBACK answerMessage(HWND w, LPARAM answered)
{
    wchar_t cls[64] = L"";
    ::GetClassNameW(w, cls, 64);
    wchar_t title[64] = L"";
    ::GetWindowTextW(w, title, 64);
    if (std::wstring(cls) != L"#32770" || std::wstring(title) != L"Tolvanic" || !::IsWindowVisible(w))
        return TRUE;
    if (const HWND text = ::GetDlgItem(w, 0xFFFF))
        std::printf("message\t%s\n", utf8(textOf(text)).c_str());
    ::PostMessageW(w, WM_COMMAND, IDOK, 0);
    *reinterpret_cast<bool *>(answered) = true;
    return FALSE;
}

BOOL CALLBACK printGeometry(HWND w, LPARAM window)
{
    if (::GetParent(w) != reinterpret_cast<HWND>(window))
        return TRUE;
    const int id = ::GetDlgCtrlID(w);
    const tolvanic::FormLayout &form = tolvanic::mainForm();
    const int row = id - tolvanic::win32::kFirstControlId;
    const std::string name = row >= 0 && static_cast<std::size_t>(row) < form.controls.size()
                                 ? std::string(form.controls[static_cast<std::size_t>(row)].name)
                                 : std::string("-");
    RECT r{};
    ::GetWindowRect(w, &r);
    ::MapWindowPoints(nullptr, reinterpret_cast<HWND>(window), reinterpret_cast<POINT *>(&r), 2);
    std::printf("%d\t%s\t%ld\t%ld\t%ld\t%ld\n", id, name.c_str(), r.left, r.top, r.right - r.left, r.bottom - r.top);
    return TRUE;
}

BOOL CALLBACK printControl(HWND w, LPARAM window)
{
    if (::GetParent(w) != reinterpret_cast<HWND>(window))
        return TRUE; // a list's own edit field: its text is the list's
    const int id = ::GetDlgCtrlID(w);
    const tolvanic::FormLayout &form = tolvanic::mainForm();
    const int row = id - tolvanic::win32::kFirstControlId;
    const std::string name = row >= 0 && static_cast<std::size_t>(row) < form.controls.size()
                                 ? std::string(form.controls[static_cast<std::size_t>(row)].name)
                                 : std::string("-");
    wchar_t cls[32] = L"";
    ::GetClassNameW(w, cls, 32);
    const bool checkBox = std::wstring(cls) == L"Button" && (::GetWindowLongW(w, GWL_STYLE) & BS_TYPEMASK) == BS_AUTOCHECKBOX;
    std::printf("%d\t%s\t%s", id, name.c_str(), utf8(textOf(w)).c_str());
    if (checkBox) {
        DWORD_PTR ticked = 0;
        ::SendMessageTimeoutW(w, BM_GETCHECK, 0, 0, SMTO_NORMAL, 10000, &ticked);
        std::printf("\t%d", ticked == BST_CHECKED ? 1 : 0);
    }
    std::printf("\n");
    return TRUE;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    ::EnumWindows(findWindow, 0);
    const std::wstring action = argc > 1 ? argv[1] : L"";
    if (action == L"state") {
        int shown = 0;
        for (const HWND w : g_windows)
            shown += ::IsWindowVisible(w) ? 1 : 0;
        std::printf("windows %d\n", shown);
        if (!g_windows.empty())
            std::printf("iconic %d\nvisible %d\n", ::IsIconic(g_windows[0]) ? 1 : 0, ::IsWindowVisible(g_windows[0]) ? 1 : 0);
        return g_windows.empty() ? 1 : 0;
    }
    if (action == L"station") {
        const HWND dialog = ::FindWindowW(L"TolvanicStationDialog", nullptr);
        if (!dialog)
            return 1;
        for (int i = 2; i < argc; ++i)
            ::SendMessageW(::GetDlgItem(dialog, _wtoi(argv[i])), BM_CLICK, 0, 0);
        return 0;
    }
    if (action == L"boxes") {
        ::EnumWindows(printBox, 0);
        return 0;
    }
    if (action == L"message") {
        bool answered = false;
        ::EnumWindows(answerMessage, reinterpret_cast<LPARAM>(&answered));
        return answered ? 0 : 1;
    }
    if (g_windows.empty())
        return 1;
    const HWND window = g_windows[0];
    if (action == L"geometry") {
        RECT client{};
        ::GetClientRect(window, &client);
        std::printf("client\t%ld\t%ld\n", client.right, client.bottom);
        ::EnumChildWindows(window, printGeometry, reinterpret_cast<LPARAM>(window));
        return 0;
    }
    if (action == L"close") {
        ::PostMessageW(window, WM_CLOSE, 0, 0);
        return 0;
    }
    if (action == L"ping" && argc > 2) {
        const int pings = _wtoi(argv[2]);
        int answered = 0;
        for (int n = 0; n < pings; ++n) {
            DWORD_PTR result = 0;
            if (::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 1000, &result))
                ++answered;
            ::Sleep(100);
        }
        std::printf("answered %d of %d\n", answered, pings);
        return 0;
    }
    if (action == L"minimise") {
        ::ShowWindow(window, SW_MINIMIZE);
        return 0;
    }
    if (action == L"click" && argc > 2) {
        const HWND control = ::GetDlgItem(window, _wtoi(argv[2]));
        if (!control)
            return 1;
        ::SendMessageW(control, BM_CLICK, 0, 0);
        return 0;
    }
    wchar_t title[256] = L"";
    ::GetWindowTextW(window, title, 256);
    std::printf("caption\t%s\n", utf8(title).c_str());
    ::EnumChildWindows(window, printControl, reinterpret_cast<LPARAM>(window));
    std::fflush(stdout);
    return 0;
}
