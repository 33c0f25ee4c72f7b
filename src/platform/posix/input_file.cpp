/*
 * Hands opening, reading and closing straight to the POSIX calls, so short reads and EINTR reach
 * the caller unretried.
 */
#include "platform/input_file.h"

#include <fcntl.h>
#include <unistd.h>

namespace tolvanic {

int standardInput() { return STDIN_FILENO; }

int openForReading(const std::string &path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }

long long readSome(int fd, char *buffer, std::size_t size) { return ::read(fd, buffer, size); }

void closeInput(int fd) { ::close(fd); }

} // namespace tolvanic
