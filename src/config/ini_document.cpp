/*
 * Reads INI text into a map of entries, looks up and replaces texts in it, and writes it out
 * again. parse() cuts the bytes with nextLine(), joins section and key into one UTF-16 key
 * "section/name" and splits the value into items; value() and setText() use the same joined key.
 * Items keep their stored '@' form in the map, so entries of types not interpreted here can still
 * be written back. Comments and the file's order are not kept: serialize() writes the map, sorted
 * by section and key.
 */
#include "config/ini_document.h"

#include <cstdint>
#include <optional>

namespace tolvanic {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Each byte that starts no valid sequence becomes one replacement character, as the files'
// other reader decodes them, so that both read a damaged file alike.
void appendUtf8AsUtf16(std::string_view bytes, std::u16string &out)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            out += static_cast<char16_t>(c);
            ++i;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t code = 0;
        // After some first bytes the second has a narrower range, which refuses overlong forms,
        // surrogates and codes above 10FFFF: after E0 it is at least A0, after F4 at most 8F.
        unsigned char low = 0x80, high = 0xBF; // the range of the second byte
        // C0 and C1 could only begin an overlong form of an ASCII character, so the range starts
        // at C2.
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            code = c & 0x0F;
            if (c == 0xE0)
                low = 0xA0;
            else if (c == 0xED)
                high = 0x9F; // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            code = c & 0x07;
            if (c == 0xF0)
                low = 0x90;
            else if (c == 0xF4)
                high = 0x8F;
        }
        // The length is compared with the data before a further byte is read, so a sequence cut
        // off at the end is invalid. A stray continuation byte still has length 0 and fails here
        // too.
        bool valid = length != 0 && i + length <= bytes.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto b = static_cast<unsigned char>(bytes[i + k]);
            valid = k == 1 ? (b >= low && b <= high) : isContinuation(b);
            // For E2 82 AC the code grows from 2 to 82 to 20AC (all hexadecimal), the euro sign.
            code = (code << 6) | (b & 0x3F);
        }
        if (!valid) {
            out += kReplacement;
            // Only one byte is passed over and the next is tried afresh: E2 82 41 gives two
            // replacement characters and then 'A'.
            ++i;
            continue;
        }
        // Codes beyond 16 bits become a surrogate pair: 1F600 less 10000 is F600, whose upper bits
        // 3D and lower ten bits 200 give D83D DE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (code >> 10));
            out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            out += static_cast<char16_t>(code);
        }
        i += length;
    }
}

std::u16string utf16(std::string_view bytes)
{
    std::u16string out;
    appendUtf8AsUtf16(bytes, out);
    return out;
}

bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Encodes whatever code it gets, surrogates included, so the caller must have replaced a lone one
// before.
void appendCodePoint(std::uint32_t code, std::string &out)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// A surrogate without its partner (only an escape can make one) becomes '?'.
void appendUtf16AsUtf8(std::u16string_view text, std::string &out)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (isHighSurrogate(c) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            appendCodePoint(0x10000 + ((std::uint32_t(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00), out);
            // The low half is consumed with the high one; otherwise it would come round again as a
            // lone surrogate and add a '?'.
            ++i;
        } else if (isHighSurrogate(c) || isLowSurrogate(c)) {
            out += '?';
        } else {
            appendCodePoint(c, out);
        }
    }
}

std::string utf8(std::u16string_view text)
{
    std::string out;
    appendUtf16AsUtf8(text, out);
    return out;
}

