#pragma once
// The texts the window shows. They are state as well as output: the logic reads the raw latitude
// and the satellite count back, so they live here and the window only mirrors them.
#include "core/same_bytes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tolvanic {

enum class Field : unsigned char {
    Time,           // Label1
    Date,           // Label2
    CaptureSeconds, // Label3, never shown
    Decimal,        // Label5: decimal degrees
    Dms,            // Label6: degrees, minutes, seconds
    Locator,        // Label7
    ClockError,     // Label8: the PC clock against GPS time
    RawLatitude,    // Label10: raw or averaged latitude
    RawLongitude,   // Label11: raw or averaged longitude
    Satellites,     // Label12: satellites in use
    Altitude,       // Label13
    Mode,           // Label14: positioning mode
    FixStatus,      // Label15
    GeoidHeight,    // Label16
};
inline constexpr std::size_t kFieldCount = 14;

// The name of the window's label that shows the field ("Label7"); the console's JSON keys.
std::string_view fieldName(Field f);

inline constexpr std::string_view kNoValue = "....";

class DisplayFields {
public:
    using ChangeHandler = std::function<void(Field, const std::string &)>;

    DisplayFields();

    const std::string &get(Field f) const { return m_texts[index(f)]; }
    // Replaces the whole text; the change handler runs only when the text really changed. Most
    // lines show the same text again, so that test is made where the call is.
    void set(Field f, std::string_view text)
    {
        if (!sameBytes(get(f), text))
            replace(f, text);
    }
    // As set with the pieces joined; the text is compared and written piece by piece, with no
    // joined copy in between. No piece may view a field's own text.
    void setJoined(Field f, std::initializer_list<std::string_view> pieces);
    bool isNoValue(Field f) const { return get(f) == kNoValue; }
    // How often the text has changed: lets a writer keep a formatted copy until it changes.
    std::uint64_t changeCount(Field f) const { return m_changes[index(f)]; }
    // How often any text has changed: most lines change none, and a writer need not ask each.
    std::uint64_t changeCount() const { return m_allChanges; }

    void setChangeHandler(ChangeHandler handler) { m_onChange = std::move(handler); }

private:
    static std::size_t index(Field f) { return static_cast<std::size_t>(f); }
    void replace(Field f, std::string_view text);
    void changed(Field f);
    std::array<std::string, kFieldCount> m_texts;
    std::array<std::uint64_t, kFieldCount> m_changes{};
    std::uint64_t m_allChanges = 0;
    ChangeHandler m_onChange;
};

} // namespace tolvanic
