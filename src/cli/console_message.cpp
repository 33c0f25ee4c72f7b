/*
 * Builds the whole line in memory, so that prefix, escaped text and line feed leave in one fwrite
 * call.
 */
#include "cli/console_message.h"

#include "core/terminal_text.h"

#include <string>

namespace tolvanic::cli {

void printMessage(std::FILE *to, std::string_view message)
{
    std::string line = "tolvanic-cli: ";
    appendTerminalSafe(line, message);
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), to);
    std::fflush(to);
}

} // namespace tolvanic::cli
