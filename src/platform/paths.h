#pragma once
// File names as the operating system spells them. Every path the program builds from a folder
// and a name is joined here, so that only this file knows the separators.
#include <string>
#include <string_view>

namespace tolvanic {

// `fileName` in `folder`, with a separator between them when the folder does not end in one; an
// empty folder is the working directory.
std::string pathInFolder(std::string folder, std::string_view fileName);

} // namespace tolvanic
