#pragma once
// The texts the window shows, each from the form it arrives in: the core's values are 8-bit
// Latin-1 (the degree sign is byte 0xB0), the settings, hints and captions UTF-8, and messages
// whatever the system or a file gave.
#include <string>

namespace tolvanic::win32 {

std::wstring latin1ToWide(const std::string &latin1);
// A character beyond Latin-1 becomes '?', as the lists cannot keep it.
std::string wideToLatin1(const std::wstring &wide);
// UTF-8 when the bytes are valid UTF-8, else Latin-1: an error text never shows as garbage.
std::wstring messageToWide(const std::string &bytes);

} // namespace tolvanic::win32
