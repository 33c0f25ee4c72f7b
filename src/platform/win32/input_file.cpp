#include "platform/input_file.h"

#include "platform/win32/wide_path.h"

#include <climits>
#include <cstdio>

#include <fcntl.h>
#include <io.h>

namespace tolvanic {

int standardInput()
{
    // Text mode would drop the CR of every CR LF and stop at a Ctrl-Z byte.
    ::_setmode(::_fileno(stdin), _O_BINARY);
    return ::_fileno(stdin);
}

int openForReading(const std::string &path)
{
    return ::_wopen(win32::widen(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

long long readSome(int fd, char *buffer, std::size_t size)
{
    return ::_read(fd, buffer, size > INT_MAX ? INT_MAX : static_cast<unsigned>(size));
}

void closeInput(int fd) { ::_close(fd); }

} // namespace tolvanic
