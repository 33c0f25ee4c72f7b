#pragma once
// The console's messages on stderr: "tolvanic-cli: " and the message, its control bytes shown
// escaped, a line feed. Every message goes out at once.
#include <cstdio>
#include <string_view>

namespace tolvanic::cli {

void printMessage(std::FILE *to, std::string_view message);

} // namespace tolvanic::cli
