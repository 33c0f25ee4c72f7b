#include "serial/gpsd_endpoint.h"

#include <cstdlib>

namespace tolvanic {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

} // namespace

std::optional<GpsdEndpoint> parseGpsdEndpoint(std::string_view text)
{
    // An address pasted into the settings file or the environment often brings a blank along.
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return parseHostPort(text, kGpsdDefaultPort);
}

std::optional<GpsdEndpoint> gpsdEndpointFromEnvironment()
{
    const char *value = std::getenv("TOLVANIC_GPSD");
    if (!value)
        return std::nullopt;
    return parseGpsdEndpoint(value);
}

GpsdEndpoint defaultGpsdEndpoint()
{
    return gpsdEndpointFromEnvironment().value_or(GpsdEndpoint{"localhost", kGpsdDefaultPort});
}

} // namespace tolvanic
