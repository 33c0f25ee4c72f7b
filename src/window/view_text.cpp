/*
 * Converts text between Latin-1 and UTF-8 and picks one-byte separators. Every function is
 * stateless and works on the bytes it is given. The check for one whole sequence serves both the
 * test of a full message and the choice of a separator, while the way back to Latin-1 does its own
 * scan, since it must go on past broken bytes.
 */
#include "window/view_text.h"

namespace tolvanic {

namespace {

// The length of the whole UTF-8 sequence at `i`, or 0 where none starts there.
std::size_t sequenceAt(std::string_view s, std::size_t i)
{
    const auto u = static_cast<unsigned char>(s[i]);
    const std::size_t length = u < 0x80 ? 1 : (u >> 5) == 6 ? 2 : (u >> 4) == 14 ? 3 : (u >> 3) == 30 ? 4 : 0;
    // Checked before the loop below, which would otherwise read past the end.
    if (length == 0 || i + length > s.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k)
        if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2)
            return 0;
    return length;
}

bool isUtf8(std::string_view s)
{
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t length = sequenceAt(s, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

} // namespace

std::string latin1ToUtf8(std::string_view latin1)
{
    std::string out;
    out.reserve(latin1.size());
    for (const char c : latin1) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x80) {
            out += c;
        } else {
            // The degree sign 0xB0 becomes 0xC2 0xB0.
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

std::string utf8ToLatin1(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto u = static_cast<unsigned char>(utf8[i]);
        std::size_t length = u < 0x80 ? 1 : (u >> 5) == 6 ? 2 : (u >> 4) == 14 ? 3 : (u >> 3) == 30 ? 4 : 1;
        // A sequence cut off by the text's end is clipped to what is left: a final E2 80 gives one
        // '?', not two.
        if (length > 1 && i + length > utf8.size())
            length = utf8.size() - i;
        bool whole = length > 1 || u < 0x80;
        for (std::size_t k = 1; k < length; ++k)
            whole = whole && (static_cast<unsigned char>(utf8[i + k]) >> 6) == 2;
        if (u < 0x80)
            out += utf8[i];
        else if (whole && length == 2 && u <= 0xC3)
            out += static_cast<char>(((u & 0x1F) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F));
        else
            out += '?';
        // After a broken sequence only its first byte is skipped, so E2 41 gives "?A" and the
        // letter survives.
        i += whole ? length : 1;
    }
    return out;
}

// One stray byte turns the whole text to Latin-1.
std::string messageToUtf8(std::string_view bytes) { return isUtf8(bytes) ? std::string(bytes) : latin1ToUtf8(bytes); }

char separatorFor(std::string_view utf8, char usual)
{
    // Empty is tested first, as sequenceAt reads a byte at once.
    if (utf8.empty() || sequenceAt(utf8, 0) != utf8.size())
        return usual;
    const auto lead = static_cast<unsigned char>(utf8[0]);
    if (utf8.size() == 1)
        return utf8[0];
    if (utf8.size() == 2 && lead <= 0xC3)
        return utf8ToLatin1(utf8)[0];
    return usual;
}

} // namespace tolvanic
