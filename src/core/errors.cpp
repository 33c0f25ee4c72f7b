/*
 * Builds the message texts for failed number conversions and failed file writes, and wraps them in
 * the matching exception types. The factories return the exception and leave throwing to the
 * caller.
 */
#include "core/errors.h"

#include <cstring>

namespace tolvanic {

namespace {
std::string quoted(std::string_view text, std::string_view what)
{
    std::string message;
    // The 2 is for the quotes, so the appends need no further allocation.
    message.reserve(text.size() + what.size() + 2);
    message.push_back('\'');
    message.append(text);
    message.push_back('\'');
    message.append(what);
    return message;
}
} // namespace

// The text "12x" gives '12x' is not a valid floating point value.
std::string notFloatMessage(std::string_view text) { return quoted(text, " is not a valid floating point value"); }

std::string notIntegerMessage(std::string_view text) { return quoted(text, " is not a valid integer value"); }

ConversionError ConversionError::notFloat(std::string_view text) { return ConversionError(notFloatMessage(text)); }

ConversionError ConversionError::notInteger(std::string_view text) { return ConversionError(notIntegerMessage(text)); }

// The caller passes the error number, so a later call that changes errno cannot alter the message.
FileError FileError::fromErrno(int err, std::string_view fileName)
{
    return FileError("Cannot write \"" + std::string(fileName) + "\": " + std::strerror(err));
}

FileError FileError::notRegularFile(std::string_view fileName)
{
    return FileError("Cannot write \"" + std::string(fileName) + "\": Not a regular file");
}

FileError FileError::symbolicLink(std::string_view fileName)
{
    return FileError("Cannot write \"" + std::string(fileName) + "\": Is a symbolic link; what it points to is left as it is");
}

} // namespace tolvanic
