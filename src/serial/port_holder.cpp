/*
 * Walks the numeric entries of the proc folder and stats each process's descriptors until one
 * proves to be the wanted character device. Matching by device number, not by path, also finds a
 * holder that opened the device under another name. Folders that cannot be opened are skipped
 * silently, so an empty result does not prove the device free.
 */
#include "serial/port_holder.h"

#include "serial/device_node.h"

#include <cctype>
#include <fstream>
#include <memory>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvanic {

namespace {

using Folder = std::unique_ptr<DIR, int (*)(DIR *)>;

Folder openFolder(const std::string &path)
{
    // When opendir fails the pointer is null, and unique_ptr then never calls closedir.
    return Folder(::opendir(path.c_str()), &::closedir);
}

bool allDigits(const char *name)
{
    if (*name == '\0')
        return false;
    for (; *name; ++name)
        if (!std::isdigit(static_cast<unsigned char>(*name)))
            return false;
    return true;
}

bool holdsDevice(const std::string &processFolder, unsigned long long deviceNumber)
{
    const std::string fdFolder = processFolder + "/fd";
    const Folder fds = openFolder(fdFolder); // another user's: not readable, skipped
    if (!fds)
        return false;
    while (const dirent *entry = ::readdir(fds.get())) {
        if (!allDigits(entry->d_name))
            continue;
        struct stat st {};
        // stat follows the descriptor's link to the open file itself; one closed since readdir
        // listed it fails here and is passed over.
        if (::stat((fdFolder + '/' + entry->d_name).c_str(), &st) == 0 && S_ISCHR(st.st_mode)
            && st.st_rdev == deviceNumber)
            return true;
    }
    return false;
}

std::string processName(const std::string &processFolder)
{
    std::ifstream comm(processFolder + "/comm");
    std::string name;
    // If the process has exited meanwhile, the read fails and the holder is reported with an empty
    // name.
    std::getline(comm, name);
    return name;
}

} // namespace

std::vector<PortHolder> findPortHolders(const std::string &devicePath, const std::string &procFolder)
{
    std::vector<PortHolder> holders;
    const DeviceNode device(devicePath);
    if (!device.isCharacterDevice())
        return holders;
    const Folder processes = openFolder(procFolder);
    if (!processes)
        return holders;
    const std::string self = std::to_string(::getpid());
    while (const dirent *entry = ::readdir(processes.get())) {
        if (!allDigits(entry->d_name) || entry->d_name == self)
            continue;
        const std::string folder = procFolder + '/' + entry->d_name;
        if (holdsDevice(folder, device.deviceNumber()))
            holders.push_back(PortHolder{processName(folder), std::stoi(entry->d_name)});
    }
    return holders;
}

} // namespace tolvanic
