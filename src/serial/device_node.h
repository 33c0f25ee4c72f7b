#pragma once
// Whether two paths name the same device node. A serial device has many names (/dev/ttyACM0, a link
// in /dev/serial/by-id, a link of the user's own), so names are compared by what they lead to:
// the device number of a character device, else the resolved file. Std and POSIX only.
#include <string>

namespace tolvanic {

class DeviceNode {
public:
    // Follows links. A path that cannot be resolved has an identity equal to nothing.
    explicit DeviceNode(const std::string &path);

    bool known() const { return m_known; }
    bool isCharacterDevice() const { return m_characterDevice; }
    unsigned long long deviceNumber() const { return m_deviceNumber; }

    bool operator==(const DeviceNode &other) const;

private:
    bool m_known = false;
    bool m_characterDevice = false;
    unsigned long long m_deviceNumber = 0; // st_rdev of a character device
    std::string m_resolved;                // the file itself, for anything else
};

bool sameNode(const std::string &a, const std::string &b);

} // namespace tolvanic
