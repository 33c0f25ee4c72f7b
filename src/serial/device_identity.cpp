/*
 * Decides whether a device found after a loss is the lost one; each test returns at once, so
 * weaker evidence never overrules stronger.
 */
#include "serial/device_identity.h"

namespace tolvanic {

bool sameDevice(const DeviceIdentity &lost, const DeviceIdentity &found)
{
    if (!lost.byIdName.empty() && !found.byIdName.empty())
        return lost.byIdName == found.byIdName;
    // One side on USB is enough: the other's empty vendor or product then fails the match.
    if (lost.onUsb() || found.onUsb())
        return lost.usbVendor == found.usbVendor && lost.usbProduct == found.usbProduct
            && lost.usbSerial == found.usbSerial && lost.usbInterface == found.usbInterface;
    return lost.node == found.node && lost.deviceNumber == found.deviceNumber && lost.nodeChangedNs == found.nodeChangedNs;
}

std::string deviceName(const DeviceIdentity &device)
{
    return device.byIdName.empty() ? device.node : device.byIdName;
}

} // namespace tolvanic
