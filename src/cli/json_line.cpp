#include "cli/json_line.h"

#include "core/gps_state.h"
#include "core/numbers.h"

#include <array>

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

void appendTwoByteUtf8(std::string &out, unsigned char b)
{
    out.push_back(static_cast<char>(0xC0 | (b >> 6)));
    out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
}

} // namespace

void appendJsonString(std::string &out, std::string_view text)
{
    out.push_back('"');
    std::size_t run = 0; // start of the pending run of bytes that need nothing
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (kClass[b] == 0)
            continue;
        out.append(text.data() + run, i - run);
        run = i + 1;
        if (kClass[b] == 1)
            appendEscaped(out, b);
        else
            appendTwoByteUtf8(out, b);
    }
    out.append(text.data() + run, text.size() - run);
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

void appendJsonLine(std::string &out, std::uint64_t line, std::string_view sentence, const GpsState &state,
                    const std::string *error)
{
    out.append("{\"line\":");
    appendUnsigned(out, line);
    out.append(",\"sentence\":");
    appendJsonString(out, sentence);
    for (const Field f : kJsonFields) {
        out.append(",\"").append(fieldName(f)).append("\":");
        appendJsonString(out, state.display.get(f));
    }
    out.append(",\"LastGrid\":");
    appendJsonString(out, state.LastGrid);
    out.append(",\"error\":");
    if (error)
        appendJsonString(out, *error);
    else
        out.append("null");
    out.append("}\n");
}

} // namespace tolvanic::cli
