#pragma once
// Typed values in the section [Belwyn] of the per-user INI file. Every value is stored as a
// string ("1"/"0" for booleans, decimal text for integers), so a hand-edited file stays readable
// and the reading rules below decide what a damaged value means.
#include "core/errors.h"

#include <QSettings>
#include <QString>

#include <optional>
#include <string_view>

namespace tolvanic {

// Reading a value that is not a plain string, or a write that the file refuses.
class SettingsError : public TolvanicError {
public:
    using TolvanicError::TolvanicError;
};

// Decimal integer with optional leading blanks and sign, nothing after the digits, 32 bits.
std::optional<int> parseStoredInteger(std::string_view text);

class SettingsStore {
public:
    static constexpr const char *kSection = "Belwyn";

    explicit SettingsStore(const QString &iniPath);

    // A missing value gives the default; an empty text value is empty text, not the default.
    QString readString(const QString &name, const QString &defaultValue);
    // A missing value, or one that is not a decimal integer, gives the default.
    int readInteger(const QString &name, int defaultValue);
    // Read as an integer with the default 1 or 0; true when that integer is not 0.
    bool readBool(const QString &name, bool defaultValue);

    void writeString(const QString &name, const QString &value);
    void writeInteger(const QString &name, int value);
    void writeBool(const QString &name, bool value);

    QString fileName() const { return m_settings.fileName(); }

private:
    std::optional<QString> stored(const QString &name);

    QSettings m_settings;
};

} // namespace tolvanic
