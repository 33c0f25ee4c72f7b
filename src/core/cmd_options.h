#pragma once
// The command-line option string: every parameter upper-cased (a-z only) and preceded by one
// blank. Options are found by substring search, so "/xg", "/RX" or "x/r" all count.
#include <string>
#include <string_view>
#include <vector>

namespace tolvanic {

std::string BuildCmdOptions(const std::vector<std::string> &parameters);

// `text` with a-z upper-cased and every other byte kept.
std::string upperCaseAscii(std::string_view text);

struct CoreOptions {
    std::string cmdOptions;
    char decimalSeparator = '.';
    char timeSeparator = ':';
    // Any talker, receivers without GLL and more than 20 satellites (/GN or the check box); the
    // window may change it between two lines.
    bool anyGnss = false;

    bool has(std::string_view option) const { return cmdOptions.find(option) != std::string::npos; }
    bool average() const { return m_average; }
    bool extendedGrid() const { return m_extendedGrid; }
    bool noSettings() const { return has("/R"); }

    static CoreOptions make(std::string cmdOptions, char decimalSeparator = '.', char timeSeparator = ':');

private:
    // The option string never changes after creation, so the two hot tests are taken once.
    bool m_average = false;
    bool m_extendedGrid = false;
};

} // namespace tolvanic
