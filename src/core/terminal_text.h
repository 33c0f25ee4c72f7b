#pragma once
// Text that reaches a terminal: whatever a receiver, a file name or the system puts into it, the
// terminal shows it and never obeys it (no reset, no title change, no cursor movement).
#include <string>
#include <string_view>

namespace tolvanic {

// Appends `text` with every byte below 0x20 and the byte 0x7F written as "\x" and two
// lower-case hex digits ("\x1b"); all other bytes unchanged.
void appendTerminalSafe(std::string &out, std::string_view text);

// The same, as a new string.
std::string terminalSafe(std::string_view text);

} // namespace tolvanic
