#pragma once
// One JSON object per line event: the display fields as the window shows them. Texts are 8-bit
// and map byte for byte to U+0000..U+00FF, written as UTF-8.
#include <array>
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

// Writes {"line":N,"sentence":...,"Label1":...,...,"LastGrid":...,"error":null|"..."} and a line
// feed per line event. A field changes far less often than a line arrives, so each field's JSON
// text is kept and made again only when the field has changed, and the fields' whole part only
// when one of them has.
class JsonLineWriter {
public:
    void append(std::string &out, std::uint64_t line, std::string_view sentence, const GpsState &state,
                const std::string *error);

private:
    // Makes the JSON text of each field that changed since the last line; true if any did.
    bool refreshFields(const GpsState &state);
    // ,"error":...(,"ignored":...)} and the line feed.
    std::string_view tailJson(const GpsState &state, const std::string *error);
    // The decimal digits of the line number.
    std::string_view lineNumberText(std::uint64_t line);

    struct CachedField {
        std::uint64_t changeCount = ~std::uint64_t{0};
        std::string json; // ,"LabelN":"..."
    };
    std::uint64_t m_displayChanges = ~std::uint64_t{0};
    std::array<CachedField, 13> m_fields;
    std::string m_lastGrid;
    std::string m_lastGridJson{",\"LastGrid\":\"\""};
    std::string m_fieldsJson; // the fields and LastGrid, in order
    std::uint64_t m_lineNumber = 0;
    std::string m_lineNumberText;
    std::string m_tailJson;
};

} // namespace tolvanic::cli