// -1 marks anything but a hex digit. Callers use it both to end a run of digits and to refuse an
// escape.
int hexValue(char16_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

int octValue(char c) { return c >= '0' && c <= '7' ? c - '0' : -1; }

bool isAsciiBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view trimmedAscii(std::string_view text)
{
    while (!text.empty() && isAsciiBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isAsciiBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// substr() stops at the end of a shorter text, which then compares unequal.
bool startsWith(std::u16string_view text, std::u16string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// ---- Lines ------------------------------------------------------------------------------------

bool isLineSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A view into the parsed bytes, valid only as long as they are. Quotes and escapes are still in
// it.
struct IniLine {
    std::string_view text;
    std::size_t equals = std::string_view::npos; // the first '=' outside quotes, within `text`
};

// The next line from `pos` on: a quoted part may span line ends, a backslash keeps the next
// character (a line end too), a ';' outside quotes ends the line, a line that starts with ';' is
// a comment and skipped. Empty when the data is used up.
std::optional<IniLine> nextLine(std::string_view data, std::size_t &pos)
{
    // Skips blank lines and indentation, and with them the line end at which the previous call
    // stopped.
    std::size_t start = pos;
    while (start < data.size() && isLineSpace(data[start]))
        ++start;
    std::size_t equals = std::string_view::npos;
    bool inQuotes = false;
    std::size_t i = start;
    while (i < data.size()) {
        const char c = data[i++];
        if (c == '=') {
            // Later '=' characters belong to the value: a=b=c has the key a and the value b=c.
            if (!inQuotes && equals == std::string_view::npos)
                equals = i - 1;
        } else if (c == '\n' || c == '\r') {
            if (i == start + 1) {
                ++start;
            } else if (!inQuotes) {
                --i;
                break;
            }
        } else if (c == '\\') {
            if (i < data.size()) {
                // The escaped character is not examined, so an escaped quote leaves inQuotes
                // alone. Of an escaped CR LF both characters are taken, or the second would end
                // the line.
                const char escaped = data[i++];
                if (i < data.size()) {
                    const char next = data[i];
                    if ((escaped == '\n' && next == '\r') || (escaped == '\r' && next == '\n'))
                        ++i;
                }
            }
        } else if (c == '"') {
            inQuotes = !inQuotes;
        } else if (c == ';') {
            if (i == start + 1) {
                while (i < data.size() && data[i] != '\n' && data[i] != '\r')
                    ++i;
                while (i < data.size() && isLineSpace(data[i]))
                    ++i;
                // With start moved past the comment, the loop goes on as if the line began here.
                start = i;
            } else if (!inQuotes) {
                // The ';' is left unread, so the next call begins at it and drops the rest as a
                // comment: a=1;note gives the line a=1.
                --i;
                break;
            }
        }
    }
    pos = i;
    // A line that is returned therefore has at least one character, which parse() needs for its
    // front().
    if (i == start)
        return std::nullopt;
    IniLine line{data.substr(start, i - start)};
    if (equals != std::string_view::npos)
        line.equals = equals - start;
    return line;
}

// ---- Keys -------------------------------------------------------------------------------------

std::u16string unescapedKey(std::string_view bytes)
{
    // UTF-8 is decoded before the escapes, so %E9 means the character U+00E9 and not a byte of a
    // sequence.
    const std::u16string decoded = utf16(bytes);
    std::u16string result;
    std::size_t i = 0;
    while (i < decoded.size()) {
        const char16_t c = decoded[i];
        if (c == '\\') {
            result += u'/';
            ++i;
            continue;
        }
        // A '%' at the very end cannot begin an escape and is kept. The test also keeps
        // decoded[first] below within range.
        if (c != '%' || i == decoded.size() - 1) {
            result += c;
            ++i;
            continue;
        }
        std::size_t first = i + 1;
        std::size_t digits = 2;
        if (decoded[first] == 'U') {
            ++first;
            digits = 4;
        }
        bool ok = first + digits <= decoded.size();
        unsigned value = 0;
        for (std::size_t k = 0; ok && k < digits; ++k) {
            const int h = hexValue(decoded[first + k]);
            ok = h >= 0;
            value = value * 16 + static_cast<unsigned>(h);
        }
        if (!ok) {
            // A malformed escape keeps its '%', and what follows is read as ordinary characters:
            // %G1 stays %G1.
            result += u'%';
            ++i;
            continue;
        }
        result += static_cast<char16_t>(value);
        i = first + digits;
    }
    return result;
}

// Pads with zeros to the given width, because unescapedKey() reads a fixed number of digits: 10
// becomes 0A.
void appendHexUpper(unsigned value, int digits, std::string &out)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out += kDigits[(value >> shift) & 0xF];
}

// Escaping all but the plain characters keeps '=', ';' and quotes in a key from being taken for
// syntax by nextLine(). A blank becomes %20, the euro sign %U20AC, and a surrogate pair two %U
// escapes.
void appendEscapedKey(std::u16string_view key, std::string &out)
{
    for (const char16_t c : key) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                           c == '-' || c == '.';
        if (c == '/') {
            out += '\\';
        } else if (plain) {
            out += static_cast<char>(c);
        } else if (c <= 0xFF) {
            out += '%';
            appendHexUpper(c, 2, out);
        } else {
            out += "%U";
            appendHexUpper(c, 4, out);
        }
    }
}

// ---- Values -----------------------------------------------------------------------------------

void chopTrailingBlanks(std::u16string &text, std::size_t limit)
{
    // The characters below the limit stay even when they are blanks, since an escape may have made
    // them.
    while (text.size() > limit && (text.back() == u' ' || text.back() == u'\t'))
        text.pop_back();
}

// 0 means "not one of these". It cannot be confused with a NUL, which is written as an octal
// escape and handled by the caller.
char16_t simpleEscape(char c)
{
    switch (c) {
    case 'a': return u'\a';
    case 'b': return u'\b';
    case 'f': return u'\f';
    case 'n': return u'\n';
    case 'r': return u'\r';
    case 't': return u'\t';
    case 'v': return u'\v';
    case '"': return u'"';
    case '?': return u'?';
    case '\'': return u'\'';
    case '\\': return u'\\';
    default: return 0;
    }
}

// The value text after '=': one item, or a list when an unquoted comma stands in it. Blanks at
// the ends of an unquoted item go, but not those an escape made.
std::vector<std::u16string> unescapedValue(std::string_view text, bool &isList)
{
    std::vector<std::u16string> items;
    std::u16string current;
    bool inQuotes = false;
    bool currentQuoted = false;
    // Also the loop's condition. It turns false when the text ends in a lone backslash, a bare \x
    // or a numeric escape, and trailing blanks are then left alone.
    bool chopAtEnd = true;
    bool skipBlanks = true;
    // The length of `current` that chopping must not go below. For abc\t and two blanks it is 4:
    // the blanks go, the tab stays.
    std::size_t chopLimit = 0;
    std::size_t i = 0;
    isList = false;

    // A numeric escape's digits, as many as follow, kept to 16 bits.
    const auto numericEscape = [&](int base) {
        char16_t value = 0;
        while (i < text.size()) {
            const int digit = base == 16 ? hexValue(static_cast<unsigned char>(text[i])) : octValue(text[i]);
            if (digit < 0)
                break;
            // The cast drops the upper bits, so \x12345 gives 2345. As the number of digits is not
            // limited, appendEscapedValue() must also escape a hex digit that follows such an
            // escape.
            value = static_cast<char16_t>(value * base + digit);
            ++i;
        }
        current += value;
        if (i >= text.size())
            chopAtEnd = false;
        chopLimit = current.size();
    };

    while (chopAtEnd) {
        if (skipBlanks) {
            while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
                ++i;
            skipBlanks = false;
            chopLimit = current.size();
        }
        if (i >= text.size())
            break;
        const char c = text[i];
        if (c == '\\') {
            ++i;
            if (i >= text.size()) {
                chopAtEnd = false;
                break;
            }
            const char escaped = text[i++];
            // An escape that no branch here recognises adds nothing: the backslash and its
            // character are both dropped.
            if (const char16_t simple = simpleEscape(escaped)) {
                current += simple;
            } else if (escaped == 'x') {
                if (i >= text.size()) {
                    chopAtEnd = false;
                    break;
                }
                if (hexValue(static_cast<unsigned char>(text[i])) >= 0) {
                    numericEscape(16);
                    continue;
                }
            } else if (octValue(escaped) >= 0) {
                // Steps back to the first octal digit, which numericEscape() has to read itself:
                // \101 gives 65, 'A'.
                --i;
                numericEscape(8);
                continue;
            } else if (escaped == '\n' || escaped == '\r') {
                // An escaped line end joins two lines and leaves no character. CR LF counts as one
                // line end, two equal characters do not.
                if (i < text.size() && (text[i] == '\n' || text[i] == '\r') && text[i] != escaped)
                    ++i;
            }
            chopLimit = current.size();
        } else if (c == '"') {
            ++i;
            // One quote anywhere exempts the whole item from chopping; blanks after the closing
            // quote are skipped instead.
            currentQuoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes)
                skipBlanks = true;
        } else if (c == ',' && !inQuotes) {
            if (!currentQuoted)
                chopTrailingBlanks(current, chopLimit);
            // A comma ends an item even when it is empty: a,,b gives three items, and a, gives a
            // list of two.
            isList = true;
            items.push_back(std::move(current));
            current.clear();
            currentQuoted = false;
            ++i;
            skipBlanks = true;
        } else {
            // A whole run is decoded at once, since single bytes would tear UTF-8 sequences apart.
            // The characters that end a run are ASCII and never stand inside a sequence. A quoted
            // comma begins a run here.
            std::size_t j = i + 1;
            while (j < text.size() && text[j] != '\\' && text[j] != '"' && text[j] != ',')
                ++j;
            appendUtf8AsUtf16(text.substr(i, j - i), current);
            i = j;
        }
    }
    if (chopAtEnd && !currentQuoted)
        chopTrailingBlanks(current, chopLimit);
    // Also reached for an empty text, so there is at least one item, as value() needs for its
    // front().
    items.push_back(std::move(current));
    return items;
}

// What an '@' form in the file stands for.
enum class Typed { Text, Nothing, Other };

// The kind of one stored item and, for a text, the text itself.
Typed typedItem(const std::u16string &item, std::u16string &text)
{
    if (!item.empty() && item.front() == u'@') {
        // A form counts only with its closing bracket; "@Variant(" alone falls through to plain
        // text.
        if (item.back() == u')') {
            if (startsWith(item, u"@String(")) {
                // Takes off the 8 characters of "@String(" and the bracket: of the 11 in
                // "@String(ab)" two remain.
                text = item.substr(8, item.size() - 9);
                return Typed::Text;
            }
            for (const std::u16string_view prefix :
                 {u"@ByteArray(", u"@Variant(", u"@DateTime(", u"@Rect(", u"@Size(", u"@Point("}) {
                if (startsWith(item, prefix))
                    return Typed::Other;
            }
            if (item == u"@Invalid()")
                return Typed::Nothing;
        }
        // Taking one '@' off lets a text look like a form: "@@String(x)" is the text "@String(x)".
        if (startsWith(item, u"@@")) {
            text = item.substr(1);
            return Typed::Text;
        }
    }
    text = item;
    return Typed::Text;
}

// A text as the file holds it: a NUL needs the @String form, a leading '@' is doubled.
std::u16string storedText(std::u16string text)
{
    // Tested first: inside @String( ) the text is taken as it stands, so a leading '@' there must
    // not be doubled.
    if (text.find(u'\0') != std::u16string::npos)
        return u"@String(" + text + u")";
    if (!text.empty() && text.front() == u'@')
        return u"@" + text;
    return text;
}

// An item written again as it was read: a text in its stored form, the rest as it stood.
std::u16string canonicalItem(const std::u16string &item)
{
    std::u16string text;
    // A single-'@' item such as @home counts as a text and is written as @@home, which reads back
    // the same.
    return typedItem(item, text) == Typed::Text ? storedText(std::move(text)) : item;
}

void appendLowerHex(unsigned value, std::string &out)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string digits;
    // Runs at least once, so that 0 still gets a digit. Padding is not needed, as the reader takes
    // as many digits as follow.
    do {
        digits.insert(digits.begin(), kDigits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    out += "\\x";
    out += digits;
}

void appendEscapedValue(std::u16string_view text, std::string &out)
{
    // Binary forms are kept to ASCII so that no UTF-8 decoding changes their bytes.
    const bool binary = startsWith(text, u"@ByteArray(") || startsWith(text, u"@Variant(") ||
                        startsWith(text, u"@DateTime(");
    // `out` already holds the key and earlier items; the quotes must go round this item only.
    const std::size_t start = out.size();
    bool needsQuotes = false;
    bool escapeNextIfHexDigit = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // Unquoted, a ';' would end the line in nextLine() and a ',' would split the item in two.
        if (c == ';' || c == ',' || c == '=')
            needsQuotes = true;
        // After a numeric escape a hex digit would be read as part of it.
        if (escapeNextIfHexDigit && hexValue(c) >= 0) {
            // The flag stays set because this, too, ends in a hex escape: a NUL followed by 12
            // becomes \0\x31\x32.
            appendLowerHex(c, out);
            continue;
        }
        escapeNextIfHexDigit = false;
        switch (c) {
        case u'\0': out += "\\0"; escapeNextIfHexDigit = true; break;
        case u'\a': out += "\\a"; break;
        case u'\b': out += "\\b"; break;
        case u'\f': out += "\\f"; break;
        case u'\n': out += "\\n"; break;
        case u'\r': out += "\\r"; break;
        case u'\t': out += "\\t"; break;
        case u'\v': out += "\\v"; break;
        case u'"':
        case u'\\':
            out += '\\';
            out += static_cast<char>(c);
            break;
        default:
            if (c <= 0x1F || (c >= 0x7F && binary)) {
                appendLowerHex(c, out);
                escapeNextIfHexDigit = true;
            } else if (isHighSurrogate(c) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
                // Both halves go in one call; passed singly, each would become '?'.
                appendUtf16AsUtf8(text.substr(i, 2), out);
                ++i;
            } else {
                appendUtf16AsUtf8(text.substr(i, 1), out);
            }
        }
    }
    // Blanks at the ends of an unquoted item are lost on reading, so they need quotes. The size
    // test keeps an empty item from looking at characters written before it.
    if (needsQuotes || (out.size() > start && (out[start] == ' ' || out.back() == ' '))) {
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(start), '"');
        out += '"';
    }
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

std::u16string joinedKey(const std::string &section, const std::string &name)
{
    // Takes plain names, not escaped ones. The unnamed section is the empty string here; "General"
    // would address the section written as [%General].
    return section.empty() ? utf16(name) : utf16(section) + u'/' + utf16(name);
}

} // namespace

