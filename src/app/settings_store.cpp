#include "app/settings_store.h"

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

SettingsStore::SettingsStore(const QString &iniPath) : m_settings(iniPath, QSettings::IniFormat) {}

std::optional<QString> SettingsStore::stored(const QString &name)
{
    const QVariant v = m_settings.value(QString::fromLatin1(kSection) + u'/' + name);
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
    m_settings.setValue(QString::fromLatin1(kSection) + u'/' + name, value);
    // Each value goes to disk at once, as the user acts, and a refusal is reported for the value
    // that caused it.
    m_settings.sync();
    if (m_settings.status() != QSettings::NoError)
        throw SettingsError("Failed to set data for '" + name.toStdString() + "'");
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
