/*
 * Picks a program's data folder from two environment values by looking at the strings alone, and
 * separately creates a folder and moves the process into it.
 */
#include "platform/data_folder.h"

#include "platform/paths.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace tolvanic {

namespace {
bool isAbsolute(const char *path) { return path && path[0] == '/'; }
} // namespace

std::string userDataFolder(const char *xdgDataHome, const char *home, const std::string &program)
{
    if (isAbsolute(xdgDataHome))
        return pathInFolder(xdgDataHome, program);
    if (isAbsolute(home))
        return pathInFolder(pathInFolder(home, ".local/share"), program);
    return {};
}

std::string userDataFolder(const std::string &program)
{
    return userDataFolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"), program);
}

std::string enterFolder(const std::string &folder)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // A folder that already exists leaves ec clear, so the move still happens; the same ec carries
    // a failure of either step into the message.
    if (!ec)
        std::filesystem::current_path(folder, ec);
    return ec ? folder + ": " + ec.message() : std::string();
}

} // namespace tolvanic
