/*
 * Decides whether one line from gpsd is a DEVICES reply and collects the device paths in it. A
 * recursive descent moves a single cursor forward through the text: reply() opens the outer
 * object, topField() and device() pick out what is wanted, and value() walks past the rest. Object
 * and array hand their members to a callback, which must consume exactly one value. A false from
 * anywhere ends the whole parse, so a failing step need not put the cursor back.
 */
#include "serial/gpsd_reply.h"

#include <charconv>
#include <cstdint>

namespace tolvanic {

namespace {

// A reader of one JSON text, as much as the DEVICES reply needs: it walks every value, so that a
// line counts only when it is JSON as a whole, and keeps "class" and each device's "path". A key
// given twice counts with its last value.
class DevicesReader {
public:
    // The text is viewed, not copied, so it must outlive the reader.
    explicit DevicesReader(std::string_view text) : m_text(text) {}

    // Good for one call: the cursor stays at the end afterwards.
    std::optional<std::vector<std::string>> reply()
    {
        skipBlanks();
        std::string kind;
        std::vector<std::string> paths;
        if (!object(0, [&](const std::string &key) { return topField(key, kind, paths); }))
            return std::nullopt;
        skipBlanks();
        // The class is judged only after the whole object is read, since "class" may follow
        // "devices". An empty device list still gives a list, with no paths in it, which callers
        // can tell from no DEVICES reply at all.
        if (m_pos != m_text.size() || kind != "DEVICES")
            return std::nullopt;
        return paths;
    }

private:
    // Deeper than any reply of gpsd's, shallow enough for the stack.
    static constexpr int kMaxDepth = 64;

    bool topField(const std::string &key, std::string &kind, std::vector<std::string> &paths)
    {
        if (key == "class") {
            // string() appends, so an earlier value must go first. A class that is not a string
            // leaves this empty, and the line is then no DEVICES reply.
            kind.clear();
            return peek() == '"' ? string(&kind) : value(1);
        }
        if (key == "devices") {
            paths.clear();
            if (peek() != '[')
                return value(1);
            // Depths follow the nesting: the outer object is 0, this list 1, a device 2 and its
            // fields 3.
            return array(1, [&] { return device(paths); });
        }
        return value(1);
    }

    // A device without a path, or one that is no object, is passed over.
    bool device(std::vector<std::string> &paths)
    {
        if (peek() != '{')
            return value(2);
        std::string path;
        if (!object(2, [&](const std::string &key) {
                if (key != "path")
                    return value(3);
                path.clear();
                return peek() == '"' ? string(&path) : value(3);
            }))
            return false;
        if (!path.empty())
            paths.push_back(std::move(path));
        return true;
    }

    // Calls `field` with the cursor on the first character of the member's value. The empty object
    // is settled before the loop, because the loop demands a key after each comma: {"a":1,} fails.
    template <typename Field> bool object(int depth, Field &&field)
    {
        if (depth > kMaxDepth || !take('{'))
            return false;
        skipBlanks();
        if (take('}'))
            return true;
        for (;;) {
            std::string key;
            skipBlanks();
            if (!string(&key))
                return false;
            skipBlanks();
            if (!take(':'))
                return false;
            skipBlanks();
            if (!field(key))
                return false;
            skipBlanks();
            if (take('}'))
                return true;
            if (!take(','))
                return false;
        }
    }

    template <typename Element> bool array(int depth, Element &&element)
    {
        if (depth > kMaxDepth || !take('['))
            return false;
        skipBlanks();
        if (take(']'))
            return true;
        for (;;) {
            skipBlanks();
            if (!element())
                return false;
            skipBlanks();
            if (take(']'))
                return true;
            if (!take(','))
                return false;
        }
    }

    bool value(int depth)
    {
        // Checked before going deeper, so the text cannot choose how far the stack grows. Of
        // nested lists that start as a top field's value, the 64th is still read and the 65th is
        // refused.
        if (depth > kMaxDepth)
            return false;
        switch (peek()) {
        case '{':
            return object(depth, [&](const std::string &) { return value(depth + 1); });
        case '[':
            return array(depth, [&] { return value(depth + 1); });
        case '"':
            return string(nullptr);
        case 't':
            return word("true");
        case 'f':
            return word("false");
        case 'n':
            return word("null");
        default:
            // The end of the text lands here too, as peek() gives '\0', and fails for want of a
            // digit.
            return number();
        }
    }

