#pragma once
// The station programs, for the window and the console on every platform: the WSJT-X and
// JS8Call links that get the locator, and the receiver's share that gets every line. After each
// received line the fix goes through the hysteresis (StationPlan), and a grid that has held goes
// to every link that is on; WSJT-X gets the length configured, JS8Call always 6 characters.
//
//   StationLinks links(platform, [](const std::string &text) { /* show the state */ });
//   if (std::string problem = links.configure(config); !problem.empty()) { /* refuse it */ }
//   ... for every received line: links.sentence(line); after its handling: links.afterLine(state);
//
// State texts are UTF-8 ("WSJT-X: JO22og ✓").
#include "link/link_platform.h"
#include "station/station_plan.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tolvanic {
struct GpsState;
}

namespace tolvanic::link {

class Js8callLink;
class ReceiverShare;
class WsjtxLink;

class StationLinks {
public:
    using StateChanged = std::function<void(const std::string &text)>;

    // `stateChanged` runs with a link's new text whenever it changes, with the state a link or
    // the share starts in (once, whether it could listen or not), and with what the share says
    // later (a program dropped for not keeping up).
    StationLinks(LinkPlatform &platform, StateChanged stateChanged);
    ~StationLinks();
    StationLinks(const StationLinks &) = delete;
    StationLinks &operator=(const StationLinks &) = delete;

    // Why a configuration cannot be used (a WSJT-X address that is no IP address or a broadcast
    // address, a grid length other than 4 or 6, JS8Call without a host); empty when it can.
    static std::string problemWith(const StationConfig &config);

    // Starts, stops or moves the links whose part of the configuration changed; the grid that
    // has held stays unless its length changed. Returns problemWith(config), and then changes
    // nothing.
    std::string configure(const StationConfig &config);
    const StationConfig &config() const { return m_plan.config(); }

    // Every received line, trimmed as the decoder gets it, for the share.
    void sentence(std::string_view line);
    // After every received line.
    void afterLine(const GpsState &state);
    // For fixes that arrive on another thread: a filter of this configuration's lengths, fresh,
    // to run there, and the grids it decided, applied here.
    StationGridFilter newGridFilter() const { return m_plan.newGridFilter(); }
    void applyGrids(const StationGrids &grids);

    // One line per link that is on ("WSJT-X: JO22og ✓", "JS8Call: not reachable"), the share's
    // last ("Shared on 127.0.0.1:10110: 1 program connected").
    std::vector<std::string> states() const;

    // A program connected to the share or went: its state line changed, unsaid. The window
    // counts them; the console does not say each one.
    std::function<void()> onShareCountChanged;

    WsjtxLink *wsjtx() const { return m_wsjtx.get(); }
    Js8callLink *js8call() const { return m_js8call.get(); }
    ReceiverShare *share() const { return m_share.get(); }

private:
    void startWsjtx();
    void startJs8call();
    // Starts the share anew when it was off, failed or moves; stops it when it is switched off.
    void configureShare(const StationConfig &before, const StationConfig &config);
    void giveGrids();
    void report(const std::string &text);
    void tell(const std::string &text);

    LinkPlatform &m_platform;
    StateChanged m_stateChanged;
    StationPlan m_plan;
    bool m_starting = false; // a link is being started: its state is told when it has
    std::unique_ptr<WsjtxLink> m_wsjtx;
    std::unique_ptr<Js8callLink> m_js8call;
    std::unique_ptr<ReceiverShare> m_share;
};

} // namespace tolvanic::link
