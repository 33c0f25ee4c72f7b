#pragma once
// The station programs on Windows: the WSJT-X and JS8Call links that get the locator, and the
// receiver's share that gets every line, over Winsock, driven by the thread's event loop. The
// window owns one, and so does the console. It decides as the Linux build's StationLinks does
// (StationPlan, the same hysteresis and texts).
//
//   win32::StationLinks links(loop, [](const std::string &text) { /* show the state */ });
//   if (std::string problem = links.configure(config); !problem.empty()) { /* refuse it */ }
//   ... for every received line: links.sentence(line); after its handling: links.afterLine(state);
//
// State texts are UTF-8 ("WSJT-X: JO22og ✓").
#include "station/station_plan.h"
#include "link/win32/event_loop.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tolvanic {
struct GpsState;
}

namespace tolvanic::win32 {

class Js8callSocket;
class ReceiverShare;
class WsjtxSocket;

class StationLinks {
public:
    using StateChanged = std::function<void(const std::string &text)>;

    // `stateChanged` runs with a link's new text whenever it changes, and when a link starts.
    StationLinks(EventLoop &loop, StateChanged stateChanged);
    ~StationLinks();
    StationLinks(const StationLinks &) = delete;
    StationLinks &operator=(const StationLinks &) = delete;

    // Why a configuration cannot be used; empty when it can.
    static std::string problemWith(const StationConfig &config);

    // Starts, stops or moves the links whose part of the configuration changed. Returns
    // problemWith(config), and then changes nothing.
    std::string configure(const StationConfig &config);
    const StationConfig &config() const { return m_plan.config(); }

    // Every received line, trimmed as the decoder gets it, for the share.
    void sentence(std::string_view line);
    // After every received line.
    void afterLine(const GpsState &state);
    // For a replay on another thread: a fresh filter to run there, and the grids it decided.
    StationGridFilter newGridFilter() const { return m_plan.newGridFilter(); }
    void applyGrids(const StationGrids &grids);

    // One line per link that is on, the share's last.
    std::vector<std::string> states() const;

    // A program connected to the share or went: the window's state line counts them; the
    // console does not say each one.
    std::function<void()> onShareCountChanged;

    WsjtxSocket *wsjtx() const { return m_wsjtx.get(); }
    Js8callSocket *js8call() const { return m_js8call.get(); }
    ReceiverShare *share() const { return m_share.get(); }

private:
    void startWsjtx();
    void startJs8call();
    // Starts the share anew when it was off, failed or moves; stops it when it is switched off.
    void configureShare(const StationConfig &before, const StationConfig &config);
    void giveGrids();
    void report(const std::string &text);

    EventLoop &m_loop;
    StateChanged m_stateChanged;
    StationPlan m_plan;
    bool m_starting = false; // a link is being started: its state is told when it has
    std::unique_ptr<WsjtxSocket> m_wsjtx;
    std::unique_ptr<Js8callSocket> m_js8call;
    std::unique_ptr<ReceiverShare> m_share;
};

} // namespace tolvanic::win32