IniDocument IniDocument::parse(std::string_view bytes)
{
    // A byte order mark left in place would become part of the first line and hide its '['.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    IniDocument document;
    std::u16string prefix; // "Section/", empty in the unnamed section
    std::size_t pos = 0;
    while (const std::optional<IniLine> line = nextLine(bytes, pos)) {
        const std::string_view text = line->text;
        if (text.front() == '[') {
            // Without a ']' the name runs to the end of the line; anything after a ']' is ignored.
            const std::size_t close = text.find(']');
            const std::string_view name =
                trimmedAscii(text.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
            // [General] stands for the unnamed section, so a section really called that is spelt
            // [%General]. It needs its own case: unescapedKey() would keep the '%', as "Ge" is no
            // pair of hex digits.
            if (equalsIgnoringAsciiCase(name, "general"))
                prefix.clear();
            else if (equalsIgnoringAsciiCase(name, "%general"))
                prefix = utf16(name.substr(1)) + u'/';
            else
                prefix = unescapedKey(name) + u'/';
            continue;
        }
        if (line->equals == std::string_view::npos)
            continue; // a line without '=' says nothing
        Entry entry;
        entry.items = unescapedValue(text.substr(line->equals + 1), entry.isList);
        // A key that occurs twice keeps its later value, and sections of the same name merge.
        document.m_entries[prefix + unescapedKey(trimmedAscii(text.substr(0, line->equals)))] = std::move(entry);
    }
    return document;
}

StoredValue IniDocument::value(const std::string &section, const std::string &name) const
{
    // A missing key and @Invalid() give the same default result; a list or another type gives
    // OtherType with no text.
    const auto found = m_entries.find(joinedKey(section, name));
    if (found == m_entries.end())
        return {};
    if (found->second.isList)
        return {StoredValue::Kind::OtherType, {}};
    std::u16string text;
    switch (typedItem(found->second.items.front(), text)) {
    case Typed::Text:
        return {StoredValue::Kind::Text, utf8(text)};
    case Typed::Nothing:
        return {};
    case Typed::Other:
        break;
    }
    return {StoredValue::Kind::OtherType, {}};
}

void IniDocument::setText(const std::string &section, const std::string &name, const std::string &text)
{
    // Replaces whatever stood under the key, a list or another type included.
    m_entries[joinedKey(section, name)] = Entry{false, {storedText(utf16(text))}};
}

std::string IniDocument::serialize() const
{
    // The joined key splits at its first '/' into the section and the key written in it.
    std::map<std::u16string, std::map<std::u16string, const Entry *>> sections;
    for (const auto &[key, entry] : m_entries) {
        // Further slashes stay in the key: Ports/a/b goes to section Ports as a/b, written a\b.
        const std::size_t slash = key.find(u'/');
        if (slash == std::u16string::npos)
            sections[std::u16string()][key] = &entry;
        else
            sections[key.substr(0, slash)][key.substr(slash + 1)] = &entry;
    }
    std::string out;
    bool first = true;
    for (const auto &[section, entries] : sections) {
        std::string header;
        appendEscapedKey(section, header);
        // Mirrors the two special names in parse(), so that the unnamed section and one called
        // General stay apart.
        if (header.empty())
            header = "General";
        else if (equalsIgnoringAsciiCase(header, "general"))
            header = "%General";
        if (!first)
            out += '\n';
        first = false;
        out += '[' + header + "]\n";
        for (const auto &[key, entry] : entries) {
            appendEscapedKey(key, out);
            out += '=';
            // The blank written after a comma is dropped on reading; an item's own outer blanks
            // are inside quotes by then.
            for (std::size_t i = 0; i < entry->items.size(); ++i) {
                if (i != 0)
                    out += ", ";
                appendEscapedValue(canonicalItem(entry->items[i]), out);
            }
            out += '\n';
        }
    }
    return out;
}

} // namespace tolvanic
