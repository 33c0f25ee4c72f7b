#pragma once
// The program's own text files (the position log, the capture, the version file) at the level of
// the operating system. A FIFO, device or socket that carries one of their names must neither
// hang the program nor swallow its data, and a full disk must leave whole lines only.
#include <string>
#include <string_view>

namespace tolvanic {

// One open file descriptor, closed when it goes.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor &&other) noexcept;
    FileDescriptor &operator=(FileDescriptor &&other) noexcept;
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;

    int get() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }
    // Returns 0, or the errno of a failed close (where a delayed write error shows up).
    int close();

private:
    int m_fd = -1;
};

enum class OutputOpening {
    CreateOrEmpty,    // a file that each activation starts afresh; never through a symbolic link
    AppendToExisting, // a file that must already be there; a symbolic link the user made is followed
};

// What openForAppending returns for a name that is taken by something other than a regular file
// (with AppendToExisting a symbolic link to one is fine); never an errno.
inline constexpr int kNotRegularFile = -1;
// What openForAppending returns when CreateOrEmpty meets a symbolic link (or, on Windows, another
// reparse point) at the name: whatever it points to would be emptied or made. Never an errno.
inline constexpr int kSymbolicLink = -2;

// Opens `path` for appending into `fd`, without waiting for a reader that may never come. A file
// that CreateOrEmpty opens is emptied only once it is known to be a regular file that carries the
// name itself. Returns 0, kNotRegularFile, kSymbolicLink, or the errno of the failure; `fd` stays
// closed unless it is 0.
int openForAppending(const std::string &path, OutputOpening how, FileDescriptor &fd);

// Returns 0, or the errno of the write that failed.
int writeAll(int fd, std::string_view data);

// Appends `data` whole or not at all: after a failed write the file is cut back to the size it
// had, so the next attempt starts on a line boundary. Returns 0 or the errno of the failure.
int appendWhole(int fd, std::string_view data);

} // namespace tolvanic
