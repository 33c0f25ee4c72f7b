#pragma once
// 8-bit (Latin-1) texts to and from Windows' own: the command line as the core takes it and the
// console's answers to it.
#include <string>

namespace tolvanic::win32 {

std::wstring latin1ToWide(const std::string &latin1);
// A character beyond Latin-1 becomes '?', as the lists cannot keep it.
std::string wideToLatin1(const std::wstring &wide);

} // namespace tolvanic::win32
