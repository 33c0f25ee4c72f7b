#include "cli/json_line.h"

#include "core/gps_state.h"
#include "core/numbers.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tolvanic::cli {

namespace {

constexpr std::array<Field, 13> kJsonFields = {
    Field::Time,  Field::Date,  Field::Decimal,  Field::Dms,  Field::Locator,
    Field::ClockError,  Field::RawLatitude, Field::RawLongitude, Field::Satellites, Field::Altitude,
    Field::Mode, Field::FixStatus, Field::GeoidHeight,
};

// 0: copy as is; 1: needs escaping; 2: two-byte UTF-8.
constexpr std::array<unsigned char, 256> makeClasses()
{
    std::array<unsigned char, 256> c{};
    for (int i = 0; i < 256; ++i)
        c[i] = (i < 0x20 || i == '"' || i == '\\') ? 1 : (i >= 0x80 ? 2 : 0);
    return c;
}
constexpr auto kClass = makeClasses();

void appendEscaped(std::string &out, unsigned char b)
{
    static constexpr char hex[] = "0123456789abcdef";
    switch (b) {
    case '"': out.append("\\\""); return;
    case '\\': out.append("\\\\"); return;
    case '\n': out.append("\\n"); return;
    case '\r': out.append("\\r"); return;
    case '\t': out.append("\\t"); return;
    default:
        out.append("\\u00");
        out.push_back(hex[b >> 4]);
        out.push_back(hex[b & 15]);
    }
}

// Whether none of the eight bytes needs more than a copy: no control byte, no '"', no '\\' and
// nothing above 0x7F. Receiver text is nearly all such bytes. A byte's high bit ends up set where
// the byte has it, where it is below 0x20 (the subtraction wraps) and where it is '"' or '\\'
// (the XOR leaves 0, which wraps); a borrow only runs on above a byte that is caught anyway.
bool plainWord(std::uint64_t w)
{
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t high = 0x8080808080808080ULL;
    return ((w | (w - 0x20 * ones) | ((w ^ ('"' * ones)) - ones) | ((w ^ ('\\' * ones)) - ones)) & high) == 0;
}

std::uint64_t wordAt(std::string_view text, std::size_t at)
{
    std::uint64_t word;
    std::memcpy(&word, text.data() + at, sizeof word);
    return word;
}

void appendTwoByteUtf8(std::string &out, unsigned char b)
{
    out.push_back(static_cast<char>(0xC0 | (b >> 6)));
    out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
}

#if defined(__SSE2__)
// One bit for each of the sixteen bytes at `at` that needs more than a copy. As signed bytes those
// above 0x7F are negative, so one comparison finds them together with the control bytes.
__m128i specialMask(__m128i v)
{
    const __m128i below = _mm_cmplt_epi8(v, _mm_set1_epi8(0x20));
    const __m128i quote = _mm_cmpeq_epi8(v, _mm_set1_epi8('"'));
    const __m128i backslash = _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'));
    return _mm_or_si128(below, _mm_or_si128(quote, backslash));
}

unsigned specialBytes(std::string_view text, std::size_t at)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text.data() + at));
    return static_cast<unsigned>(_mm_movemask_epi8(specialMask(v)));
}
#endif

// How many bytes at the start need nothing but a copy, sixteen or eight at a time; the bytes left
// over are read as the last block (it overlaps bytes already seen).
std::size_t plainPrefix(std::string_view text)
{
    const std::size_t n = text.size();
    std::size_t i = 0;
#if defined(__SSE2__)
    if (n >= 16) {
        for (; i + 16 <= n; i += 16)
            if (const unsigned special = specialBytes(text, i))
                return i + static_cast<std::size_t>(std::countr_zero(special));
        if (i == n)
            return n;
        const unsigned special = specialBytes(text, n - 16) >> (i - (n - 16));
        return special ? i + static_cast<std::size_t>(std::countr_zero(special)) : n;
    }
#endif
    while (i + 8 <= n && plainWord(wordAt(text, i)))
        i += 8;
    if (i < n && i + 8 > n && n >= 8 && plainWord(wordAt(text, n - 8)))
        return n;
    while (i < n && kClass[static_cast<unsigned char>(text[i])] == 0)
        ++i;
    return i;
}

// Copies the text to `to` when none of its bytes needs more than a copy, each block of sixteen
// checked as it is copied (the last one overlaps bytes already copied); false, with some of it
// copied, when one does.
bool copyIfPlain(char *to, std::string_view text)
{
#if defined(__SSE2__)
    const std::size_t n = text.size();
    if (n >= 16) {
        __m128i special = _mm_setzero_si128();
        const auto copyBlock = [&](std::size_t at) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text.data() + at));
            special = _mm_or_si128(special, specialMask(v));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(to + at), v);
        };
        for (std::size_t at = 0; at + 16 <= n; at += 16)
            copyBlock(at);
        if (n % 16 != 0)
            copyBlock(n - 16);
        return _mm_movemask_epi8(special) == 0;
    }
#endif
    if (plainPrefix(text) != text.size())
        return false;
    std::memcpy(to, text.data(), text.size());
    return true;
}

} // namespace

void appendJsonString(std::string &out, std::string_view text)
{
    out.push_back('"');
    // Runs of bytes that need nothing, each ended by one that does (or by the end).
    for (;;) {
        const std::size_t plain = plainPrefix(text);
        out.append(text.data(), plain);
        if (plain == text.size())
            break;
        const auto b = static_cast<unsigned char>(text[plain]);
        if (kClass[b] == 1)
            appendEscaped(out, b);
        else
            appendTwoByteUtf8(out, b);
        text.remove_prefix(plain + 1);
    }
    out.push_back('"');
}

