/*
 * Runs the links to the station programs and the receiver share, carrying out what m_plan decides.
 * A new configuration is checked, handed to the plan for the starts and stops it asks for, and
 * then the held grids are passed on. Fixes go through the plan's filter, or arrive as grids
 * already decided, and end in the same hand-over to the links. The share takes the received lines
 * themselves and no grid. A null pointer means that link or the share is off.
 */
#include "station/station_links.h"

#include "station/js8call_link.h"
#include "station/receiver_share.h"
#include "station/wsjtx_link.h"

#include <QHostAddress>
#include <QNetworkInterface>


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

// Defined here, where the link classes are complete: the header only declares them, and unique_ptr
// needs the whole type to delete one.
StationLinks::~StationLinks() = default;

QString StationLinks::problemWith(const StationConfig &c)
{
    const auto isIpAddress = [](const std::string &host) { return !QHostAddress(qText(host)).isNull(); };
    const auto isBroadcast = [](const std::string &host) { return isBroadcastAddress(QHostAddress(qText(host))); };
    return qText(stationConfigProblem(c, isIpAddress, isBroadcast));
}

QString StationLinks::configure(const StationConfig &c)
{
    if (QString problem = problemWith(c); !problem.isEmpty())
        return problem;
    // A copy, since the plan overwrites its configuration in the next step and the share's
    // decision needs the old one.
    const StationConfig before = m_plan.config();
    const StationPlan::Changes changes = m_plan.configure(c, m_wsjtx != nullptr, m_js8call != nullptr);
    if (changes.wsjtx == StationPlan::Change::Stop)
        m_wsjtx.reset();
    else if (changes.wsjtx == StationPlan::Change::Start)
        startWsjtx();
    if (changes.js8call == StationPlan::Change::Stop)
        m_js8call.reset();
    else if (changes.js8call == StationPlan::Change::Start)
        startJs8call();
    configureShare(before, c);
    // A link just started has not been given a grid, so the held ones are handed over now and not
    // at the next change.
    giveGrids();
    return {};
}

void StationLinks::configureShare(const StationConfig &before, const StationConfig &c)
{
    switch (StationPlan::shareChange(before, c, m_share && m_share->listening())) {
    case StationPlan::Change::Keep: return;
    case StationPlan::Change::Stop: m_share.reset(); return;
    // The old share goes first, so its listener is closed before the new one tries to listen,
    // perhaps on the same port.
    case StationPlan::Change::Start: m_share.reset(); break;
    }
    m_share = std::make_unique<ReceiverShare>([this](const std::string &text) { emit stateChanged(qText(text)); });
    connect(m_share.get(), &ReceiverShare::countChanged, this, &StationLinks::shareCountChanged);
    // The result is not needed here: a share that cannot listen stays, so states() shows its
    // reason, and the next configure() starts it again if sharing is still on.
    m_share->start(c.shareAddress);
}

void StationLinks::sentence(std::string_view line)
{
    if (m_share)
        m_share->sentence(line);
}

void StationLinks::startWsjtx()
{
    m_wsjtx = std::make_unique<WsjtxLink>();
    connect(m_wsjtx.get(), &WsjtxLink::stateChanged, this, &StationLinks::stateChanged);
    const HostPort &address = m_plan.config().wsjtxAddress;
    m_wsjtx->listen(QHostAddress(qText(address.host)), address.port);
    emit stateChanged(m_wsjtx->stateText());
}

void StationLinks::startJs8call()
{
    m_js8call = std::make_unique<Js8callLink>();
    connect(m_js8call.get(), &Js8callLink::stateChanged, this, &StationLinks::stateChanged);
    emit stateChanged(m_js8call->stateText());
    const HostPort &address = m_plan.config().js8callAddress;
    m_js8call->start(qText(address.host), address.port);
}

void StationLinks::afterLine(const GpsState &state)
{
    if (m_wsjtx || m_js8call)
        feed(stationFixOf(state));
}

void StationLinks::feed(const StationFix &fix)
{
    if (m_plan.feed(fix))
        giveGrids();
}

void StationLinks::applyGrids(const StationGrids &grids)
{
    m_plan.takeGrids(grids);
    giveGrids();
}

void StationLinks::giveGrids()
{
    // An empty grid is handed over too, as after a change of length, when the old one no longer
    // holds.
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
    if (m_share)
        lines << qText(m_share->stateLine());
    return lines;
}

QString StationLinks::wsjtxGrid() const { return qText(m_plan.wsjtxGrid()); }

QString StationLinks::js8callGrid() const { return qText(m_plan.js8callGrid()); }

} // namespace tolvanic
