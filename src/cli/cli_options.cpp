#include "cli/cli_options.h"

#include "core/numbers.h"

namespace tolvanic::cli {

namespace {

std::string upper(std::string s)
{
    for (char &c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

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
    return "usage: tolvanic-cli [--port COM<n>|DEVICE] [--baud N] [--replay FILE|-] [--json] [--no-log]\n"
           "                    [/AV|--average] [/XG|--extended-grid] [--list-ports]\n";
}

ParseResult parseCommandLine(const std::vector<std::string> &args)
{
    ParseResult r;
    CliOptions &o = r.options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        const std::string word = upper(a);
        std::string value;
        if (a == "--help" || a == "-h") {
            r.help = true;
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
        } else if (a == "--replay") {
            if (!takeValue(args, i, value))
                r.error = "--replay needs a file name, or - for standard input";
            o.replay = value;
        } else if (a == "--port") {
            if (!takeValue(args, i, value))
                r.error = "--port needs COM<n> or a device path";
            o.port = value;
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
    const int modes = (o.replay ? 1 : 0) + (o.port ? 1 : 0) + (o.listPorts ? 1 : 0);
    if (!r.help && modes != 1)
        r.error = "give exactly one of --replay, --port and --list-ports";
    return r;
}

} // namespace tolvanic::cli