void appendUtf8(std::string &out, std::string_view text)
{
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80)
            out.push_back(c);
        else
            appendTwoByteUtf8(out, b);
    }
}

std::size_t JsonLineWriter::refreshFields(const GpsState &state)
{
    std::size_t first = kAllKept;
    if (m_displayChanges != state.display.changeCount()) {
        m_displayChanges = state.display.changeCount();
        for (std::size_t i = 0; i < kJsonFields.size(); ++i) {
            const Field f = kJsonFields[i];
            CachedField &cached = m_fields[i];
            if (cached.changeCount == state.display.changeCount(f))
                continue;
            cached.changeCount = state.display.changeCount(f);
            // ,"LabelN": stays; only the value is written again.
            const std::size_t keyLength = fieldName(f).size() + 4;
            if (cached.json.size() < keyLength)
                cached.json.assign(",\"").append(fieldName(f)).append("\":");
            cached.json.resize(keyLength);
            appendJsonString(cached.json, state.display.get(f));
            // A new time or position is nearly always as long as the old one: unless a field
            // before it moves them all anyway, it takes the old one's place and the rest stay.
            if (cached.json.size() == m_pieceStarts[i + 1] - m_pieceStarts[i] && i < first)
                std::memcpy(m_fieldsJson.data() + m_pieceStarts[i], cached.json.data(), cached.json.size());
            else
                first = std::min(first, i);
        }
    }
    if (m_lastGrid != state.LastGrid) {
        m_lastGrid = state.LastGrid;
        m_lastGridJson.assign(",\"LastGrid\":");
        appendJsonString(m_lastGridJson, m_lastGrid);
        first = std::min(first, m_fields.size());
    }
    return first;
}

std::string_view JsonLineWriter::tailJson(const GpsState &state, const std::string *error)
{
    // What nearly every line ends with.
    constexpr std::string_view kNoError = ",\"error\":null}\n";
    if (!error && !state.options.anyGnss)
        return kNoError;
    m_tailJson.assign(",\"error\":");
    if (error)
        appendJsonString(m_tailJson, *error);
    else
        m_tailJson.append("null");
    if (state.options.anyGnss) {
        m_tailJson.append(",\"ignored\":");
        switch (state.ignored) {
        case IgnoredReason::None: m_tailJson.append("null"); break;
        case IgnoredReason::BadChecksum: m_tailJson.append("\"bad checksum\""); break;
        case IgnoredReason::OtherTalker: m_tailJson.append("\"other talker\""); break;
        case IgnoredReason::UnprintableByte: m_tailJson.append("\"unprintable byte\""); break;
        }
    }
    m_tailJson.append("}\n");
    return m_tailJson;
}

std::string_view JsonLineWriter::lineHead(std::uint64_t line)
{
    constexpr std::string_view kLine = "{\"line\":";
    constexpr std::string_view kSentence = ",\"sentence\":";
    if (line == m_lineNumber + 1 && !m_lineHead.empty()) {
        // Lines are counted one by one: adding one to the digits in place is all it takes.
        std::size_t i = m_lineHead.size() - kSentence.size();
        while (m_lineHead[i - 1] == '9')
            m_lineHead[--i] = '0';
        if (i == kLine.size())
            m_lineHead.insert(i, 1, '1');
        else
            ++m_lineHead[i - 1];
    } else {
        char number[24];
        const auto end = std::to_chars(number, number + sizeof number, line).ptr;
        m_lineHead.assign(kLine).append(number, end).append(kSentence);
    }
    m_lineNumber = line;
    return m_lineHead;
}

void JsonLineWriter::append(std::string &out, std::uint64_t line, std::string_view sentence, const GpsState &state,
                            const std::string *error)
{
    static_assert(std::tuple_size_v<decltype(m_fields)> == kJsonFields.size());
    if (const std::size_t first = refreshFields(state); first != kAllKept) {
        // The fields before the first that changed stay where they are.
        m_fieldsJson.resize(m_pieceStarts[first]);
        for (std::size_t i = first; i < m_fields.size(); ++i) {
            m_pieceStarts[i] = m_fieldsJson.size();
            m_fieldsJson.append(m_fields[i].json);
        }
        m_pieceStarts[m_fields.size()] = m_fieldsJson.size();
        m_fieldsJson.append(m_lastGridJson);
    }
    const std::string_view head = lineHead(line);
    const std::string_view tail = tailJson(state, error);
    // A sentence as received needs no escaping: the object's length is known, and it is grown
    // once and filled in.
    const std::size_t at = out.size();
    out.resize(at + head.size() + sentence.size() + 2 + m_fieldsJson.size() + tail.size());
    char *p = out.data() + at;
    const auto put = [&p](std::string_view piece) {
        std::memcpy(p, piece.data(), piece.size());
        p += piece.size();
    };
    put(head);
    *p++ = '"';
    if (!copyIfPlain(p, sentence)) {
        out.resize(at);
        out.append(head);
        appendJsonString(out, sentence);
        out.append(m_fieldsJson).append(tail);
        return;
    }
    p += sentence.size();
    *p++ = '"';
    put(m_fieldsJson);
    put(tail);
}

} // namespace tolvanic::cli
