/*
 * Turns errno values and getaddrinfo statuses into text for the user, with fixed wording for
 * common socket failures and the system's for the rest.
 */
#include "link/posix/error_text.h"

#include <netdb.h>

#include <cerrno>
#include <cstring>

namespace tolvanic::link::posix {

std::string errorText(int error)
{
    // Local to the call, so threads never share it; the returned std::string copies the text
    // first.
    char buffer[256];
    // The GNU strerror_r, which returns its text, perhaps not in the buffer.
    return ::strerror_r(error, buffer, sizeof buffer);
}

std::string socketErrorText(int error)
{
    switch (error) {
    case EADDRINUSE:
        return "The bound address is already in use";
    case EADDRNOTAVAIL:
        return "The address is not available";
    case EACCES:
        return "The address is protected";
    case EHOSTUNREACH:
        return "Host unreachable";
    case ENETUNREACH:
        return "Network unreachable";
    case ECONNRESET:
    case EPIPE:
        return kRemoteClosed;
    default:
        return errorText(error);
    }
}

std::string lookupErrorText(int gaiStatus)
{
    switch (gaiStatus) {
    case EAI_NONAME:
    case EAI_FAIL:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
        return "Host not found";
    // The real cause is in errno here, so call this on the lookup's thread before anything else
    // changes errno.
    case EAI_SYSTEM:
        return errorText(errno);
    default:
        return ::gai_strerror(gaiStatus);
    }
}

} // namespace tolvanic::link::posix
