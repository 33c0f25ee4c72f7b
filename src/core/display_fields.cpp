/*
 * Keeps one text per Field and reports real changes only. Both replace(), which set() calls once
 * it has seen a difference, and setJoined() end in changed(), which counts the change and then
 * calls the handler. The constructor fills in kNoValue without passing through it, so the counts
 * start at zero.
 */
#include "core/display_fields.h"

#include <cstring>

namespace tolvanic {

namespace {
// Indexed by Field, so the order must follow the enum; the label numbers have gaps, and index 3 is
// "Label5".
constexpr std::array<std::string_view, kFieldCount> kNames = {
    "Label1", "Label2", "Label3", "Label5", "Label6", "Label7", "Label8",
    "Label10", "Label11", "Label12", "Label13", "Label14", "Label15", "Label16",
};
} // namespace

std::string_view fieldName(Field f) { return kNames[static_cast<std::size_t>(f)]; }

DisplayFields::DisplayFields()
{
    for (auto &t : m_texts) {
        t.reserve(64);
        t = kNoValue;
    }
}

void DisplayFields::replace(Field f, std::string_view text)
{
    m_texts[index(f)].assign(text);
    changed(f);
}

void DisplayFields::setJoined(Field f, std::initializer_list<std::string_view> pieces)
{
    std::size_t length = 0;
    for (std::string_view p : pieces)
        length += p.size();
    std::string &current = m_texts[index(f)];
    // Taken before the resize, which would hide it: going from "12.5" to "12." leaves no differing
    // byte to find.
    bool differs = current.size() != length;
    current.resize(length);
    // Eight bytes at a time, then four, then byte by byte, each compared as it is written: the pieces are a
    // few bytes each, shorter than a call to compare or copy them.
    char *t = current.data();
    for (std::string_view p : pieces) {
        const char *c = p.data();
        const char *end = c + p.size();
        for (; end - c >= 8; c += 8, t += 8) {
            std::uint64_t now;
            std::uint64_t next;
            std::memcpy(&now, t, 8);
            std::memcpy(&next, c, 8);
            differs |= now != next;
            std::memcpy(t, &next, 8);
        }
        // At most seven bytes remain, so one step of four is enough: a piece of 13 bytes goes as
        // 8, 4 and 1.
        if (end - c >= 4) {
            std::uint32_t now;
            std::uint32_t next;
            std::memcpy(&now, t, 4);
            std::memcpy(&next, c, 4);
            differs |= now != next;
            std::memcpy(t, &next, 4);
            c += 4;
            t += 4;
        }
        for (; c != end; ++c, ++t) {
            differs |= *t != *c;
            *t = *c;
        }
    }
    if (differs)
        changed(f);
}

void DisplayFields::changed(Field f)
{
    // Counted before the handler runs, so a handler that asks changeCount() sees the new number.
    ++m_changes[index(f)];
    ++m_allChanges;
    if (m_onChange)
        m_onChange(f, m_texts[index(f)]);
}

} // namespace tolvanic
