#include "serial/gpsd_lookup.h"

#include <QHostInfo>

#include <utility>

namespace tolvanic {

GpsdLookup::Lookup GpsdLookup::systemLookup()
{
    return [](const QString &host, QObject *context, Done done) {
        QHostInfo::lookupHost(host, context, [done = std::move(done)](const QHostInfo &info) { done(info.addresses()); });
    };
}

GpsdLookup::GpsdLookup(Lookup lookup, QObject *parent) : QObject(parent), m_lookup(std::move(lookup)) {}

std::optional<QString> GpsdLookup::hostToAsk(const QString &host)
{
    // The resolver answers these from the machine itself, at once.
    if (!QHostAddress(host).isNull() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return host;
    if (host != m_host) {
        m_host = host;
        m_address.reset();
        delete m_pending; // the lookup of the name before: its answer is of no use now
        m_pending = nullptr;
    }
    if (!m_pending)
        start(host);
    if (!m_address)
        return std::nullopt;
    return m_address->toString();
}

void GpsdLookup::start(const QString &host)
{
    m_pending = new QObject(this);
    // Counted, not compared by address: a new context may well take the place of a dropped one.
    const std::uint64_t lookup = ++m_lookups;
    m_lookup(host, m_pending, [this, lookup](const QList<QHostAddress> &addresses) {
        if (lookup != m_lookups || !m_pending)
            return;
        std::exchange(m_pending, nullptr)->deleteLater();
        const std::optional<QHostAddress> found = addresses.isEmpty() ? std::nullopt : std::optional(addresses.front());
        if (found == m_address)
            return;
        m_address = found;
        emit addressChanged();
    });
}

} // namespace tolvanic
