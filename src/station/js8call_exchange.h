#pragma once
// What the JS8Call link decides, without its socket. JS8Call serves few API connections (one by
// default), so the link holds none between updates: for each grid to send it connects, sends
// STATION.SET_GRID with an id, reads until the STATION.GRID answer with that id comes back, and
// closes. The answer carries the grid JS8Call now uses, which tells whether it took ours.
// JS8Call counts a connection as taken until it has seen it close, so the link closes its side
// first and waits for JS8Call to close the other: only then can the next exchange be sure of the
// free slot.
//
// The link (link/js8call_link.h, on every platform's stream socket) reports what happened to its
// connection and carries out the steps it is given back; it calls tick() at dueMs(). Times are milliseconds of
// a monotonic clock.
//
// The state texts:
//   "JS8Call: no grid yet"        no grid has held yet, so nothing was sent
//   "JS8Call: JO22og ✓"           JS8Call answered with the grid sent
//   "JS8Call: JO22og not accepted: in JS8Call tick "Allow setting station information (Grid,
//    Info, Status, etc) from the APIs" (File, Settings, Reporting)"
//                                 it answered with another grid (its own)
//   "JS8Call: connections full: JS8Call allows no more API connections (its TCP server settings)"
//                                 another client holds the connections it allows
//   "JS8Call: not reachable"      nothing answered: refused, or no answer within kAnswerMs
// A state changes only with an outcome, so a retry that ends as the last one did says nothing.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvanic {

// What the socket is to do, in order.
struct Js8callStep {
    enum class Kind {
        Connect,   // to the host and port the link was started with
        Send,      // `bytes` on the connection
        HalfClose, // everything written goes out, then this side's end of the connection
        Close,     // drop the connection, whatever its state
    };
    Kind kind;
    std::string bytes;
    bool operator==(const Js8callStep &) const = default;
};
using Js8callSteps = std::vector<Js8callStep>;

class Js8callExchange {
public:
    // From connecting to the answer.
    static constexpr int kAnswerMs = 3000;
    // A grid that was not confirmed (not reachable, connections full, not accepted) is sent
    // again after this long; a grid that changes meanwhile goes then too.
    static constexpr int kRetryMs = 30000;
    // JS8Call turns away a connection beyond its limit with an API.ERROR line and closes it. A
    // request that arrives in that closing connection makes the system reset it, and the reset
    // throws the line away on this side; so the request waits this long for such a line first.
    static constexpr int kSettleMs = 200;
    // How long JS8Call may take to close its side after this side has closed.
    static constexpr int kCloseMs = 1000;
    // A longer line is no answer of JS8Call's: it is dropped whole, and memory stays bounded.
    static constexpr std::size_t kMaxLineLength = 4096;

    // `epochMs` numbers the requests: milliseconds since the epoch, as JS8Call's own clients do.
    explicit Js8callExchange(std::function<std::int64_t()> epochMs = {});

    // The link may connect from now on. A grid already known goes out now.
    Js8callSteps start(std::int64_t nowMs);

    // A grid that differs from the one confirmed goes out at once, unless an exchange is under
    // way (then right after it, if that one is confirmed) or a retry is due (then with it).
    // Empty: nothing.
    Js8callSteps setGrid(const std::string &grid, std::int64_t nowMs);

    // The connection asked for is up.
    Js8callSteps connected(std::int64_t nowMs);
    // Bytes that came on the connection.
    Js8callSteps received(std::string_view bytes, std::int64_t nowMs);
    // The connection is gone (refused, reset, or closed by JS8Call), after `remaining`, what
    // came last.
    Js8callSteps lost(std::string_view remaining, std::int64_t nowMs);

    // When tick() is to run next; nullopt: only an event moves the link on.
    std::optional<std::int64_t> dueMs() const;
    Js8callSteps tick(std::int64_t nowMs);

    const std::string &stateText() const { return m_state; }
    // How many connections it has asked for.
    int attempts() const { return m_attempts; }
    // kRetryMs unless changed; for tests, which cannot wait for it.
    void setRetryInterval(int ms) { m_retryMs = ms; }

private:
    enum class Phase { Idle, Asking, Closing };

    void attempt(std::int64_t nowMs, Js8callSteps &steps);
    void readLines(std::string_view bytes, std::int64_t nowMs, Js8callSteps &steps);
    void handleLine(std::string_view line, std::int64_t nowMs, Js8callSteps &steps);
    // The outcome of the exchange: its state, and whether JS8Call took the grid. Then closes.
    void finish(const std::string &state, bool confirmed, std::int64_t nowMs, Js8callSteps &steps);
    // The connection is gone: the next exchange may start.
    void closed(std::int64_t nowMs, Js8callSteps &steps);

    std::function<std::int64_t()> m_epochMs;
    bool m_started = false;
    bool m_connected = false;
    Phase m_phase = Phase::Idle;
    std::string m_grid;      // the newest grid
    std::string m_sent;      // the grid of the exchange under way
    std::string m_confirmed; // the last grid JS8Call answered with as sent
    std::int64_t m_id = 0;   // of the exchange under way
    bool m_wasConfirmed = false; // the outcome of the exchange that is closing
    std::string m_partial;
    bool m_discarding = false;
    std::string m_state = "JS8Call: no grid yet";
    int m_attempts = 0;
    int m_retryMs = kRetryMs;
    // The timers: each one set is a time tick() acts at.
    std::optional<std::int64_t> m_settleAt;   // the request goes out
    std::optional<std::int64_t> m_deadlineAt; // asking: no answer; closing: JS8Call did not close
    std::optional<std::int64_t> m_retryAt;    // the next exchange after one not confirmed
    std::optional<std::int64_t> m_nextAt;     // the grid that came during a confirmed exchange
};

} // namespace tolvanic
