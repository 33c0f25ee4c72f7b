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
// text is kept and made again only when the field has changed, and the fields' whole part from
// the first of them that has.
class JsonLineWriter {
public:
    void append(std::string &out, std::uint64_t line, std::string_view sentence, const GpsState &state,
                const std::string *error);

private:
    // Makes the JSON text of each field that changed since the last line. Returns the place of
    // the first that did (the fields', then LastGrid's), or kAllKept.
    std::size_t refreshFields(const GpsState &state);
    static constexpr std::size_t kAllKept = 14;
    // ,"error":...(,"ignored":...)} and the line feed.
    std::string_view tailJson(const GpsState &state, const std::string *error);
    // {"line":N,"sentence":
    std::string_view lineHead(std::uint64_t line);

    struct CachedField {
        std::uint64_t changeCount = ~std::uint64_t{0};
        std::string json; // ,"LabelN":"..."
    };
    std::uint64_t m_displayChanges = ~std::uint64_t{0};
    std::array<CachedField, 13> m_fields;
    std::string m_lastGrid;
    std::string m_lastGridJson{",\"LastGrid\":\"\""};
    std::string m_fieldsJson; // the fields and LastGrid, in order
    std::array<std::size_t, 14> m_pieceStarts{}; // where each of them starts in m_fieldsJson
    std::uint64_t m_lineNumber = 0;
    std::string m_lineHead;
    std::string m_tailJson;
};

} // namespace tolvanic::cli
