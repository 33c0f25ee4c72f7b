/*
 * Finds the running program's path and turns a file's path into the window caption. windowCaption
 * joins the numbers from the file's version resource with its local write time. A version that
 * cannot be read becomes four zeros, so a caption is still built.
 */
#include "win32/program_version.h"

#include "platform/win32/wide_path.h"

#include <windows.h>

#include <vector>

namespace tolvanic::win32 {

std::wstring programFile()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        // A path that is cut off returns the full buffer size, so only a smaller count proves that
        // it fitted; otherwise the buffer doubles, from 260 to 520 characters and on. A failed
        // call returns 0 and gives an empty path.
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::string fileVersionText(const std::wstring &file)
{
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(file.c_str(), &ignored);
    if (size == 0)
        return "0.0.0.0";
    std::vector<unsigned char> data(size);
    if (!::GetFileVersionInfoW(file.c_str(), 0, size, data.data()))
        return "0.0.0.0";
    void *block = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(data.data(), L"\\", &block, &length) || length < sizeof(VS_FIXEDFILEINFO))
        return "0.0.0.0";
    // The block points into data and is valid only while that vector lives. Each 32-bit half packs
    // two numbers: 0x00020005 in dwFileVersionMS reads as 2.5.
    const auto *fixed = static_cast<const VS_FIXEDFILEINFO *>(block);
    return std::to_string(HIWORD(fixed->dwFileVersionMS)) + '.' + std::to_string(LOWORD(fixed->dwFileVersionMS)) + '.' +
           std::to_string(HIWORD(fixed->dwFileVersionLS)) + '.' + std::to_string(LOWORD(fixed->dwFileVersionLS));
}

namespace {

// The file's last write in local time, seconds cut to even.
SYSTEMTIME lastWriteLocal(const std::wstring &file)
{
    SYSTEMTIME local{};
    WIN32_FILE_ATTRIBUTE_DATA attributes{};
    if (!::GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &attributes))
        return local;
    SYSTEMTIME utc{};
    ::FileTimeToSystemTime(&attributes.ftLastWriteTime, &utc);
    ::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local);
    // An odd second drops by one, 37 to 36, so the minute never changes.
    local.wSecond = static_cast<WORD>(local.wSecond - local.wSecond % 2);
    local.wMilliseconds = 0;
    return local;
}

} // namespace

std::string windowCaption(const std::wstring &file)
{
    const SYSTEMTIME t = lastWriteLocal(file);
    wchar_t time[80] = L"";
    // No flags and no format: the user's long time format.
    ::GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &t, nullptr, time, 80);
    return "Tolvanic " + fileVersionText(file) + " \u00A9 " + narrow(time);
}

} // namespace tolvanic::win32
