/*
 * Delivers a text through the first of three outlets that takes it: the given standard output, the
 * parent's console, a message box. A false from a helper sends showCommandLineAnswer on to the
 * next outlet. The first gets the bytes unchanged, the other two get them widened from Latin-1.
 */
#include "win32/command_line_answer.h"

#include "win32/wide_text.h"

#include <windows.h>

namespace tolvanic::win32 {

namespace {

bool writeWhole(HANDLE handle, const std::string &text)
{
    // A short write counts as failure, so part of the text may already be out when the next outlet
    // gets all of it.
    DWORD written = 0;
    return ::WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size();
}

// A handle that was handed over: Explorer and a Command Prompt without redirection give none.
bool givenOutput(HANDLE handle)
{
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

bool writeToParentConsole(const std::string &text)
{
    if (!::AttachConsole(ATTACH_PARENT_PROCESS))
        return false;
    // Opened by name, this reaches the attached console's screen whatever the standard handles
    // refer to.
    const HANDLE console = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         nullptr, OPEN_EXISTING, 0, nullptr);
    bool written = false;
    if (console != INVALID_HANDLE_VALUE) {
        // Wide, so that the console shows the text whatever its code page.
        const std::wstring wide = latin1ToWide(text);
        DWORD count = 0;
        written = ::WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &count, nullptr) != 0;
        ::CloseHandle(console);
    }
    ::FreeConsole();
    return written;
}

} // namespace

void showCommandLineAnswer(const std::string &text)
{
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (givenOutput(out) && writeWhole(out, text))
        return;
    if (writeToParentConsole(text))
        return;
    ::MessageBoxW(nullptr, latin1ToWide(text).c_str(), L"Tolvanic", MB_OK | MB_ICONINFORMATION);
}

} // namespace tolvanic::win32
