#pragma once
// The program's paths are UTF-8; Windows takes file names as UTF-16.
#include <string>

namespace tolvanic::win32 {

std::wstring widen(const std::string &utf8);
std::string narrow(const std::wstring &wide);

} // namespace tolvanic::win32
