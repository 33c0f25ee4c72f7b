#include "nmea/errors.h"

#include <cstring>

namespace tolvanic {

ConversionError ConversionError::notFloat(std::string_view text)
{
    return ConversionError("'" + std::string(text) + "' is not a valid floating point value");
}

ConversionError ConversionError::notInteger(std::string_view text)
{
    return ConversionError("'" + std::string(text) + "' is not a valid integer value");
}

FileError FileError::fromErrno(int err, std::string_view fileName)
{
    return FileError("Cannot write \"" + std::string(fileName) + "\": " + std::strerror(err));
}

} // namespace tolvanic
