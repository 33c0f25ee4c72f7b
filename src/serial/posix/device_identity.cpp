#include "serial/device_identity.h"

#include "serial/port_names.h"

#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace tolvanic {

namespace {

namespace fs = std::filesystem;

// The first line of a sysfs attribute, or empty.
std::string attribute(const fs::path &file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

// The USB device that the tty hangs on: walked up from the tty's device in sysfs, the interface
// (bInterfaceNumber) first, then the device with its idVendor and idProduct. Nothing off USB.
void readUsb(DeviceIdentity &id, const std::string &sysfsRoot, const std::string &ttyName)
{
    std::error_code ec;
    const fs::path root = fs::canonical(sysfsRoot, ec);
    if (ec)
        return;
    fs::path dir = fs::canonical(fs::path(sysfsRoot) / "class" / "tty" / ttyName / "device", ec);
    if (ec)
        return;
    std::string interface;
    for (; dir != root && dir.has_relative_path(); dir = dir.parent_path()) {
        if (interface.empty() && fs::exists(dir / "bInterfaceNumber", ec))
            interface = attribute(dir / "bInterfaceNumber");
        if (fs::exists(dir / "idVendor", ec) && fs::exists(dir / "idProduct", ec)) {
            id.usbVendor = attribute(dir / "idVendor");
            id.usbProduct = attribute(dir / "idProduct");
            id.usbSerial = attribute(dir / "serial");
            id.usbInterface = interface;
            return;
        }
    }
}

// A pseudo-terminal's slave (the kernel's majors 136 to 143): it never comes back once its master
// is closed, so a node at its number made later is always another one. A serial port's node
// (a Bluetooth link made again on reconnecting, a UART's after a reload of its driver) may be
// made anew for the same device, and is judged by its path and number alone.
bool isPseudoTerminalSlave(dev_t number)
{
    return major(number) >= 136 && major(number) <= 143;
}

} // namespace

std::optional<DeviceIdentity> readDeviceIdentity(const std::string &path, const IdentitySources &sources)
{
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    DeviceIdentity id;
    std::error_code ec;
    const fs::path node = fs::canonical(path, ec);
    id.node = ec ? path : node.string();
    if (S_ISCHR(st.st_mode))
        id.deviceNumber = st.st_rdev;
    if (S_ISCHR(st.st_mode) && isPseudoTerminalSlave(st.st_rdev))
        id.nodeChangedNs = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
    id.byIdName = byIdName(path, sources.byIdFolder);
    readUsb(id, sources.sysfsRoot, fs::path(id.node).filename().string());
    return id;
}

} // namespace tolvanic
