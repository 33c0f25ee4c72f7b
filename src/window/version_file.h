#pragma once
// The version file that each activation of the window rewrites beside the position log.
#include <string>

namespace tolvanic {

inline constexpr const char *kVersionFileName = "Tolvanic Version.txt";

// Creates or truncates `directory` + "Tolvanic Version.txt" and writes the text and CR LF.
// Throws FileError, also when the name is taken by something that is not a regular file.
void WriteVersionFile(const std::string &directory, const std::string &versionText);

} // namespace tolvanic
