#pragma once
// A station program's or gpsd's address as the window shows it and the settings file keeps it:
// the same "host:port" as everywhere else (hostPortText), as a QString.
#include "core/host_port.h"

#include <QString>

namespace tolvanic {

inline QString addressText(const HostPort &address)
{
    const std::string t = hostPortText(address);
    return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
}

} // namespace tolvanic
