#pragma once
// Typed values in one section of the settings ([Belwyn] unless told otherwise). Every value is
// stored as a text ("1"/"0" for booleans, decimal text for integers), so a hand-edited file stays
// readable and the reading rules below decide what a damaged value means.
#include "config/settings_storage.h"
#include "core/errors.h"

#include <optional>
#include <string>
#include <string_view>

namespace tolvanic {

// Reading a value that is not a plain text, a write that the storage refuses, or a storage that
// must be left alone.
class SettingsError : public TolvanicError {
public:
    using TolvanicError::TolvanicError;
};

// Decimal integer with optional leading blanks and sign, nothing after the digits, 32 bits.
std::optional<int> parseStoredInteger(std::string_view text);

// A storage that refuses to be used is never read: the first read or write reports why
// (SettingsError), and from then on every read gives its default and every write does nothing.
class SettingsStore {
public:
    static constexpr const char *kSection = "Belwyn";

    explicit SettingsStore(SettingsStorage &storage, std::string section = kSection);

    // A missing value gives the default; an empty text value is empty text, not the default. A
    // value past any real size (settings_limits.h) is an error and gives the default.
    std::string readString(const std::string &name, const std::string &defaultValue);
    // A missing value, or one that is not a decimal integer, gives the default.
    int readInteger(const std::string &name, int defaultValue);
    // Read as an integer with the default 1 or 0; true when that integer is not 0.
    bool readBool(const std::string &name, bool defaultValue);

    void writeString(const std::string &name, const std::string &value);
    void writeInteger(const std::string &name, int value);
    void writeBool(const std::string &name, bool value);

private:
    std::optional<std::string> stored(const std::string &name);
    // False when the storage is left alone; throws the first time it says so.
    bool storageUsable();

    SettingsStorage &m_storage;
    std::string m_section;
    std::optional<std::string> m_refusal;
    bool m_refusalReported = false;
};

} // namespace tolvanic
