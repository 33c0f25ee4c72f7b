#pragma once
// The failures that may escape the handling of one received line. Each front end catches
// TolvanicError at exactly one place and reports it; nothing inside the core talks to the user.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tolvanic {

class TolvanicError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A text that had to be read as a number and is not one (a damaged sentence).
class ConversionError : public TolvanicError {
public:
    using TolvanicError::TolvanicError;
    static ConversionError notFloat(std::string_view text);
    static ConversionError notInteger(std::string_view text);
};

std::string notFloatMessage(std::string_view text);
std::string notIntegerMessage(std::string_view text);

// The error of one line's handling, returned instead of thrown: a damaged field is common in a
// stream from a receiver at the wrong baud rate and must cost no more than a clean one. The front
// ends report it exactly where they report a thrown TolvanicError.
struct LineFailure {
    std::string message;
};
using LineResult = std::optional<LineFailure>;

// Creating, writing or closing one of the program's text files failed.
class FileError : public TolvanicError {
public:
    using TolvanicError::TolvanicError;
    static FileError fromErrno(int err, std::string_view fileName);
    // The name belongs to a FIFO, a device or a socket: nothing is written into it.
    static FileError notRegularFile(std::string_view fileName);
    // The name of a file that is emptied or made is a symbolic link: neither it nor what it points
    // to is touched.
    static FileError symbolicLink(std::string_view fileName);
};

} // namespace tolvanic

namespace tolvanic {
// The port refused to open, or was lost.
class SerialError : public TolvanicError {
public:
    using TolvanicError::TolvanicError;
};
} // namespace tolvanic
