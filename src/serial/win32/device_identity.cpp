#include "serial/device_identity.h"

namespace tolvanic {

// Windows gives each device a COM number of its own and keeps it: a device at the same number
// is the same device, and there is nothing more to compare.
std::optional<DeviceIdentity> readDeviceIdentity(const std::string &, const IdentitySources &)
{
    return std::nullopt;
}

} // namespace tolvanic
