/*
 * Keeps the two program links and the receiver share in step with one StationConfig. configure()
 * checks the configuration, lets the StationPlan decide per link whether to stop, start or keep
 * it, and then hands out the grids. Received lines go straight to the share, while fixes pass
 * through the plan and reach the links only as grids. State texts from all three funnel through
 * report() and tell(), with m_starting holding back what is said during a start.
 */
#include "link/station_links.h"

#include "core/gps_state.h"
#include "link/js8call_link.h"
#include "link/receiver_share.h"
#include "link/wsjtx_link.h"
#include "platform/network_address.h"

namespace tolvanic::link {

StationLinks::StationLinks(LinkPlatform &platform, StateChanged stateChanged)
    : m_platform(platform), m_stateChanged(std::move(stateChanged))
{
}

StationLinks::~StationLinks()
{
    // Going: what the links say as they close reaches nobody.
    m_stateChanged = {};
    onShareCountChanged = {};
}

std::string StationLinks::problemWith(const StationConfig &config)
{
    return stationConfigProblem(config, isNumericAddress, isBroadcastAddress);
}

std::string StationLinks::configure(const StationConfig &config)
{
    if (std::string problem = problemWith(config); !problem.empty())
        return problem;
    // A copy, since config() returns a reference into the plan, which the next line updates:
    // configureShare() needs the old values to compare with the new.
    const StationConfig before = m_plan.config();
    const StationPlan::Changes changes = m_plan.configure(config, m_wsjtx != nullptr, m_js8call != nullptr);
    if (changes.wsjtx == StationPlan::Change::Stop)
        m_wsjtx.reset();
    else if (changes.wsjtx == StationPlan::Change::Start)
        startWsjtx();
    if (changes.js8call == StationPlan::Change::Stop)
        m_js8call.reset();
    else if (changes.js8call == StationPlan::Change::Start)
        startJs8call();
    configureShare(before, config);
    // A link started just above has no grid yet, and a changed length alters the grid of one that
    // stayed.
    giveGrids();
    return {};
}

void StationLinks::startWsjtx()
{
    m_wsjtx.reset();
    m_wsjtx = std::make_unique<WsjtxLink>(m_platform, [this](const std::string &text) { report(text); });
    const HostPort &address = m_plan.config().wsjtxAddress;
    // The state it starts in is told once, below, whether listening worked or not.
    m_starting = true;
    m_wsjtx->listen(address.host, address.port);
    m_starting = false;
    tell(m_wsjtx->stateText());
}

void StationLinks::startJs8call()
{
    m_js8call.reset();
    m_js8call = std::make_unique<Js8callLink>(m_platform, [this](const std::string &text) { report(text); });
    // Told before start(), the reverse of startWsjtx(): m_starting stays false here, so whatever
    // the link reports from start() on gets through and follows this text.
    tell(m_js8call->stateText());
    const HostPort &address = m_plan.config().js8callAddress;
    m_js8call->start(address.host, address.port);
}

void StationLinks::configureShare(const StationConfig &before, const StationConfig &config)
{
    // A share that exists but is not listening counts the same as no share.
    switch (StationPlan::shareChange(before, config, m_share && m_share->listening())) {
    case StationPlan::Change::Keep: return;
    case StationPlan::Change::Stop: m_share.reset(); return;
    case StationPlan::Change::Start: m_share.reset(); break;
    }
    m_share = std::make_unique<ReceiverShare>(
        m_platform, [this](const std::string &text) { report(text); },
        [this] {
            // Tested at each call, so the owner may set or replace the callback after the share
            // has started.
            if (onShareCountChanged)
                onShareCountChanged();
        });
    // As a link's: the state it starts in ("Shared on ...: no program connected", or why it
    // cannot listen) is told once, below.
    m_starting = true;
    m_share->start(config.shareAddress);
    m_starting = false;
    tell(m_share->stateLine());
}

void StationLinks::report(const std::string &text)
{
    // Nothing is lost by the drop: whoever set m_starting tells the resulting state right after
    // clearing it.
    if (!m_starting)
        tell(text);
}

void StationLinks::tell(const std::string &text)
{
    if (m_stateChanged)
        m_stateChanged(text);
}

void StationLinks::sentence(std::string_view line)
{
    if (m_share)
        m_share->sentence(line);
}

void StationLinks::afterLine(const GpsState &state)
{
    // With neither link on, feed() is not called, so fixes do not move the plan while only the
    // share runs.
    if ((m_wsjtx || m_js8call) && m_plan.feed(stationFixOf(state)))
        giveGrids();
}

void StationLinks::applyGrids(const StationGrids &grids)
{
    m_plan.takeGrids(grids);
    giveGrids();
}

void StationLinks::giveGrids()
{
    if (m_wsjtx)
        m_wsjtx->setGrid(m_plan.wsjtxGrid());
    if (m_js8call)
        m_js8call->setGrid(m_plan.js8callGrid());
}

std::vector<std::string> StationLinks::states() const
{
    std::vector<std::string> lines;
    if (m_wsjtx)
        lines.push_back(m_wsjtx->stateText());
    if (m_js8call)
        lines.push_back(m_js8call->stateText());
    if (m_share)
        lines.push_back(m_share->stateLine());
    return lines;
}

} // namespace tolvanic::link
