/*
 * Writes the request that sets a station's grid and reads lines of JSON back into a Js8callLine.
 * The reader is a recursive descent over one cursor, m_pos: its methods consume what they
 * recognise, and a mismatch returns false up through the callers, so that document() gives
 * nullopt. Objects hand their keys to a callback, which must consume the value; that is how the
 * wanted fields are kept and the rest is checked and dropped. Js8callLine::hasId() then ties an
 * answer to its request.
 */
#include "station/js8call_api.h"

#include <charconv>
#include <cmath>
#include <utility>

namespace tolvanic {

namespace {

// A reader of one JSON text, as much as the link needs: it walks every value, so that a line is
// taken only when it is JSON as a whole, and keeps the three fields it asks for. Where JSON
// leaves room (control bytes in a text, unknown escapes), it reads as Qt's reader does, with
// which the link read JS8Call's answers before it was std only.
class JsonReader {
public:
    explicit JsonReader(std::string_view text) : m_text(text) {}

    std::optional<Js8callLine> document()
    {
        Js8callLine line;
        skipBlanks();
        if (!object(0, [&](const std::string &key) { return topField(key, line); }))
            return std::nullopt;
        // Anything but blanks after the closing brace, a second object for instance, refuses the
        // line.
        skipBlanks();
        if (m_pos != m_text.size())
            return std::nullopt;
        return line;
    }

private:
    // Deeper than any answer of JS8Call's, shallow enough for the stack.
    static constexpr int kMaxDepth = 64;

    // Calls `field` with the cursor on the first byte of the value; it must move past the whole
    // value, as a comma or closing brace is expected next. A comma must be followed by another
    // key, so {"a":1,} is refused.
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

    bool topField(const std::string &key, Js8callLine &line)
    {
        if (key == "type" || key == "value") {
            std::string &target = key == "type" ? line.type : line.value;
            // The last of duplicate keys wins, and one whose value is no text leaves the field
            // empty.
            target.clear();
            if (peek() == '"')
                return string(&target);
            return value(1);
        }
        if (key == "params" && peek() == '{')
            return object(1, [&](const std::string &inner) { return paramsField(inner, line); });
        return value(1);
    }

    bool paramsField(const std::string &key, Js8callLine &line)
    {
        if (key != "_ID")
            return value(2);
        // Both forms are reset first, so at most one is set and a repeated _ID replaces the
        // earlier one. An id that is neither text nor number leaves both unset, and hasId() is
        // then false.
        line.idText.reset();
        line.idNumber.reset();
        if (peek() == '"') {
            std::string text;
            if (!string(&text))
                return false;
            line.idText = std::move(text);
            return true;
        }
        if (peek() == '-' || (peek() >= '0' && peek() <= '9')) {
            double n = 0;
            if (!number(&n))
                return false;
            line.idNumber = n;
            return true;
        }
        return value(2);
    }

    // Checks one value for its syntax. What starts like no other kind goes to number(), which also
    // refuses the end of the text, where peek() gives a NUL.
    bool value(int depth)
    {
        if (depth > kMaxDepth)
            return false;
        switch (peek()) {
        case '{':
            return object(depth, [&](const std::string &) { return value(depth + 1); });
        case '[':
            return array(depth);
        case '"':
            return string(nullptr);
        case 't':
            return word("true");
        case 'f':
            return word("false");
        case 'n':
            return word("null");
        default:
            return number(nullptr);
        }
    }

    bool array(int depth)
    {
        take('[');
        skipBlanks();
        if (take(']'))
            return true;
        for (;;) {
            skipBlanks();
            if (!value(depth + 1))
                return false;
            skipBlanks();
            if (take(']'))
                return true;
            if (!take(','))
                return false;
        }
    }

