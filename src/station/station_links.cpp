#include "station/station_links.h"

#include "station/js8call_link.h"
#include "station/wsjtx_link.h"

#include <QHostAddress>
#include <QNetworkInterface>

#include <utility>

namespace tolvanic {

namespace {

QString qText(const std::string &s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// 255.255.255.255 or the broadcast address of one of this host's networks: answers to a
// heartbeat would go to every host there.
bool isBroadcastAddress(const QHostAddress &address)
{
    if (address.isBroadcast())
        return true;
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces())
        for (const QNetworkAddressEntry &entry : interface.addressEntries())
            if (!entry.broadcast().isNull() && entry.broadcast().isEqual(address))
                return true;
    return false;
}

} // namespace

StationLinks::StationLinks(QObject *parent) : QObject(parent) {}

StationLinks::~StationLinks() = default;

QString StationLinks::problemWith(const StationConfig &c)
{
    if (c.gridLength != 4 && c.gridLength != 6)
        return QStringLiteral("the grid for WSJT-X has 4 or 6 characters");
    if (c.wsjtx && QHostAddress(qText(c.wsjtxAddress.host)).isNull())
        return QStringLiteral("the WSJT-X address must be an IP address (127.0.0.1, 224.0.0.1 ...), not '%1'")
            .arg(qText(c.wsjtxAddress.host));
    if (c.wsjtx && isBroadcastAddress(QHostAddress(qText(c.wsjtxAddress.host))))
        return QStringLiteral("the WSJT-X address must not be a broadcast address: '%1' would reach every host of the network")
            .arg(qText(c.wsjtxAddress.host));
    if (c.js8call && c.js8callAddress.host.empty())
        return QStringLiteral("JS8Call needs a host");
    return {};
}

QString StationLinks::configure(const StationConfig &c)
{
    if (QString problem = problemWith(c); !problem.isEmpty())
        return problem;
    const StationConfig old = std::exchange(m_config, c);
    if (c.gridLength != m_filter.wsjtxLength()) {
        // The grid that has held stays for JS8Call; WSJT-X's starts again at its new length.
        m_filter = StationGridFilter(c.gridLength);
        m_grids.wsjtx.clear();
    }
    if (!c.wsjtx)
        m_wsjtx.reset();
    else if (!m_wsjtx || old.wsjtxAddress != c.wsjtxAddress)
        startWsjtx();
    if (!c.js8call)
        m_js8call.reset();
    else if (!m_js8call || old.js8callAddress != c.js8callAddress)
        startJs8call();
    if (m_wsjtx)
        m_wsjtx->setGrid(wsjtxGrid());
    if (m_js8call)
        m_js8call->setGrid(js8callGrid());
    return {};
}

void StationLinks::startWsjtx()
{
    m_wsjtx = std::make_unique<WsjtxLink>();
    connect(m_wsjtx.get(), &WsjtxLink::stateChanged, this, &StationLinks::stateChanged);
    m_wsjtx->listen(QHostAddress(qText(m_config.wsjtxAddress.host)), m_config.wsjtxAddress.port);
    emit stateChanged(m_wsjtx->stateText());
}

void StationLinks::startJs8call()
{
    m_js8call = std::make_unique<Js8callLink>();
    connect(m_js8call.get(), &Js8callLink::stateChanged, this, &StationLinks::stateChanged);
    emit stateChanged(m_js8call->stateText());
    m_js8call->start(qText(m_config.js8callAddress.host), m_config.js8callAddress.port);
}

void StationLinks::afterLine(const GpsState &state)
{
    if (m_wsjtx || m_js8call)
        feed(stationFixOf(state));
}

void StationLinks::feed(const StationFix &fix)
{
    if (m_filter.feed(fix))
        applyGrids(m_filter.grids());
}

void StationLinks::applyGrids(const StationGrids &grids)
{
    if (!grids.wsjtx.empty())
        m_grids.wsjtx = grids.wsjtx;
    if (!grids.js8call.empty())
        m_grids.js8call = grids.js8call;
    if (m_wsjtx)
        m_wsjtx->setGrid(wsjtxGrid());
    if (m_js8call)
        m_js8call->setGrid(js8callGrid());
}

QStringList StationLinks::states() const
{
    QStringList lines;
    if (m_wsjtx)
        lines << m_wsjtx->stateText();
    if (m_js8call)
        lines << m_js8call->stateText();
    return lines;
}

QString StationLinks::wsjtxGrid() const { return qText(m_grids.wsjtx); }

QString StationLinks::js8callGrid() const { return qText(m_grids.js8call); }

} // namespace tolvanic
