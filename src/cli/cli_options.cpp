#include "cli/cli_options.h"

#include "core/cmd_options.h"
#include "core/numbers.h"
#include "version_text.h"

namespace tolvanic::cli {

namespace {

// Takes the value of an option that needs one; false when it is missing.
bool takeValue(const std::vector<std::string> &args, std::size_t &i, std::string &value)
{
    if (i + 1 >= args.size())
        return false;
    value = args[++i];
    return true;
}

} // namespace

const char *usageText()
{
    return "usage: tolvanic-cli [--port COM<n>|DEVICE] [--baud N] [--gpsd [HOST[:PORT]]]\n"
           "                    [--replay FILE|-] [--json] [--no-log] [/AV|--average]\n"
           "                    [/XG|--extended-grid] [/GN|--any-gnss] [--list-ports]\n";
}

std::string helpText()
{
    return std::string(usageText()) +
           "       tolvanic-cli --help | --version\n"
           "\n"
           "Shows the Maidenhead locator, UTC time and position of a GPS receiver (NMEA 0183)\n"
           "on the console and logs every change of locator to PosnLog.txt in the working\n"
           "directory.\n"
           "\n"
           "  --port COM<n>|DEVICE  read a live receiver until Ctrl-C or SIGTERM; COM1 to COM15\n"
           "                        map to devices (see --list-ports, [PortMap], TOLVANIC_COM<n>);\n"
           "                        --port gpsd is --gpsd\n"
           "  --baud N              the receiver's speed (default 9600)\n"
           "  --gpsd [HOST[:PORT]]  read the receiver's NMEA from gpsd until Ctrl-C or SIGTERM\n"
           "                        (default TOLVANIC_GPSD, else [gpsd] Host and Port of the\n"
           "                        settings file, else localhost:2947); a gpsd that is away is\n"
           "                        asked again every second\n"
           "  --replay FILE|-       feed a recording, or standard input, as fast as possible\n"
           "  --json                one JSON object per received line\n"
           "  --no-log              do not write PosnLog.txt\n"
           "  /AV, --average        show running averages of the raw position\n"
           "  /XG, --extended-grid  10-character locator with 8 or more satellites\n"
           "  /GN, --any-gnss       any satellite system ($GN, $GA, $GB ...), receivers without GLL\n"
           "                        and more than 20 satellites; checksums are checked, and the\n"
           "                        JSON gains an \"ignored\" key\n"
           "  --list-ports          list the COM numbers present, their devices and by-id names\n"
           "  -h, --help            show this help\n"
           "  --version             show the version\n"
           "\n"
           "Environment: TOLVANIC_COM<n> (device of COM<n>), TOLVANIC_GPSD (gpsd's host:port),\n"
           "TOLVANIC_SETTINGS (settings file, default $XDG_CONFIG_HOME/Belwyn.ini, whose [PortMap]\n"
           "maps COM numbers to devices and whose [gpsd] names gpsd's Host and Port).\n"
           "\n"
           "Exit status: 0 done (also after Ctrl-C or SIGTERM), 1 the input cannot be read,\n"
           "2 usage error, 3 a line of PosnLog.txt could not be written.\n"
           "\n"
           "See tolvanic-cli(1).\n";
}

std::string versionText()
{
    return std::string("tolvanic-cli ") + kVersionText + "\n";
}

ParseResult parseCommandLine(const std::vector<std::string> &args)
{
    ParseResult r;
    CliOptions &o = r.options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        const std::string word = upperCaseAscii(a);
        std::string value;
        if (a == "--help" || a == "-h") {
            r.help = true;
        } else if (a == "--version") {
            r.version = true;
        } else if (a == "--json") {
            o.json = true;
        } else if (a == "--no-log") {
            o.noLog = true;
        } else if (a == "--list-ports") {
            o.listPorts = true;
        } else if (word == "/AV" || a == "--average") {
            o.optionWords.push_back("/AV");
        } else if (word == "/XG" || a == "--extended-grid") {
            o.optionWords.push_back("/XG");
        } else if (word == "/GN" || a == "--any-gnss") {
            o.optionWords.push_back("/GN");
        } else if (a == "--replay") {
            if (!takeValue(args, i, value))
                r.error = "--replay needs a file name, or - for standard input";
            o.replay = value;
        } else if (a == "--port") {
            if (!takeValue(args, i, value))
                r.error = "--port needs COM<n> or a device path";
            // As in the window's port list; a device of that name would be written ./gpsd.
            if (value == "gpsd")
                o.gpsd = std::string();
            else
                o.port = value;
        } else if (a == "--gpsd") {
            // The endpoint is optional: a following word that is no option is taken as it.
            o.gpsd = std::string();
            if (i + 1 < args.size() && !args[i + 1].empty() && args[i + 1][0] != '-' && args[i + 1][0] != '/')
                o.gpsd = args[++i];
        } else if (a == "--baud") {
            const auto n = takeValue(args, i, value) ? parseInt32(value) : std::nullopt;
            if (!n || *n <= 0)
                r.error = "--baud needs a positive number";
            else
                o.baud = *n;
            o.baudGiven = true;
        } else {
            r.error = "unknown argument '" + a + "'";
        }
        if (!r.error.empty())
            return r;
    }
    const int modes = (o.replay ? 1 : 0) + (o.port ? 1 : 0) + (o.gpsd ? 1 : 0) + (o.listPorts ? 1 : 0);
    if (!r.help && !r.version && modes != 1)
        r.error = "give exactly one of --replay, --port, --gpsd and --list-ports";
    else if (o.gpsd && o.baudGiven)
        r.error = "--baud has no meaning with --gpsd: gpsd sets the receiver's speed";
    return r;
}

} // namespace tolvanic::cli