    // Appends the decoded text to `out`, or merely walks past it when `out` is null. Bytes that
    // are not escaped are copied as they are, so UTF-8 passes through unchanged.
    bool string(std::string *out)
    {
        if (!take('"'))
            return false;
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos++];
            if (c == '"')
                return true;
            if (c != '\\') {
                append(out, c);
                continue;
            }
            if (m_pos >= m_text.size())
                return false;
            const char e = m_text[m_pos++];
            switch (e) {
            case 'b': append(out, '\b'); break;
            case 'f': append(out, '\f'); break;
            case 'n': append(out, '\n'); break;
            case 'r': append(out, '\r'); break;
            case 't': append(out, '\t'); break;
            case 'u':
                if (!escapedCodePoint(out))
                    return false;
                break;
            default:
                append(out, e); // '"', '\\', '/', and any other escaped byte as itself
                break;
            }
        }
        return false;
    }

    bool escapedCodePoint(std::string *out)
    {
        std::uint32_t unit = 0;
        if (!hex4(unit))
            return false;
        std::uint32_t code = unit;
        if (unit >= 0xd800 && unit < 0xdc00 && m_text.substr(m_pos, 2) == "\\u") {
            const std::size_t back = m_pos;
            m_pos += 2;
            std::uint32_t low = 0;
            if (hex4(low) && low >= 0xdc00 && low < 0xe000)
                code = 0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00);
            else
                m_pos = back;
        }
        if (code >= 0xd800 && code < 0xe000)
            code = 0xfffd; // half a pair stands for nothing
        // Tested only now, since a skipped string must move the cursor just as far.
        if (!out)
            return true;
        if (code < 0x80) {
            out->push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out->push_back(static_cast<char>(0xc0 | (code >> 6)));
            out->push_back(static_cast<char>(0x80 | (code & 0x3f)));
        } else if (code < 0x10000) {
            out->push_back(static_cast<char>(0xe0 | (code >> 12)));
            out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3f)));
            out->push_back(static_cast<char>(0x80 | (code & 0x3f)));
        } else {
            out->push_back(static_cast<char>(0xf0 | (code >> 18)));
            out->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3f)));
            out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3f)));
            out->push_back(static_cast<char>(0x80 | (code & 0x3f)));
        }
        return true;
    }

    bool hex4(std::uint32_t &unit)
    {
        // The length check keeps from_chars inside the view, which need not end in a null.
        if (m_text.size() - m_pos < 4)
            return false;
        const char *begin = m_text.data() + m_pos;
        const auto [end, ec] = std::from_chars(begin, begin + 4, unit, 16);
        // from_chars stops quietly at the first character that is no hex digit, so "12g4" is
        // caught by where it ended.
        if (ec != std::errc() || end != begin + 4)
            return false;
        m_pos += 4;
        return true;
    }

    // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
    bool number()
    {
        take('-');
        // A leading zero stands alone: of 012 only the 0 is taken, and the caller then fails on
        // the 1 where it wants a comma or a closing bracket.
        if (!take('0') && !digits())
            return false;
        if (take('.') && !digits())
            return false;
        if (take('e') || take('E')) {
            if (!take('+'))
                take('-');
            if (!digits())
                return false;
        }
        return true;
    }

    bool digits()
    {
        const std::size_t start = m_pos;
        while (m_pos < m_text.size() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9')
            ++m_pos;
        return m_pos > start;
    }

    bool word(std::string_view w)
    {
        if (m_text.substr(m_pos, w.size()) != w)
            return false;
        m_pos += w.size();
        return true;
    }

    static void append(std::string *out, char c)
    {
        if (out)
            out->push_back(c);
    }
    char peek() const { return m_pos < m_text.size() ? m_text[m_pos] : '\0'; }
    bool take(char c)
    {
        if (m_pos >= m_text.size() || m_text[m_pos] != c)
            return false;
        ++m_pos;
        return true;
    }
    void skipBlanks()
    {
        // The line feed counts as a blank, so a line may be passed with its end still on.
        while (m_pos < m_text.size() &&
               (m_text[m_pos] == ' ' || m_text[m_pos] == '\t' || m_text[m_pos] == '\n' || m_text[m_pos] == '\r'))
            ++m_pos;
    }

    std::string_view m_text;
    // Never beyond the size of m_text: substr() and the subtraction in hex4() rely on it.
    std::size_t m_pos = 0;
};

} // namespace

std::optional<std::vector<std::string>> gpsdDevicesReply(std::string_view line)
{
    return DevicesReader(line).reply();
}

} // namespace tolvanic
