#pragma once
// The console front end's command line. Options come from option words only, never from a
// path, so a file named "/AV.log" switches nothing on.
#include "station/station_config.h"

#include <optional>
#include <string>
#include <vector>

namespace tolvanic::cli {

struct CliOptions {
    std::optional<std::string> replay; // file, or "-" for standard input
    std::optional<std::string> port;   // "COM<n>" or a device path
    int baud = 9600;
    bool baudGiven = false;
    bool json = false;
    bool noLog = false;
    bool listPorts = false;
    std::vector<std::string> optionWords; // "/AV", "/XG" as given to the core's option string
    StationConfig station; // --wsjtx, --wsjtx-grid, --js8call
};

struct ParseResult {
    CliOptions options;
    std::string error; // non-empty: a usage error
    bool help = false;
    bool version = false;
};

ParseResult parseCommandLine(const std::vector<std::string> &args);
// The short form, after a usage error on standard error.
const char *usageText();
// --help: the usage, every option, the files and the exit statuses.
std::string helpText();
// --version: "tolvanic-cli <four numbers>" and a line end.
std::string versionText();

} // namespace tolvanic::cli
