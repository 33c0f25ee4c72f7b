#pragma once
// JS8Call over its TCP API, one connection per exchange, on a platform's stream socket and
// timers. What it sends, when, and what its state says, is Js8callExchange's
// (js8call_exchange.h holds the exchange and its state texts); this carries out its steps.
#include "link/link_platform.h"
#include "station/js8call_exchange.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tolvanic::link {

class Js8callLink {
public:
    // The exchange's times (js8call_exchange.h says why).
    static constexpr int kAnswerMs = Js8callExchange::kAnswerMs;
    static constexpr int kRetryMs = Js8callExchange::kRetryMs;
    static constexpr int kSettleMs = Js8callExchange::kSettleMs;
    static constexpr int kCloseMs = Js8callExchange::kCloseMs;
    // What is read at one readiness, in chunks handed to the exchange one by one: whatever a
    // server sends, the link holds no more than a chunk and the exchange's partial line
    // (Js8callExchange::kMaxLineLength), and the loop's other work comes between.
    static constexpr std::size_t kReadChunk = 4096;
    static constexpr int kChunksPerTurn = 16;

    // `stateChanged` runs with the new text whenever the state text changes.
    Js8callLink(LinkPlatform &platform, std::function<void(const std::string &)> stateChanged = {});
    ~Js8callLink();
    Js8callLink(const Js8callLink &) = delete;
    Js8callLink &operator=(const Js8callLink &) = delete;

    // Where JS8Call is: a host name (looked up off the loop) or a numeric address. A grid
    // already known goes out now.
    void start(const std::string &host, std::uint16_t port);

    // See Js8callExchange::setGrid.
    void setGrid(const std::string &grid);

    // "JS8Call: no grid yet", "JS8Call: JO22og ✓" ... (UTF-8)
    const std::string &stateText() const { return m_state; }

    // For the tests: how many connections it has opened, and a shorter wait between retries.
    int attempts() const { return m_exchange.attempts(); }
    void setRetryInterval(int ms) { m_exchange.setRetryInterval(ms); }

private:
    void readChunks();
    void writePending();
    void carryOut(const Js8callSteps &steps);
    void carryOut(const Js8callStep &step);
    void scheduleTick();
    void updateState();

    LinkPlatform &m_platform;
    std::function<void(const std::string &)> m_stateChanged;
    Js8callExchange m_exchange;
    std::unique_ptr<StreamSocket> m_socket;
    std::string m_host;
    std::uint16_t m_port = 0;
    std::string m_unsent;         // what the socket has not taken yet
    bool m_halfClosePending = false; // this side's end goes once m_unsent is out
    Timers::Id m_timer = 0;
    std::string m_state;
};

} // namespace tolvanic::link
