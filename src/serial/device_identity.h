#pragma once
// Which device stands at a port's path, in the terms that outlive a replug: the stable name that
// udev gives it, the maker's USB numbers, or for a device without either (a pseudo-terminal, a
// built-in UART, Bluetooth) the device node itself. After a loss only the device that was lost
// is opened again: /dev/ttyUSB0 may now be the radio's CAT interface, whose RTS or DTR keys the
// transmitter, and opening a tty raises both. The rule is std only; each system reads it in its
// own way (serial/posix, serial/win32).
#include <cstdint>
#include <optional>
#include <string>

namespace tolvanic {

struct DeviceIdentity {
    std::string byIdName;   // the link's name in /dev/serial/by-id, or empty
    std::string usbVendor;  // idVendor, idProduct, serial and bInterfaceNumber of the USB
    std::string usbProduct; // device it hangs on; empty off USB
    std::string usbSerial;
    std::string usbInterface;
    std::string node;               // the path with its links resolved
    std::uint64_t deviceNumber = 0; // st_rdev
    // A pseudo-terminal's ctime: when it was made, unless its owner or mode changed since. A
    // freed /dev/pts number given to another program again is a new node with the same number.
    // 0 for any other device, whose node may be made anew for the same device.
    std::int64_t nodeChangedNs = 0;

    bool onUsb() const { return !usbVendor.empty() && !usbProduct.empty(); }
};

// Whether `found` is the device that `lost` was. Each side is judged by what both of them tell:
// the stable names when both have one (udev may not have made the new one yet), else the USB
// numbers when both are on USB, else the node. A USB device and one off USB are never the same.
bool sameDevice(const DeviceIdentity &lost, const DeviceIdentity &found);

// How the device is named to the user: its stable name, else its node.
std::string deviceName(const DeviceIdentity &device);

// Where the system keeps what identifies a device; tests build both in a folder of their own.
struct IdentitySources {
    std::string byIdFolder = "/dev/serial/by-id";
    std::string sysfsRoot = "/sys";
};

// The identity of the device at `path` now; nothing when no device is there, or when the system
// has nothing to tell (Windows keeps a COM number per device: the number is enough there).
std::optional<DeviceIdentity> readDeviceIdentity(const std::string &path, const IdentitySources &sources = {});

} // namespace tolvanic
