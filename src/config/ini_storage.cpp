#include "config/ini_storage.h"

#include "config/settings_file.h"
#include "config/settings_limits.h"

#include <QVariant>

namespace tolvanic {

namespace {

QString key(const std::string &section, const std::string &name)
{
    return QString::fromUtf8(section.data(), static_cast<qsizetype>(section.size())) + u'/' +
           QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

} // namespace

IniStorage::IniStorage(QString iniPath) : m_path(std::move(iniPath))
{
    // QSettings reads the file as it is made, so the check comes first.
    if (!settingsFileRefusal(m_path))
        m_settings = std::make_unique<QSettings>(m_path, QSettings::IniFormat);
}

IniStorage::~IniStorage() = default;

std::optional<std::string> IniStorage::refusal()
{
    std::optional<std::string> why = settingsFileRefusal(m_path);
    if (!why && !m_settings)
        m_settings = std::make_unique<QSettings>(m_path, QSettings::IniFormat);
    return why;
}

StoredValue IniStorage::read(const std::string &section, const std::string &name)
{
    if (!m_settings)
        return {};
    const QVariant v = m_settings->value(key(section, name));
    if (!v.isValid())
        return {};
    // A list ("a, b"), @Variant or @ByteArray is a value of another kind than the program writes.
    if (v.typeId() != QMetaType::QString)
        return {StoredValue::Kind::OtherType, {}};
    std::string text = v.toString().toStdString();
    // Also for the readers that skip the store: the port map and gpsd's address.
    if (settingsValueTooLong(text.size()))
        return {StoredValue::Kind::TooLong, {}};
    return {StoredValue::Kind::Text, std::move(text)};
}

WriteResult IniStorage::write(const std::string &section, const std::string &name, const std::string &value)
{
    if (!m_settings)
        return WriteResult::ValueRefused;
    m_settings->setValue(key(section, name), QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
    m_settings->sync();
    return lastWriteFailed() ? WriteResult::ValueRefused : WriteResult::Written;
}

std::string IniStorage::sectionKey(const std::string &section) const
{
    return "[" + section + "]";
}

bool IniStorage::lastWriteFailed()
{
    switch (m_settings->status()) {
    case QSettings::NoError:
        return false;
    case QSettings::AccessError:
        return true;
    case QSettings::FormatError:
        break;
    }
    // The status keeps the first problem met, so a damaged line read earlier hides whether this
    // write worked. A fresh object starts clean: it parses the file again only when someone else
    // changed it, and it retries a write that is still pending, so its status is this write's.
    m_settings = std::make_unique<QSettings>(m_path, QSettings::IniFormat);
    return m_settings->status() != QSettings::NoError;
}

} // namespace tolvanic
