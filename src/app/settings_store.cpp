#include "app/settings_store.h"

#include "config/settings_file.h"

#include <QVariant>

#include <charconv>

namespace tolvanic {

std::optional<int> parseStoredInteger(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    bool plus = false;
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1); // from_chars takes a minus only
        plus = true;
    }
    if (text.empty() || (plus && text.front() == '-'))
        return std::nullopt;
    int value = 0;
    const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (err != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

SettingsStore::SettingsStore(const QString &iniPath, const QString &section)
    : m_path(iniPath), m_section(section), m_refusal(settingsFileRefusal(iniPath))
{
    // QSettings reads the file as it is made, so the check comes first.
    if (!m_refusal)
        m_settings = std::make_unique<QSettings>(iniPath, QSettings::IniFormat);
}

SettingsStore::~SettingsStore() = default;

bool SettingsStore::fileUsable()
{
    if (m_settings && !m_refusal)
        return true;
    if (!m_refusalReported) {
        m_refusalReported = true;
        throw SettingsError(*m_refusal);
    }
    return false;
}

std::optional<QString> SettingsStore::stored(const QString &name)
{
    if (!fileUsable())
        return std::nullopt;
    const QVariant v = m_settings->value(m_section + u'/' + name);
    if (!v.isValid())
        return std::nullopt;
    // A list ("a, b"), @Variant or @ByteArray is a value of another kind than the program writes.
    if (v.typeId() != QMetaType::QString)
        throw SettingsError("Invalid data type for '" + name.toStdString() + "'");
    return v.toString();
}

QString SettingsStore::readString(const QString &name, const QString &defaultValue)
{
    return stored(name).value_or(defaultValue);
}

int SettingsStore::readInteger(const QString &name, int defaultValue)
{
    const std::optional<QString> text = stored(name);
    if (!text)
        return defaultValue;
    const QByteArray latin = text->toLatin1();
    return parseStoredInteger(std::string_view(latin.constData(), static_cast<std::size_t>(latin.size())))
        .value_or(defaultValue);
}

bool SettingsStore::readBool(const QString &name, bool defaultValue)
{
    return readInteger(name, defaultValue ? 1 : 0) != 0;
}

void SettingsStore::writeString(const QString &name, const QString &value)
{
    // The path may have become something else since it was opened; syncing would read it again.
    if (!m_refusal)
        m_refusal = settingsFileRefusal(m_path);
    if (!fileUsable())
        return;
    m_settings->setValue(m_section + u'/' + name, value);
    // Each value goes to disk at once, as the user acts, and a refusal is reported for the value
    // that caused it.
    m_settings->sync();
    if (lastWriteFailed())
        throw SettingsError("Failed to set data for '" + name.toStdString() + "'");
}

bool SettingsStore::lastWriteFailed()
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

void SettingsStore::writeInteger(const QString &name, int value)
{
    writeString(name, QString::number(value));
}

void SettingsStore::writeBool(const QString &name, bool value)
{
    writeString(name, value ? QStringLiteral("1") : QStringLiteral("0"));
}

} // namespace tolvanic
