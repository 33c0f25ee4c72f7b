/*
 * Builds the option string and the flags taken from it: the parameters "/av" and "x" become " /AV
 * X".
 */
#include "core/cmd_options.h"

namespace tolvanic {

std::string BuildCmdOptions(const std::vector<std::string> &parameters)
{
    std::string options;
    for (const std::string &p : parameters) {
        options.push_back(' ');
        options += upperCaseAscii(p);
    }
    return options;
}

std::string upperCaseAscii(std::string_view text)
{
    std::string out(text);
    for (char &c : out) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

CoreOptions CoreOptions::make(std::string cmdOptions, char decimalSeparator, char timeSeparator)
{
    CoreOptions o;
    o.cmdOptions = std::move(cmdOptions);
    o.decimalSeparator = decimalSeparator;
    o.timeSeparator = timeSeparator;
    // has() searches o.cmdOptions, so these tests must follow its assignment. The search is
    // case-sensitive and expects the upper case that BuildCmdOptions produces.
    o.m_average = o.has("/AV");
    o.m_extendedGrid = o.has("/XG");
    o.anyGnss = o.has("/GN");
    return o;
}

} // namespace tolvanic
