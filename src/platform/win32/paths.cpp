#include "platform/paths.h"

namespace tolvanic {

std::string pathInFolder(std::string folder, std::string_view fileName)
{
    // Windows takes either separator; a folder typed with forward slashes keeps them.
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/' && folder.back() != ':')
        folder.push_back('\\');
    return folder.append(fileName);
}

} // namespace tolvanic
