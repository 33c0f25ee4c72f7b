#include "serial/com_port_map.h"

#include <string>

#include <windows.h>

namespace tolvanic {

namespace {

std::wstring comName(int comNumber) { return L"COM" + std::to_wstring(comNumber); }

} // namespace

std::string ComPortMap::defaultDevicePath(int comNumber)
{
    if (comNumber < kFirstComNumber || comNumber > kLastComNumber)
        return {};
    // The device namespace: plain "COM10" and above would not open.
    return "\\\\.\\COM" + std::to_string(comNumber);
}

bool PortPresent(const ComPortMap &map, int comNumber)
{
    const std::string path = map.devicePath(comNumber);
    if (path.empty())
        return false;
    const std::wstring wide(path.begin(), path.end()); // the path is ASCII
    // Unshared, as a serial port is always opened: another program's open refuses us.
    const HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        ::CloseHandle(h);
        return true;
    }
    // Held by another program: the port is there.
    return ::GetLastError() == ERROR_ACCESS_DENIED;
}

std::vector<bool> presentDevices(const ComPortMap &)
{
    std::vector<bool> present(kLastComNumber + 1, false);
    wchar_t target[512];
    for (int n = kFirstComNumber; n <= kLastComNumber; ++n)
        present[static_cast<std::size_t>(n)] = ::QueryDosDeviceW(comName(n).c_str(), target, 512) != 0;
    return present;
}

} // namespace tolvanic
