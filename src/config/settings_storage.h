#pragma once
// Where the settings are kept, by section and name: an INI file on Linux, the registry on
// Windows. Only texts go in and out; what a text means (a number, a switch, a port) is decided
// once above this, in the settings store, so both places read a damaged value the same way.
#include <optional>
#include <string>

namespace tolvanic {

struct StoredValue {
    enum class Kind {
        Text,     // `text` holds the value
        Absent,   // never written, or removed by hand
        OtherType, // a value of a kind the program never writes (a list, a number in the registry)
        TooLong    // a text past any real value (settings_limits.h), left unread where it can be
    };
    Kind kind = Kind::Absent;
    std::string text; // UTF-8
};

enum class WriteResult {
    Written,
    ValueRefused, // the value did not reach the storage
    KeyRefused    // the section itself could not be created
};

class SettingsStorage {
public:
    virtual ~SettingsStorage() = default;

    // Why the storage must be left alone, or nothing when it may be read and written. Asked when
    // a store opens and again before each write, since what the path names can change meanwhile.
    virtual std::optional<std::string> refusal() = 0;
    virtual StoredValue read(const std::string &section, const std::string &name) = 0;
    virtual WriteResult write(const std::string &section, const std::string &name, const std::string &value) = 0;
    // The section as the user would find it, for "Failed to create key ...".
    virtual std::string sectionKey(const std::string &section) const = 0;
};

} // namespace tolvanic
