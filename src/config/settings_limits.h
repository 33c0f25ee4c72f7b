#pragma once
// How large settings may be. A settings file of a few hundred bytes holds everything this program
// stores; a file or a value far past that is damage or mischief, and reading it would cost memory
// and time out of all proportion (each write rewrites the whole file). Such a file is left as it
// is, unread and unwritten; such a value is not used. Std only: the INI file and the registry
// apply the same rule.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tolvanic {

inline constexpr std::uintmax_t kMaxSettingsFileBytes = 1024 * 1024;
inline constexpr std::size_t kMaxSettingsValueBytes = 1024;

// Why the settings file `shownPath` of `bytes` bytes is not used, or nothing when its size is
// fine.
std::optional<std::string> oversizedSettingsFile(const std::string &shownPath, std::uintmax_t bytes);

// Whether a stored value of `bytes` bytes (UTF-8) is past any real value.
inline bool settingsValueTooLong(std::size_t bytes) { return bytes > kMaxSettingsValueBytes; }

// Why the value `name` is not used.
std::string tooLongValueMessage(const std::string &name);

} // namespace tolvanic
