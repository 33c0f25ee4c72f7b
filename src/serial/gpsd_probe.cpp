#include "serial/gpsd_probe.h"

#include "serial/gpsd_lookup.h"
#include "serial/gpsd_query.h"

#include <utility>

namespace tolvanic {

GpsdProbe::GpsdProbe(GpsdEndpoint endpoint, GpsdLookup &lookup, int timeoutMs, QObject *parent)
    : QObject(parent), m_endpoint(std::move(endpoint)), m_lookup(lookup)
{
    m_deadline.setSingleShot(true);
    m_deadline.setInterval(timeoutMs);
    connect(&m_deadline, &QTimer::timeout, this, [this] { finish(false); });
    connect(&m_socket, &QTcpSocket::connected, this, [this] { m_socket.write(kGpsdDevicesQuestion); });
    connect(&m_socket, &QTcpSocket::readyRead, this, &GpsdProbe::onReadyRead);
    // A refusal comes only once every address of the name has refused.
    connect(&m_socket, &QTcpSocket::errorOccurred, this, [this] { finish(false); });
    connect(&m_socket, &QTcpSocket::disconnected, this, [this] { finish(false); });
    // A question to the address known before, or put while none was known, is of no use now.
    connect(&m_lookup, &GpsdLookup::addressChanged, this, [this] {
        if (!m_asking)
            return;
        drop();
        ask();
    });
}

GpsdProbe::~GpsdProbe()
{
    // The socket goes after us and may say it disconnects as it goes.
    m_socket.disconnect(this);
}

std::optional<bool> GpsdProbe::answer()
{
    if (!m_asking && !m_announcing)
        ask();
    return m_answer;
}

void GpsdProbe::ask()
{
    m_asking = true;
    const std::uint64_t question = ++m_questions;
    const std::optional<QString> host = m_lookup.hostToAsk(QString::fromStdString(m_endpoint.host));
    if (!host) {
        // Its name is not known (yet): no gpsd for now. Said from the event loop, as any other
        // answer, never from inside the list's building.
        QMetaObject::invokeMethod(this, [this, question] {
            if (question == m_questions && m_asking)
                finish(false);
        }, Qt::QueuedConnection);
        return;
    }
    m_deadline.start();
    m_socket.connectToHost(*host, m_endpoint.port);
}

void GpsdProbe::onReadyRead()
{
    while (m_socket.canReadLine()) {
        // The VERSION banner, or a report of a gpsd that another client set talking, may come first.
        if (gpsdDevicesReply(m_socket.readLine(static_cast<qint64>(kGpsdMaxReplyLine)).toStdString())) {
            finish(true);
            return;
        }
    }
    if (m_socket.bytesAvailable() >= static_cast<qint64>(kGpsdMaxReplyLine))
        finish(false);
}

void GpsdProbe::drop()
{
    m_asking = false;
    ++m_questions;
    m_deadline.stop();
    // abort() emits disconnected() from a connected socket: that is the end we chose.
    const QSignalBlocker quiet(&m_socket);
    m_socket.abort();
}

void GpsdProbe::finish(bool answered)
{
    if (!m_asking)
        return;
    drop();
    const std::optional<bool> before = std::exchange(m_answer, answered);
    if (before == m_answer)
        return;
    struct Announcing {
        bool &flag;
        ~Announcing() { flag = false; }
    } announcing{m_announcing = true};
    emit answerChanged();
}

} // namespace tolvanic
