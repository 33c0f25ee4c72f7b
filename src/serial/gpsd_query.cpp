#include "serial/gpsd_query.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QHostAddress>
#include <QTcpSocket>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <system_error>
#include <thread>

#include <netdb.h>
#include <sys/socket.h>

namespace tolvanic {

namespace {

int remaining(const QDeadlineTimer &deadline)
{
    return static_cast<int>(std::max<qint64>(0, deadline.remainingTime()));
}

// The addresses of `host` by the deadline. A name goes to the system's resolver, which can take
// many seconds on an unanswering name server, on a thread of its own: a lookup that is late is
// left to end there by itself, and the question keeps to its limit. (Qt's own waitForConnected
// resolves a name with no limit at all.)
QList<QHostAddress> addressesOf(const QString &host, const QDeadlineTimer &deadline)
{
    QHostAddress address;
    if (address.setAddress(host))
        return {address};
    const std::string name = QUrl::toAce(host).toStdString();
    if (name.empty())
        return {};
    auto found = std::make_shared<std::promise<QList<QHostAddress>>>();
    std::future<QList<QHostAddress>> answer = found->get_future();
    try {
        std::thread([found, name] {
            addrinfo hints {};
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            addrinfo *list = nullptr;
            QList<QHostAddress> addresses;
            if (::getaddrinfo(name.c_str(), nullptr, &hints, &list) == 0) {
                for (const addrinfo *a = list; a; a = a->ai_next)
                    addresses.append(QHostAddress(a->ai_addr));
                ::freeaddrinfo(list);
            }
            found->set_value(std::move(addresses));
        }).detach();
    } catch (const std::system_error &) {
        return {};
    }
    if (answer.wait_for(std::chrono::milliseconds(remaining(deadline))) != std::future_status::ready)
        return {};
    return answer.get();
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
    // In turn, as a connection to the name would: localhost may be ::1 first, where gpsd may not
    // listen.
    for (const QHostAddress &address : addressesOf(host, deadline)) {
        socket.connectToHost(address, port);
        if (socket.waitForConnected(remaining(deadline)))
            break;
        socket.abort();
    }
    if (socket.state() != QAbstractSocket::ConnectedState)
        return std::nullopt;
    socket.write(kGpsdDevicesQuestion);
    while (!deadline.hasExpired()) {
        while (socket.canReadLine()) {
            const QByteArray line = socket.readLine(kGpsdMaxReplyLine);
            if (std::optional<std::vector<std::string>> devices = gpsdDevicesReply(line))
                return devices;
            // The VERSION banner, or a WATCH report of a gpsd that another client set talking.
        }
        if (socket.bytesAvailable() >= kGpsdMaxReplyLine)
            return std::nullopt;
        if (!socket.waitForReadyRead(remaining(deadline)))
            break;
    }
    return std::nullopt;
}

} // namespace tolvanic
