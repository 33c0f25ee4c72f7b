/*
 * Builds the messages of conversion and file errors, each naming the text or file concerned.
 */
#include "nmea/errors.h"

#include <cstring>

namespace tolvanic {

namespace {
std::string quoted(std::string_view text, std::string_view what)
{
    std::string message;
    // The 2 extra bytes are the quote marks, so the appends below need no further allocation.
    message.reserve(text.size() + what.size() + 2);
    message.push_back('\'');
    message.append(text);
    message.push_back('\'');
    message.append(what);
    return message;
}
} // namespace

ConversionError ConversionError::notFloat(std::string_view text)
{
    return ConversionError(quoted(text, " is not a valid floating point value"));
}

ConversionError ConversionError::notInteger(std::string_view text)
{
    return ConversionError(quoted(text, " is not a valid integer value"));
}

FileError FileError::fromErrno(int err, std::string_view fileName)
{
    // The text of strerror is copied into the message at once, since a later call may overwrite
    // it.
    return FileError("Cannot write \"" + std::string(fileName) + "\": " + std::strerror(err));
}

FileError FileError::notRegularFile(std::string_view fileName)
{
    return FileError("Cannot write \"" + std::string(fileName) + "\": Not a regular file");
}

} // namespace tolvanic
