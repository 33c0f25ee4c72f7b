/*
 * Turns the texts held by a SettingsStorage into strings, integers and booleans, and back. Reads
 * pass through stored(), which throws for a value of the wrong kind or size and gives nothing for
 * an absent one, so that the typed readers put in the default. Writes end in writeString(). Both
 * ask storageUsable() first, which shares one remembered refusal between reading and writing.
 */
#include "config/settings_store.h"

#include "config/settings_limits.h"

#include <charconv>

namespace tolvanic {

std::optional<int> parseStoredInteger(std::string_view text)
{
    // Only spaces are skipped; a leading tab makes the text no integer.
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    bool plus = false;
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1); // from_chars takes a minus only
        plus = true;
    }
    // Without the test for a minus after the plus, "+-5" would be read as -5.
    if (text.empty() || (plus && text.front() == '-'))
        return std::nullopt;
    int value = 0;
    const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    // from_chars stops quietly at the first character that is no digit, so "12a" is caught by
    // `end`; "2147483648" is caught by `err`.
    if (err != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

SettingsStore::SettingsStore(SettingsStorage &storage, std::string section)
    : m_storage(storage), m_section(std::move(section)), m_refusal(storage.refusal())
{
}

bool SettingsStore::storageUsable()
{
    if (!m_refusal)
        return true;
    // The flag is set before the throw, so one refusal interrupts a single caller and later calls
    // get false.
    if (!m_refusalReported) {
        m_refusalReported = true;
        throw SettingsError(*m_refusal);
    }
    return false;
}

std::optional<std::string> SettingsStore::stored(const std::string &name)
{
    if (!storageUsable())
        return std::nullopt;
    StoredValue v = m_storage.read(m_section, name);
    switch (v.kind) {
    case StoredValue::Kind::Absent:
        return std::nullopt;
    case StoredValue::Kind::OtherType:
        throw SettingsError("Invalid data type for '" + name + "'");
    case StoredValue::Kind::TooLong:
        throw SettingsError(tooLongValueMessage(name));
    case StoredValue::Kind::Text:
        if (settingsValueTooLong(v.text.size()))
            throw SettingsError(tooLongValueMessage(name));
        break;
    }
    // An empty text is still a value here, so value_or() in readString() does not replace it.
    return std::move(v.text);
}

std::string SettingsStore::readString(const std::string &name, const std::string &defaultValue)
{
    return stored(name).value_or(defaultValue);
}

int SettingsStore::readInteger(const std::string &name, int defaultValue)
{
    const std::optional<std::string> text = stored(name);
    return text ? parseStoredInteger(*text).value_or(defaultValue) : defaultValue;
}

bool SettingsStore::readBool(const std::string &name, bool defaultValue)
{
    // A stored "2" reads as true, while "true" is no integer and gives the default.
    return readInteger(name, defaultValue ? 1 : 0) != 0;
}

void SettingsStore::writeString(const std::string &name, const std::string &value)
{
    // A refusal once held is kept for the life of the store; the storage is asked again only while
    // there is none.
    if (!m_refusal)
        m_refusal = m_storage.refusal();
    if (!storageUsable())
        return;
    // Each value is written as the user acts, and a refusal is reported for the value that
    // caused it.
    switch (m_storage.write(m_section, name, value)) {
    case WriteResult::Written:
        return;
    case WriteResult::ValueRefused:
        throw SettingsError("Failed to set data for '" + name + "'");
    case WriteResult::KeyRefused:
        throw SettingsError("Failed to create key " + m_storage.sectionKey(m_section));
    }
}

void SettingsStore::writeInteger(const std::string &name, int value)
{
    writeString(name, std::to_string(value));
}

void SettingsStore::writeBool(const std::string &name, bool value)
{
    writeString(name, value ? "1" : "0");
}

} // namespace tolvanic
