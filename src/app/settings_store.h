#pragma once
// Typed values in one section of the per-user INI file ([Belwyn] unless told otherwise). Every value is stored as a
// string ("1"/"0" for booleans, decimal text for integers), so a hand-edited file stays readable
// and the reading rules below decide what a damaged value means.
#include "core/errors.h"

#include <QSettings>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tolvanic {

// Reading a value that is not a plain string, a write that the file refuses, or a settings path
// that is no regular file.
class SettingsError : public TolvanicError {
public:
    using TolvanicError::TolvanicError;
};

// Decimal integer with optional leading blanks and sign, nothing after the digits, 32 bits.
std::optional<int> parseStoredInteger(std::string_view text);

// A path that exists and is not a regular file is never opened: the first read or write reports
// it (SettingsError), and from then on every read gives its default and every write does nothing.
class SettingsStore {
public:
    static constexpr const char *kSection = "Belwyn";

    explicit SettingsStore(const QString &iniPath, const QString &section = QString::fromLatin1(kSection));
    ~SettingsStore();

    // A missing value gives the default; an empty text value is empty text, not the default.
    QString readString(const QString &name, const QString &defaultValue);
    // A missing value, or one that is not a decimal integer, gives the default.
    int readInteger(const QString &name, int defaultValue);
    // Read as an integer with the default 1 or 0; true when that integer is not 0.
    bool readBool(const QString &name, bool defaultValue);

    void writeString(const QString &name, const QString &value);
    void writeInteger(const QString &name, int value);
    void writeBool(const QString &name, bool value);


private:
    std::optional<QString> stored(const QString &name);
    // False when the file is left alone; throws the first time it says so.
    bool fileUsable();
    bool lastWriteFailed();

    QString m_path;
    QString m_section;
    std::unique_ptr<QSettings> m_settings; // null while the file is left alone
    std::optional<std::string> m_refusal;
    bool m_refusalReported = false;
};

} // namespace tolvanic
