/*
 * Turns the command line into a ParseResult and supplies the usage, help and version texts.
 * parseCommandLine() walks the arguments once with an index that the helpers for option values
 * move forward when they use up a word. The first error ends the walk; after a walk without one,
 * the options are checked against each other, since their order on the command line is free. The
 * texts that differ between Windows and the other systems are constants defined once per platform
 * under the same names, and helpText() joins them with the common part.
 */
#include "cli/cli_options.h"

#include "core/cmd_options.h"
#include "core/numbers.h"
#include "version_text.h"

namespace tolvanic::cli {

namespace {

// Takes the value of an option that needs one; false when it is missing.
bool takeValue(const std::vector<std::string> &args, std::size_t &i, std::string &value)
{
    // The next word is taken whatever it looks like, which is what lets "--replay -" through;
    // "--port --json" likewise takes "--json" as the port. On failure neither `i` nor `value`
    // changes.
    if (i + 1 >= args.size())
        return false;
    // Moves the caller's index onto the value, so that the loop does not read it again as an
    // option.
    value = args[++i];
    return true;
}

// An option whose value may be left out: "--wsjtx=ADDRESS", or the next argument unless it is
// another option ("-..." or "/AV" ...).
std::optional<std::string> takeOptionalValue(const std::vector<std::string> &args, std::size_t &i,
                                             std::string_view inlineValue, bool hasInline)
{
    // An inline value counts even when empty: "--wsjtx=" gives an empty string, not nullopt, and
    // so is parsed as an address instead of leaving the default.
    if (hasInline)
        return std::string(inlineValue);
    // A word that is not taken stays for the loop to read as an argument of its own. An empty one
    // is left as well, and the loop then refuses it as unknown.
    if (i + 1 < args.size() && !args[i + 1].empty() && args[i + 1][0] != '-' && args[i + 1][0] != '/')
        return args[++i];
    return std::nullopt;
}

// "--wsjtx" or "--wsjtx=VALUE": true when `a` is the option, with or without a value.
bool isOption(const std::string &a, std::string_view name, std::string_view &value, bool &hasValue)
{
    // Only the start is compared here; what follows the name decides. For "--wsjtx-grid" and the
    // name "--wsjtx" the rest is "-grid", neither empty nor begun by "=", so the answer is false
    // and the argument reaches its own branch.
    if (!a.starts_with(name))
        return false;
    const std::string_view rest = std::string_view(a).substr(name.size());
    hasValue = rest.starts_with('=');
    // A view into `a`, without a copy: it is good only as long as the argument itself.
    value = hasValue ? rest.substr(1) : std::string_view();
    return rest.empty() || hasValue;
}

// Sets `address` from an optional "HOST[:PORT]"; the error text when it cannot be read.
std::string takeStationAddress(const std::vector<std::string> &args, std::size_t &i, std::string_view inlineValue,
                               bool hasInline, HostPort &address, const char *option, const char *placeholder)
{
    // Without a value the address keeps what it held, and the empty text returned means success.
    const std::optional<std::string> value = takeOptionalValue(args, i, inlineValue, hasInline);
    if (!value)
        return {};
    // The port already in `address` is handed over for a value that names the host alone.
    // `address` is written only after a successful parse.
    if (const std::optional<HostPort> parsed = parseHostPort(*value, address.port)) {
        address = *parsed;
        return {};
    }
    return std::string(option) + " needs " + placeholder + " with a port of 1-65535, not '" + *value + "'";
}

} // namespace

// Windows has no gpsd, names a port only by its COM number and maps none: its help offers
// neither, and stops with Ctrl-C or the console's closing in place of SIGTERM.
#ifdef _WIN32
namespace {

// This block and the one after #else must define the same set of names, because usageText(),
// helpText() and parseCommandLine() use them without a platform test of their own.
constexpr const char *kUsage =
    "usage: tolvanic-cli [--port COM<n>] [--baud N]\n"
    "                    [--replay FILE|-] [--json] [--no-log] [/AV|--average]\n"
    "                    [/XG|--extended-grid] [/GN|--any-gnss] [--list-ports]\n"
    "                    [--wsjtx [ADDRESS:PORT]] [--wsjtx-grid 4|6] [--js8call [HOST:PORT]]\n"
    "                    [--share [ADDRESS:]PORT]\n";
constexpr const char *kLiveSourcesHelp =
    "  --port COM<n>         read a live receiver until Ctrl-C or the console is closed;\n"
    "                        COM1 to COM15 (see --list-ports)\n"
    "  --baud N              the receiver's speed (default 9600)\n";
constexpr const char *kListPortsHelp = "  --list-ports          list the COM numbers present and their devices\n";
constexpr const char *kStopWords = "Ctrl-C";
constexpr const char *kShareRefusal = "--share goes with --port";
// Empty rather than left out, so that helpText() can join it on either platform.
constexpr const char *kEnvironmentHelp = "";
constexpr const char *kStatusHelp =
    "Exit status: 0 done (also after Ctrl-C or closing the console), 1 the input cannot be\n"
    "read, 2 usage error, 3 a line of PosnLog.txt could not be written, 141 standard\n"
    "output was closed (as by | head).\n"
    "\n"
    "See README.txt.\n";

} // namespace
#else
namespace {

constexpr const char *kUsage =
    "usage: tolvanic-cli [--port COM<n>|DEVICE] [--baud N] [--gpsd [HOST[:PORT]]]\n"
    "                    [--replay FILE|-] [--json] [--no-log] [/AV|--average]\n"
    "                    [/XG|--extended-grid] [/GN|--any-gnss] [--list-ports]\n"
    "                    [--wsjtx [ADDRESS:PORT]] [--wsjtx-grid 4|6] [--js8call [HOST:PORT]]\n"
    "                    [--share [ADDRESS:]PORT]\n";
// The defaults named in these texts are typed in by hand, here and in the Windows block, so a
// changed default has to be changed in each of them.
constexpr const char *kLiveSourcesHelp =
    "  --port COM<n>|DEVICE  read a live receiver until Ctrl-C or SIGTERM; COM1 to COM15\n"
    "                        map to devices (see --list-ports, [PortMap], TOLVANIC_COM<n>);\n"
    "                        --port gpsd is --gpsd\n"
    "  --baud N              the receiver's speed (default 9600)\n"
    "  --gpsd [HOST[:PORT]]  read the receiver's NMEA from gpsd until Ctrl-C or SIGTERM\n"
    "                        (default TOLVANIC_GPSD, else [gpsd] Host and Port of the\n"
    "                        settings file, else localhost:2947); a gpsd that is away is\n"
    "                        asked again every second\n";
constexpr const char *kListPortsHelp =
    "  --list-ports          list the COM numbers present, their devices and by-id names\n";
constexpr const char *kStopWords = "Ctrl-C or SIGTERM";
// The error text for --share without a live source, chosen by platform because the other one does
// not offer --gpsd.
constexpr const char *kShareRefusal = "--share goes with --port or --gpsd";
constexpr const char *kEnvironmentHelp =
    "Environment: TOLVANIC_COM<n> (device of COM<n>), TOLVANIC_GPSD (gpsd's host:port),\n"
    "TOLVANIC_SETTINGS (settings file, default $XDG_CONFIG_HOME/Belwyn.ini, whose [PortMap]\n"
    "maps COM numbers to devices and whose [gpsd] names gpsd's Host and Port).\n"
    "\n";
constexpr const char *kStatusHelp =
    "Exit status: 0 done (also after Ctrl-C, SIGTERM or SIGHUP), 1 the input cannot be\n"
    "read, 2 usage error, 3 a line of PosnLog.txt could not be written, 141 standard\n"
    "output was closed (SIGPIPE, as by | head).\n"
    "\n"
    "See tolvanic-cli(1).\n";

} // namespace
#endif

// A string constant: the caller must not free it, and it stays valid for the whole run.
const char *usageText()
{
    return kUsage;
}

std::string helpText()
{
    // The std::string has to come first, as two plain character pointers cannot be added. The
    // literals that follow one another are merged before any "+" is applied. The seven blanks on
    // the next line set it under the program name after "usage: ".
    return std::string(usageText()) +
           "       tolvanic-cli --help | --version\n"
           "\n"
           "Shows the Maidenhead locator, UTC time and position of a GPS receiver (NMEA 0183)\n"
           "on the console and logs every change of locator to PosnLog.txt in the working\n"
           "directory.\n"
           "\n" + kLiveSourcesHelp +
           "  --replay FILE|-       feed a recording, or standard input, as fast as possible\n"
           "  --json                one JSON object per received line\n"
           "  --no-log              do not write PosnLog.txt\n"
           "  /AV, --average        show running averages of the raw position\n"
           "  /XG, --extended-grid  10-character locator with 8 or more satellites\n"
           "  /GN, --any-gnss       any satellite system ($GN, $GA, $GB ...), receivers without GLL\n"
           "                        and more than 20 satellites; checksums are checked, and the\n"
           "                        JSON gains an \"ignored\" key\n" + kListPortsHelp +
           "  --wsjtx [ADDRESS:PORT]\n"
           "                        give the locator to WSJT-X and programs that speak its UDP\n"
           "                        protocol, which send to ADDRESS:PORT (default 127.0.0.1:2237;\n"
           "                        a multicast group such as 224.0.0.1 is joined and shared)\n"
           "  --wsjtx-grid 4|6      how many characters of the locator they get (default 6)\n"
           "  --js8call [HOST:PORT] give the locator to JS8Call's TCP API (default localhost:2442)\n"
           "                        A grid goes out once it has held for 10 s of fixes; the\n"
           "                        programs' state goes to standard error; after --replay they\n"
           "                        are served until " + kStopWords + ".\n"
           "  --share [ADDRESS:]PORT\n"
           "                        send every sentence read from the port, with CR LF, to the\n"
           "                        programs that connect over TCP (NMEA 0183 over IP; ADDRESS\n"
           "                        127.0.0.1, this computer only, unless one is named, such as\n"
           "                        0.0.0.0 for every network; 10110 is the usual PORT); at most\n"
           "                        16 programs, one that falls 64 KiB behind is dropped\n"
           "  -h, --help            show this help\n"
           "  --version             show the version\n"
           "\n" + kEnvironmentHelp + kStatusHelp;
}

std::string versionText()
{
    return std::string("tolvanic-cli ") + kVersionText + "\n";
}

// Never throws an error of its own making: a mistake is text in `error`, which is empty when the
// command line is usable. Options read before the mistake stay filled in, so the caller has to
// look at `error` first.
ParseResult parseCommandLine(const std::vector<std::string> &args)
{
    ParseResult r;
    CliOptions &o = r.options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // A reference to the argument, which stays on the option itself when a helper moves `i` on
        // to the value; views made from it stay good too, as `args` does not change.
        const std::string &a = args[i];
        // Used for the slash options only: "/av" is accepted like "/AV", whereas "--JSON" is an
        // unknown argument.
        const std::string word = upperCaseAscii(a);
        std::string value;
        std::string_view inlineValue;
        bool hasInline = false;
        if (a == "--help" || a == "-h") {
            // Does not return at once, so a wrong argument after --help is still an error.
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
            // Both spellings are stored as the one slash word, so that the reader of optionWords
            // has a single form to look for.
            o.optionWords.push_back("/AV");
        } else if (word == "/XG" || a == "--extended-grid") {
            o.optionWords.push_back("/XG");
        } else if (word == "/GN" || a == "--any-gnss") {
            o.optionWords.push_back("/GN");
        } else if (a == "--replay") {
            if (!takeValue(args, i, value))
                r.error = "--replay needs a file name, or - for standard input";
            // Also runs when the value was missing, but the test at the end of this pass then
            // returns with the error.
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
            // The same test as in takeOptionalValue(), but there is no inline form here:
            // "--gpsd=HOST" is an unknown argument. The empty string set above means that no
            // endpoint was named, while still marking gpsd as chosen.
            if (i + 1 < args.size() && !args[i + 1].empty() && args[i + 1][0] != '-' && args[i + 1][0] != '/')
                o.gpsd = args[++i];
        } else if (a == "--baud") {
            // A missing value and one that is no number both give nullopt, so one test covers them
            // along with zero and negative speeds.
            const auto n = takeValue(args, i, value) ? parseInt32(value) : std::nullopt;
            if (!n || *n <= 0)
                r.error = "--baud needs a positive number";
            else
                o.baud = *n;
            // Kept apart from the number, so that a speed typed out as the default can still be
            // told from none given when --gpsd is checked below.
            o.baudGiven = true;
        } else if (isOption(a, "--wsjtx", inlineValue, hasInline)) {
            o.station.wsjtx = true;
            // Assigning loses no earlier message: the loop returns as soon as there is one, so
            // `error` is empty here.
            r.error = takeStationAddress(args, i, inlineValue, hasInline, o.station.wsjtxAddress, "--wsjtx",
                                         "ADDRESS[:PORT]");
        } else if (isOption(a, "--js8call", inlineValue, hasInline)) {
            o.station.js8call = true;
            r.error = takeStationAddress(args, i, inlineValue, hasInline, o.station.js8callAddress, "--js8call",
                                         "HOST[:PORT]");
        } else if (isOption(a, "--share", inlineValue, hasInline)) {
            // The value is required, unlike for --wsjtx and --js8call, so the next word is taken
            // even if it starts with "-". "--share=10110" and "--share 10110" give the same text;
            // nullopt means that nothing followed.
            const std::optional<std::string> text = hasInline ? std::optional<std::string>(inlineValue)
                                                  : takeValue(args, i, value) ? std::optional<std::string>(value)
                                                                              : std::nullopt;
            const std::optional<ShareAddress> address = text ? parseShareAddress(*text) : std::nullopt;
            // Covers both the missing and the unreadable value; only the latter is quoted in the
            // message.
            if (!address)
                r.error = "--share needs [ADDRESS:]PORT, such as 10110 or 0.0.0.0:10110" +
                          (text ? ", not '" + *text + "'" : std::string());
            else
                o.station.shareAddress = *address;
            o.station.share = true;
        } else if (a == "--wsjtx-grid") {
            // Sets the length alone and does not turn WSJT-X on: that takes --wsjtx.
            const auto n = takeValue(args, i, value) ? parseInt32(value) : std::nullopt;
            if (!n || (*n != 4 && *n != 6))
                r.error = "--wsjtx-grid needs 4 or 6";
            else
                o.station.gridLength = *n;
        } else {
            r.error = "unknown argument '" + a + "'";
        }
        // Checked after every argument, so that the message is about the first mistake and is not
        // overwritten by a later one.
        if (!r.error.empty())
            return r;
    }
    // Counts the kinds of source, not the options typed: "--replay a --replay b" counts 1 and the
    // last file wins, "--port gpsd --gpsd" is 1 as well, but "--port COM3 --port gpsd" fills both
    // fields and makes 2.
    const int modes = (o.replay ? 1 : 0) + (o.port ? 1 : 0) + (o.gpsd ? 1 : 0) + (o.listPorts ? 1 : 0);
    // Zero is refused as much as two, so an empty command line ends here unless help or the
    // version was asked for. The chain reports one conflict at most: "--replay FILE --share 10110"
    // passes the count and is stopped by the last test.
    if (!r.help && !r.version && modes != 1)
        r.error = "give exactly one of --replay, --port, --gpsd and --list-ports";
    else if (o.gpsd && o.baudGiven)
        r.error = "--baud has no meaning with --gpsd: gpsd sets the receiver's speed";
    else if (!r.help && !r.version && o.listPorts && o.station.any())
        r.error = "--wsjtx and --js8call go with --port, --gpsd or --replay";
    // A replay is read as fast as it goes, over before a program could connect to hear it.
    else if (!r.help && !r.version && o.station.share && !o.port && !o.gpsd)
        r.error = kShareRefusal;
    return r;
}

} // namespace tolvanic::cli
