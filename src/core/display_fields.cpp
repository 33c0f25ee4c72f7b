#include "core/display_fields.h"

namespace tolvanic {

namespace {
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

void DisplayFields::set(Field f, std::string_view text)
{
    std::string &current = m_texts[index(f)];
    if (current == text)
        return;
    current.assign(text);
    ++m_changes[index(f)];
    ++m_allChanges;
    if (m_onChange)
        m_onChange(f, current);
}

} // namespace tolvanic
