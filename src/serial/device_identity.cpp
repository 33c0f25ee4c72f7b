/*
 * The constructor asks the file system once and stores what it finds; comparisons use only those
 * stored values, so a link changed later goes unnoticed.
 */
#include "serial/device_identity.h"

#include <climits>
#include <cstdlib>

#include <sys/stat.h>

namespace tolvanic {

DeviceIdentity::DeviceIdentity(const std::string &path)
{
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return;
    m_known = true;
    if (S_ISCHR(st.st_mode)) {
        m_characterDevice = true;
        m_deviceNumber = st.st_rdev;
        return;
    }
    char resolved[PATH_MAX];
    // If realpath fails although stat succeeded, the path is kept as given, and two names of one
    // file can then compare unequal.
    m_resolved = ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

bool DeviceIdentity::operator==(const DeviceIdentity &other) const
{
    if (!m_known || !other.m_known || m_characterDevice != other.m_characterDevice)
        return false;
    return m_characterDevice ? m_deviceNumber == other.m_deviceNumber : m_resolved == other.m_resolved;
}

bool sameDevice(const std::string &a, const std::string &b)
{
    return DeviceIdentity(a) == DeviceIdentity(b);
}

} // namespace tolvanic
