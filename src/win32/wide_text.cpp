/*
 * Converts text between 8-bit Latin-1 and Windows' wide strings: widening asks MultiByteToWideChar
 * for the length before it fills the buffer, narrowing turns each wchar_t into one char.
 */
#include "win32/wide_text.h"

#include <windows.h>

namespace tolvanic::win32 {

namespace {

constexpr UINT kLatin1 = 28591;

bool decodes(UINT codePage, DWORD flags, const std::string &bytes, std::wstring &out)
{
    // MultiByteToWideChar fails on a length of 0, so empty input is settled here as a success.
    if (bytes.empty()) {
        out.clear();
        return true;
    }
    const int n = ::MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (n <= 0)
        return false;
    out.assign(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()), out.data(), n);
    return true;
}

} // namespace

std::wstring latin1ToWide(const std::string &latin1)
{
    std::wstring out;
    decodes(kLatin1, 0, latin1, out);
    return out;
}

std::string wideToLatin1(const std::wstring &wide)
{
    std::string out;
    out.reserve(wide.size());
    for (const wchar_t c : wide)
        out += c < 0x100 ? static_cast<char>(c) : '?';
    return out;
}

} // namespace tolvanic::win32
