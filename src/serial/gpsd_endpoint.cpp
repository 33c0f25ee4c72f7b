#include "serial/gpsd_endpoint.h"

#include <QtGlobal>

namespace tolvanic {

QString GpsdEndpoint::text() const
{
    const QString shownHost = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return shownHost + QLatin1Char(':') + QString::number(port);
}

std::optional<GpsdEndpoint> parseGpsdEndpoint(const QString &text)
{
    const QString t = text.trimmed();
    QString host = t;
    QString portText;
    if (t.startsWith(QLatin1Char('['))) {
        const qsizetype close = t.indexOf(QLatin1Char(']'));
        if (close < 0)
            return std::nullopt;
        host = t.mid(1, close - 1);
        const QString rest = t.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':')))
                return std::nullopt;
            portText = rest.mid(1);
            if (portText.isEmpty())
                return std::nullopt;
        }
    } else if (t.count(QLatin1Char(':')) == 1) {
        const qsizetype colon = t.indexOf(QLatin1Char(':'));
        host = t.left(colon);
        portText = t.mid(colon + 1);
        if (portText.isEmpty())
            return std::nullopt;
    }
    // A bare IPv6 address ("::1") has several colons and no port.
    if (host.isEmpty() || host.contains(QLatin1Char('[')) || host.contains(QLatin1Char(']')))
        return std::nullopt;
    GpsdEndpoint e;
    e.host = host;
    if (!portText.isEmpty()) {
        bool ok = false;
        const uint port = portText.toUInt(&ok);
        if (!ok || port == 0 || port > 65535)
            return std::nullopt;
        e.port = static_cast<quint16>(port);
    }
    return e;
}

GpsdEndpoint defaultGpsdEndpoint()
{
    const QString fromEnvironment = qEnvironmentVariable("TOLVANIC_GPSD");
    if (const std::optional<GpsdEndpoint> e = parseGpsdEndpoint(fromEnvironment))
        return *e;
    return {};
}

} // namespace tolvanic
