#pragma once
// The window's texts as they cross to a view, all UTF-8: the core's values and the lists are
// 8-bit (Latin-1, the degree sign is byte 0xB0), a system's messages are UTF-8 or, where they
// are none, Latin-1, and a locale's separators are what the values can carry of them. Std only.
#include <string>
#include <string_view>

namespace tolvanic {

std::string latin1ToUtf8(std::string_view latin1);
// A character beyond Latin-1, or a broken sequence, becomes '?', as the lists cannot keep it.
std::string utf8ToLatin1(std::string_view utf8);
// The bytes themselves when they are UTF-8, else read as Latin-1: an error text never shows
// as garbage.
std::string messageToUtf8(std::string_view bytes);
// A locale's separator (UTF-8) as the 8-bit values carry it: one character within Latin-1, or
// else `usual`.
char separatorFor(std::string_view utf8, char usual);

} // namespace tolvanic
