/*
 * Escapes control bytes and copies the stretches between them whole; terminalSafe runs the same
 * loop on a new string.
 */
#include "core/terminal_text.h"

namespace tolvanic {

namespace {

bool isControl(unsigned char b)
{
    return b < 0x20 || b == 0x7F;
}

} // namespace

void appendTerminalSafe(std::string &out, std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::size_t run = 0; // start of the pending run of bytes that are copied as they are
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (!isControl(b))
            continue;
        out.append(text.data() + run, i - run);
        run = i + 1;
        out.append("\\x");
        // High half first: 0x1b picks hex[1] and hex[11], giving "1b".
        out.push_back(hex[b >> 4]);
        out.push_back(hex[b & 15]);
    }
    // Adds what follows the last control byte, or the whole text when there was none.
    out.append(text.data() + run, text.size() - run);
}

std::string terminalSafe(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    appendTerminalSafe(out, text);
    return out;
}

} // namespace tolvanic
