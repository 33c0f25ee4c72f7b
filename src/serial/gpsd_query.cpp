#include "serial/gpsd_query.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>

namespace tolvanic {

std::optional<std::vector<std::string>> gpsdDevices(const QString &host, quint16 port, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QTcpSocket socket;
    socket.connectToHost(host, port);
    if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime())))
        return std::nullopt;
    socket.write("?DEVICES;\n");
    while (!deadline.hasExpired()) {
        while (socket.canReadLine()) {
            const QJsonObject reply = QJsonDocument::fromJson(socket.readLine()).object();
            if (reply.value(QStringLiteral("class")).toString() != QStringLiteral("DEVICES"))
                continue;
            std::vector<std::string> paths;
            for (const QJsonValue &device : reply.value(QStringLiteral("devices")).toArray())
                paths.push_back(device.toObject().value(QStringLiteral("path")).toString().toStdString());
            return paths;
        }
        if (!socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            break;
    }
    return std::nullopt;
}

} // namespace tolvanic
