#pragma once
// Reading a file or standard input as raw bytes, at the level of the operating system: no line
// end is translated and nothing is buffered twice.
#include <cstddef>
#include <string>

namespace tolvanic {

// Standard input, in binary mode.
int standardInput();
// Returns the descriptor, or -1 with the reason in errno.
int openForReading(const std::string &path);
// Up to `size` bytes: their count, 0 at the end, or -1 with the reason in errno.
long long readSome(int fd, char *buffer, std::size_t size);
void closeInput(int fd);

} // namespace tolvanic
