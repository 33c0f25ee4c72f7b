/*
 * Words the messages for oversized settings; the file's size is tested here, a value's length is
 * not.
 */
#include "config/settings_limits.h"

namespace tolvanic {

std::optional<std::string> oversizedSettingsFile(const std::string &shownPath, std::uintmax_t bytes)
{
    // A file of exactly the limit passes, as in readIniFile.
    if (bytes <= kMaxSettingsFileBytes)
        return std::nullopt;
    return "Settings not used: \"" + shownPath + "\" is larger than 1 MiB, far past any settings file; it is left as it is";
}

std::string tooLongValueMessage(const std::string &name)
{
    // The size is fixed text: change it with the limit.
    return "Value too long for '" + name + "' (over 1 KiB): the default is used";
}

} // namespace tolvanic
