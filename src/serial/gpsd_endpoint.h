#pragma once
// Where gpsd listens: a host and a TCP port, written "host", "host:port" or "[v6]:port".
#include <QString>

#include <optional>

namespace tolvanic {

inline constexpr quint16 kGpsdDefaultPort = 2947;

struct GpsdEndpoint {
    QString host = QStringLiteral("localhost");
    quint16 port = kGpsdDefaultPort;

    // "host:port", with brackets around an IPv6 address, for messages.
    QString text() const;
    bool operator==(const GpsdEndpoint &) const = default;
};

// Nothing for an empty host, a port that is not 1..65535, or stray brackets.
std::optional<GpsdEndpoint> parseGpsdEndpoint(const QString &text);

// TOLVANIC_GPSD when it is set and valid, else localhost:2947.
GpsdEndpoint defaultGpsdEndpoint();

} // namespace tolvanic
