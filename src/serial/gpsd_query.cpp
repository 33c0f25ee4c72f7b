#include "serial/gpsd_query.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>

#include <algorithm>

namespace tolvanic {

namespace {

// gpsd's replies are single lines of a few hundred bytes; anything much longer is not gpsd.
constexpr qint64 kMaxReplyLine = 64 * 1024;

int remaining(const QDeadlineTimer &deadline)
{
    return static_cast<int>(std::max<qint64>(0, deadline.remainingTime()));
}

} // namespace

std::optional<std::vector<std::string>> gpsdDevicesReply(const QByteArray &line)
{
    const QJsonDocument document = QJsonDocument::fromJson(line);
    const QJsonObject reply = document.object();
    if (reply.value(QLatin1String("class")).toString() != QLatin1String("DEVICES"))
        return std::nullopt;
    std::vector<std::string> paths;
    for (const QJsonValue device : reply.value(QLatin1String("devices")).toArray()) {
        const QString path = device.toObject().value(QLatin1String("path")).toString();
        if (!path.isEmpty())
            paths.push_back(QFile::encodeName(path).toStdString());
    }
    return paths;
}

std::optional<std::vector<std::string>> gpsdDevices(const QString &host, quint16 port, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QTcpSocket socket;
    socket.connectToHost(host, port);
    if (!socket.waitForConnected(remaining(deadline)))
        return std::nullopt;
    socket.write("?DEVICES;\n");
    while (!deadline.hasExpired()) {
        while (socket.canReadLine()) {
            const QByteArray line = socket.readLine(kMaxReplyLine);
            if (std::optional<std::vector<std::string>> devices = gpsdDevicesReply(line))
                return devices;
            // The VERSION banner, or a WATCH report of a gpsd that another client set talking.
        }
        if (socket.bytesAvailable() >= kMaxReplyLine)
            return std::nullopt;
        if (!socket.waitForReadyRead(remaining(deadline)))
            break;
    }
    return std::nullopt;
}

} // namespace tolvanic
