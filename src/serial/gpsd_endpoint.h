#pragma once
// Where a gpsd answers: localhost:2947 unless TOLVANIC_GPSD says otherwise.
#include <QString>
#include <QtGlobal>

#include <optional>

namespace tolvanic {

inline constexpr quint16 kGpsdDefaultPort = 2947;

struct GpsdEndpoint {
    QString host;
    quint16 port = kGpsdDefaultPort;

    // "host:port", with brackets around an IPv6 address, for messages.
    QString text() const;
    bool operator==(const GpsdEndpoint &) const = default;
};

// "host", "host:port", "[v6 address]" or "[v6 address]:port"; a bare v6 address ("::1") is
// taken whole as the host. Nothing for an empty host, a port outside 1..65535 or stray text.
std::optional<GpsdEndpoint> parseGpsdEndpoint(QString text);

// TOLVANIC_GPSD when it is set and readable, else localhost:2947.
GpsdEndpoint defaultGpsdEndpoint();

} // namespace tolvanic
