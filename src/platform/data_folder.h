#pragma once
// The user's own folder for a program's files, as the desktops keep it: a program started from
// the menu has the home folder as its working directory and would strew its files there.
#include <string>

namespace tolvanic {

// $XDG_DATA_HOME/`program`, or ~/.local/share/`program` when XDG_DATA_HOME is unset or not an
// absolute path (the rule of the desktops' base directories). Empty when HOME is not absolute
// either. The two values are handed in, so that the rule is seen apart from the environment.
std::string userDataFolder(const char *xdgDataHome, const char *home, const std::string &program);

// userDataFolder of this process's environment.
std::string userDataFolder(const std::string &program);

// Makes `folder` when it is missing, with its parents, and makes it the working directory.
// Empty, or why not.
std::string enterFolder(const std::string &folder);

} // namespace tolvanic
