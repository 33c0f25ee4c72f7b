#include "platform/output_file.h"

#include "platform/win32/wide_path.h"

#include <cerrno>
#include <climits>
#include <utility>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace tolvanic {

FileDescriptor::~FileDescriptor() { close(); }

FileDescriptor::FileDescriptor(FileDescriptor &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

FileDescriptor &FileDescriptor::operator=(FileDescriptor &&other) noexcept
{
    if (this != &other) {
        close();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

int FileDescriptor::close()
{
    if (m_fd < 0)
        return 0;
    const int result = ::_close(std::exchange(m_fd, -1));
    return result == 0 ? 0 : errno;
}

namespace {

// A disk file, as opposed to a pipe, a console or a device that happens to carry the name.
bool isDiskFile(int fd)
{
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    return handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) == FILE_TYPE_DISK;
}

// A symbolic link, junction or other reparse point carries the name: opening it follows it.
bool nameIsReparsePoint(const std::wstring &path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

} // namespace

int openForAppending(const std::string &path, OutputOpening how, FileDescriptor &opened)
{
    // Binary: the lines carry their own CR LF, which text mode would turn into CR CR LF.
    int flags = _O_WRONLY | _O_APPEND | _O_BINARY | _O_NOINHERIT;
    if (how == OutputOpening::CreateOrEmpty)
        flags |= _O_CREAT;
    const std::wstring wide = win32::widen(path);
    // A file that is emptied or made is never reached through a link, which would empty or make
    // its target instead: looked at before the opening (which would make a missing target) and
    // again before the emptying.
    const bool noLink = how == OutputOpening::CreateOrEmpty;
    if (noLink && nameIsReparsePoint(wide))
        return kSymbolicLink;
    FileDescriptor fd(::_wopen(wide.c_str(), flags, _S_IREAD | _S_IWRITE));
    if (!fd.isOpen())
        return errno;
    if (!isDiskFile(fd.get()))
        return kNotRegularFile;
    if (noLink && nameIsReparsePoint(wide))
        return kSymbolicLink;
    // Emptied only now that it is known to be a plain file.
    if (how == OutputOpening::CreateOrEmpty && ::_chsize_s(fd.get(), 0) != 0)
        return errno;
    opened = std::move(fd);
    return 0;
}

int writeAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const unsigned chunk = data.size() > INT_MAX ? INT_MAX : static_cast<unsigned>(data.size());
        const int n = ::_write(fd, data.data(), chunk);
        if (n < 0)
            return errno;
        if (n == 0)
            return EIO;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

int appendWhole(int fd, std::string_view data)
{
    const long long before = ::_filelengthi64(fd);
    const int err = writeAll(fd, data);
    if (err != 0 && before >= 0 && ::_chsize_s(fd, before) != 0) {
        // Nothing more can be done; the write's error is what the user needs to see.
    }
    return err;
}

} // namespace tolvanic
