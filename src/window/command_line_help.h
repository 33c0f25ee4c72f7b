#pragma once
// What the window answers on the command line without opening: --help and --version. Both are
// settled before the single-instance check, so neither wakes a running window, needs a display
// or touches a file or setting. The window's own options (/R, /AV, /XG) are not parsed here.
#include <string>
#include <vector>

namespace tolvanic {

enum class CommandLineRequest { OpenWindow, ShowHelp, ShowVersion };

// --help wins over --version; anything else opens the window as before.
CommandLineRequest commandLineRequest(const std::vector<std::string> &parameters);

std::string windowHelpText();
// "tolvanic <four numbers>" and a line end.
std::string windowVersionText();

} // namespace tolvanic
