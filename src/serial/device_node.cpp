/*
 * Reads a path's identity once, at construction, so comparing two nodes asks the file system
 * nothing more.
 */
#include "serial/device_node.h"

#include <climits>
#include <cstdlib>

#include <sys/stat.h>

namespace tolvanic {

DeviceNode::DeviceNode(const std::string &path)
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
    // If realpath fails, the path stays as given, and two spellings of one file then compare
    // unequal.
    m_resolved = ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

bool DeviceNode::operator==(const DeviceNode &other) const
{
    // Equal text does not help an unknown path: sameNode("", "") is false.
    if (!m_known || !other.m_known || m_characterDevice != other.m_characterDevice)
        return false;
    return m_characterDevice ? m_deviceNumber == other.m_deviceNumber : m_resolved == other.m_resolved;
}

bool sameNode(const std::string &a, const std::string &b)
{
    return DeviceNode(a) == DeviceNode(b);
}

} // namespace tolvanic
