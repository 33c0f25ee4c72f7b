#pragma once
// The words the POSIX links give for a failure: the system's own, except where users have read
// others for the same failure until now (a socket's "The bound address is already in use").
#include <string>

namespace tolvanic::link::posix {

// strerror's words, safe from any thread.
std::string errorText(int error);
// What a socket's bind, listen, connect, read or write failure says to the user.
std::string socketErrorText(int error);
// What a failed lookup of a host name says.
std::string lookupErrorText(int gaiStatus);
// The peer ended the connection.
inline constexpr const char *kRemoteClosed = "The remote host closed the connection";

} // namespace tolvanic::link::posix
