/*
 * Decides from the start parameters whether the window opens or a text is printed instead, and
 * builds those two texts. commandLineRequest() only classifies; the caller fetches the matching
 * text and shows it. The parts of the help that differ between systems are constants chosen at
 * compile time, so windowHelpText() itself has no branches.
 */
#include "window/command_line_help.h"

#include "version_text.h"

#include <algorithm>

namespace tolvanic {

namespace {

// Where each system keeps the settings and the port names, and where the rest is read.
#ifdef _WIN32
constexpr const char *kSettingsHelp =
    "Settings: the registry, HKEY_CURRENT_USER\\Software\\Belwyn. The COM numbers are\n"
    "Windows' own: Device Manager, \"Ports (COM & LPT)\", shows the receiver's.\n"
    "\n"
    "See README.txt.\n";
constexpr const char *kDataFolderUsage = "";
constexpr const char *kDataFolderHelp = "";
#else
// The desktop menu's start: on Windows the Start-menu entry names the folder itself.
constexpr const char *kDataFolderUsage = " [--data-folder]";
// Has to end in a newline, because windowHelpText() puts the --help line straight after it.
constexpr const char *kDataFolderHelp =
    "  --data-folder\n"
    "             write the files into $XDG_DATA_HOME/tolvanic (~/.local/share/tolvanic\n"
    "             by default), made when missing, not into the working directory; the\n"
    "             desktop menu starts the window so\n";
constexpr const char *kSettingsHelp =
    "Environment: TOLVANIC_COM<n> (device of COM<n>), TOLVANIC_SETTINGS (settings file,\n"
    "default $XDG_CONFIG_HOME/Belwyn.ini, whose [PortMap] maps COM numbers to devices).\n"
    "\n"
    "See tolvanic(1).\n";
#endif

} // namespace

CommandLineRequest commandLineRequest(const std::vector<std::string> &parameters)
{
    // The parameter is compared as a std::string, so by content and as a whole: "--HELP" or
    // "--help=x" does not match.
    const auto given = [&parameters](const char *word) {
        return std::find(parameters.begin(), parameters.end(), word) != parameters.end();
    };
    // Tested first, so "--version --help" gives the help: the order of these tests decides, not
    // the order of the parameters.
    if (given("--help"))
        return CommandLineRequest::ShowHelp;
    if (given("--version"))
        return CommandLineRequest::ShowVersion;
    return CommandLineRequest::OpenWindow;
}

std::string windowHelpText()
{
    // The leading std::string is needed, as two char pointers cannot be added with +. The literals
    // between two + signs are joined by the compiler, so each line brings its own newline.
    return std::string("usage: tolvanic [/R] [/AV] [/XG] [/GN]") + kDataFolderUsage + "\n"
           "       tolvanic --help | --version\n"
           "\n"
           "Shows the Maidenhead locator, UTC time and date, position, fix data and the PC\n"
           "clock's error from a GPS receiver (NMEA 0183) on a serial port, and logs every\n"
           "change of locator to PosnLog.txt in the working directory. A second start brings\n"
           "the running window to the front.\n"
           "\n"
           "  /R         start without loading the stored settings\n"
           "  /AV        show running averages of the raw latitude and longitude\n"
           "  /XG        allow the 10-character locator with 8 or more satellites\n"
           "  /GN        tick \"Any GNSS\" at start: any satellite system ($GN, $GA, $GB ...),\n"
           "             receivers without GLL\n"
           + kDataFolderHelp +
           "  --help     show this help\n"
           "  --version  show the version\n"
           "\n" + std::string(kSettingsHelp);
}

std::string windowVersionText()
{
    return std::string("tolvanic ") + kVersionText + "\n";
}

} // namespace tolvanic