    // Reads from the opening quote past the closing one, appending to `out`; with a null `out` the
    // text is checked but not kept. Text that ends before the closing quote is refused.
    bool string(std::string *out)
    {
        if (!take('"'))
            return false;
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos++];
            if (c == '"')
                return true;
            if (c != '\\') {
                if (out)
                    out->push_back(c);
                continue;
            }
            if (m_pos >= m_text.size())
                return false;
            const char e = m_text[m_pos++];
            switch (e) {
            case '"': case '\\': case '/': append(out, e); break;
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
                append(out, e); // as Qt's reader, which JS8Call's answers were first read with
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
            code = 0xfffd; // half a pair stands for nothing: the replacement character

        if (out)
            appendUtf8(*out, code);
        return true;
    }

    bool hex4(std::uint32_t &unit)
    {
        if (m_text.size() - m_pos < 4)
            return false;
        const auto [end, ec] = std::from_chars(m_text.data() + m_pos, m_text.data() + m_pos + 4, unit, 16);
        // from_chars stops at the first byte that is no hex digit, so "12g4" converts without an
        // error; the end pointer shows that fewer than four were read.
        if (ec != std::errc() || end != m_text.data() + m_pos + 4)
            return false;
        m_pos += 4;
        return true;
    }

    // The lead byte carries the top bits and each following byte six more: 0x2713 becomes e2 9c
    // 93. Four bytes are enough, as a surrogate pair reaches no higher than 0x10ffff.
    static void appendUtf8(std::string &out, std::uint32_t code)
    {
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out.push_back(static_cast<char>(0xc0 | (code >> 6)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3f)));
        } else if (code < 0x10000) {
            out.push_back(static_cast<char>(0xe0 | (code >> 12)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3f)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3f)));
        } else {
            out.push_back(static_cast<char>(0xf0 | (code >> 18)));
            out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3f)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3f)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3f)));
        }
    }

    // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
    bool number(double *out)
    {
        const std::size_t start = m_pos;
        take('-');
        // A leading zero is the whole integer part: in "012" the cursor stops before "12", and the
        // caller refuses the line as it finds neither a comma nor a closing bracket.
        if (take('0')) {
        } else if (!digits()) {
            return false;
        }
        if (take('.') && !digits())
            return false;
        if (take('e') || take('E')) {
            if (!take('+'))
                take('-');
            if (!digits())
                return false;
        }
        // The grammar is checked before from_chars, which by itself would also take forms such as
        // "inf" or "nan".
        double n = 0;
        const auto [end, ec] = std::from_chars(m_text.data() + start, m_text.data() + m_pos, n);
        // A number beyond a double's range is no JSON number to Qt's reader either.
        if (end != m_text.data() + m_pos || ec != std::errc())
            return false;
        if (out)
            *out = n;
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
        if (peek() != c || m_pos >= m_text.size())
            return false;
        ++m_pos;
        return true;
    }
    void skipBlanks()
    {
        while (m_pos < m_text.size() &&
               (m_text[m_pos] == ' ' || m_text[m_pos] == '\t' || m_text[m_pos] == '\n' || m_text[m_pos] == '\r'))
            ++m_pos;
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
};

} // namespace

// The id is written without quotes, so one echoed unchanged comes back through idNumber, not
// idText.
std::string js8callSetGridRequest(std::string_view grid, std::int64_t id)
{
    return "{\"type\":\"STATION.SET_GRID\",\"value\":\"" + std::string(grid) + "\",\"params\":{\"_ID\":" +
           std::to_string(id) + "}}\n";
}

// A text id must match digit for digit: "7" is 7, "07" is not. For a number, the range test comes
// before the cast, which is undefined for a double outside 64 bits; 9.2e18 lies just under 2^63.
bool Js8callLine::hasId(std::int64_t id) const
{
    if (idText)
        return *idText == std::to_string(id);
    // A whole number within 64 bits, as JSON numbers are read as doubles.
    return idNumber && std::isfinite(*idNumber) && std::trunc(*idNumber) == *idNumber &&
           std::fabs(*idNumber) < 9.2e18 && static_cast<std::int64_t>(*idNumber) == id;
}

std::optional<Js8callLine> readJs8callLine(std::string_view line) { return JsonReader(line).document(); }

} // namespace tolvanic
