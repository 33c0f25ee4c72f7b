#include "config/ini_storage.h"

#include "config/ini_file.h"
#include "config/settings_file.h"
#include "config/settings_limits.h"

namespace tolvanic {

IniStorage::IniStorage(std::string iniPath) : m_path(std::move(iniPath))
{
    if (!settingsFileRefusal(m_path))
        load();
}

void IniStorage::load()
{
    // An unreadable file reads as an empty one; writing to it is refused below.
    const IniFileRead file = readIniFile(m_path);
    m_document = IniDocument::parse(file.status == IniFileRead::Status::Read ? file.bytes : std::string());
}

std::optional<std::string> IniStorage::refusal()
{
    std::optional<std::string> why = settingsFileRefusal(m_path);
    if (!why && !m_document)
        load();
    return why;
}

StoredValue IniStorage::read(const std::string &section, const std::string &name)
{
    if (!m_document)
        return {};
    StoredValue value = m_document->value(section, name);
    // Also for the readers that skip the store: the port map and gpsd's address.
    if (value.kind == StoredValue::Kind::Text && settingsValueTooLong(value.text.size()))
        return {StoredValue::Kind::TooLong, {}};
    return value;
}

WriteResult IniStorage::write(const std::string &section, const std::string &name, const std::string &value)
{
    if (!m_document)
        return WriteResult::ValueRefused;
    m_pending.push_back({section, name, value});
    m_document->setText(section, name, value);
    // The file as it is now, so that what another program wrote since stays.
    const IniFileRead file = readIniFile(m_path);
    if (file.status == IniFileRead::Status::Failed)
        return WriteResult::ValueRefused;
    IniDocument document = IniDocument::parse(file.bytes);
    for (const Change &change : m_pending)
        document.setText(change.section, change.name, change.value);
    if (!replaceIniFile(m_path, document.serialize()))
        return WriteResult::ValueRefused;
    m_pending.clear();
    m_document = std::move(document);
    return WriteResult::Written;
}

std::string IniStorage::sectionKey(const std::string &section) const
{
    return "[" + section + "]";
}

} // namespace tolvanic
