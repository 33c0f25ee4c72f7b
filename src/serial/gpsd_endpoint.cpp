#include "serial/gpsd_endpoint.h"

#include <QByteArray>

namespace tolvanic {

namespace {

std::optional<quint16> portNumber(const QString &digits)
{
    for (const QChar c : digits)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    bool ok = false;
    const uint n = digits.toUInt(&ok);
    if (!ok || n == 0 || n > 65535)
        return std::nullopt;
    return static_cast<quint16>(n);
}

} // namespace

std::optional<GpsdEndpoint> parseGpsdEndpoint(QString text)
{
    text = text.trimmed();
    QString host;
    QString port;
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        if (close < 0)
            return std::nullopt;
        host = text.mid(1, close - 1);
        const QString rest = text.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(u':'))
                return std::nullopt;
            port = rest.mid(1);
            if (port.isEmpty())
                return std::nullopt;
        }
    } else if (text.count(u':') == 1) {
        const qsizetype colon = text.indexOf(u':');
        host = text.left(colon);
        port = text.mid(colon + 1);
        if (port.isEmpty())
            return std::nullopt;
    } else {
        host = text;
    }
    if (host.isEmpty() || host.contains(u' '))
        return std::nullopt;
    GpsdEndpoint endpoint{host, kGpsdDefaultPort};
    if (!port.isEmpty()) {
        const std::optional<quint16> n = portNumber(port);
        if (!n)
            return std::nullopt;
        endpoint.port = *n;
    }
    return endpoint;
}

QString GpsdEndpoint::text() const
{
    const QString shownHost = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return shownHost + QLatin1Char(':') + QString::number(port);
}

GpsdEndpoint defaultGpsdEndpoint()
{
    const QByteArray value = qgetenv("TOLVANIC_GPSD");
    if (!value.isEmpty()) {
        if (std::optional<GpsdEndpoint> endpoint = parseGpsdEndpoint(QString::fromLocal8Bit(value)))
            return *endpoint;
    }
    return GpsdEndpoint{QStringLiteral("localhost"), kGpsdDefaultPort};
}

} // namespace tolvanic
