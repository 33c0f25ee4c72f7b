/*
 * Joins with one slash: "logs" and "logs/" both give "logs/a.txt".
 */
#include "platform/paths.h"

namespace tolvanic {

std::string pathInFolder(std::string folder, std::string_view fileName)
{
    if (!folder.empty() && folder.back() != '/')
        folder.push_back('/');
    return folder.append(fileName);
}

} // namespace tolvanic
