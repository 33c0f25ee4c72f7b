#pragma once
// The texts the window shows. They are state as well as output: the logic reads Label10 and
// Label12 back, so they live here and the window only mirrors them.
#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace tolvanic {

enum class Field : unsigned char {
    Label1,  // UTC time
    Label2,  // UTC date
    Label3,  // capture seconds, never shown
    Label5,  // decimal degrees
    Label6,  // degrees, minutes, seconds
    Label7,  // locator
    Label8,  // PC clock error
    Label10, // raw or averaged latitude
    Label11, // raw or averaged longitude
    Label12, // satellites in use
    Label13, // altitude
    Label14, // positioning mode
    Label15, // fix status
    Label16, // geoid height
};
inline constexpr std::size_t kFieldCount = 14;

std::string_view fieldName(Field f);

inline constexpr std::string_view kNoValue = "....";

class DisplayFields {
public:
    using ChangeHandler = std::function<void(Field, const std::string &)>;

    DisplayFields();

    const std::string &get(Field f) const { return m_texts[index(f)]; }
    // Replaces the whole text; the change handler runs only when the text really changed.
    void set(Field f, std::string_view text);
    bool isNoValue(Field f) const { return get(f) == kNoValue; }

    void setChangeHandler(ChangeHandler handler) { m_onChange = std::move(handler); }

private:
    static std::size_t index(Field f) { return static_cast<std::size_t>(f); }
    std::array<std::string, kFieldCount> m_texts;
    ChangeHandler m_onChange;
};

} // namespace tolvanic
