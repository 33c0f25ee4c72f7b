#pragma once
// One JSON object per line event: the display fields as the window shows them. Texts are 8-bit
// and map byte for byte to U+0000..U+00FF, written as UTF-8.
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvanic {
struct GpsState;
}

namespace tolvanic::cli {

// Appends a JSON string literal for the Latin-1 text.
void appendJsonString(std::string &out, std::string_view latin1);
// Appends the Latin-1 text as UTF-8, unescaped (for a terminal).
void appendUtf8(std::string &out, std::string_view latin1);

// {"line":N,"sentence":...,"Label1":...,...,"LastGrid":...,"error":null|"..."} and a line feed.
void appendJsonLine(std::string &out, std::uint64_t line, std::string_view sentence, const GpsState &state,
                    const std::string *error);

} // namespace tolvanic::cli
