#pragma once
// What the WSJT-X link decides, without its socket: which instances it has heard, which of them
// get the grid and when, and what the link's state text says. The link (link/wsjtx_link.h, on
// every platform's datagram socket) hands over each decoded datagram with its sender and the
// time, and sends what comes back. Times are milliseconds of a monotonic clock.
#include "station/wsjtx_message.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tolvanic {

// Where a datagram came from, where an answer goes. `address` is the sender's numeric address as
// text, written so that one host always writes the same (an IPv4 address mapped into IPv6 as the
// IPv4 address); the socket turns it back into its own address type.
struct WsjtxEndpoint {
    std::string address;
    std::uint16_t port = 0;
    bool operator==(const WsjtxEndpoint &) const = default;
};

struct WsjtxDatagram {
    WsjtxEndpoint to;
    std::string bytes;
};

class WsjtxInstances {
public:
    // An instance that has said nothing for this long has gone (WSJT-X beats every 15 s).
    static constexpr int kSilenceMs = 60000;
    // More instances than a station runs: a flood of made-up senders must not grow the list
    // (and our answers) without end. Past this, a new sender takes the place of the one silent
    // longest among those that never sent a Status; when all have, it is not answered until one
    // is gone. Made-up ids cannot keep a real WSJT-X out, nor push it out once it has spoken.
    static constexpr std::size_t kMaxInstances = 32;
    // What is heard is answered at most this often per instance: a burst of heartbeats, or ones
    // sent under another host's address, must not turn the listener into a reflector. WSJT-X
    // beats every 15 s, so a grid it missed still comes at its next heartbeat.
    static constexpr int kAnswerIntervalMs = 5000;
    // And at most this many answers in all per interval: made-up ids are each a new instance.
    static constexpr int kMaxAnswersPerInterval = 2 * static_cast<int>(kMaxInstances);

    // kAnswerIntervalMs unless changed; for tests, which cannot wait for it.
    void setAnswerInterval(int ms) { m_answerIntervalMs = ms; }

    // A message heard from `from`: the Location to answer it with, if any.
    std::vector<WsjtxDatagram> heard(const WsjtxMessage &message, const WsjtxEndpoint &from, std::int64_t nowMs);

    // The grid to give every instance; when it changes, a Location for each instance already
    // heard. Empty: nothing is sent.
    std::vector<WsjtxDatagram> setGrid(const std::string &grid, std::int64_t nowMs);

    // Forgets the instances silent for longer than kSilenceMs; run every kSilenceMs / 4.
    void forgetSilent(std::int64_t nowMs);

    // Starts again with no instances: the socket was bound anew. A non-empty `failure` says why
    // it is not listening ("cannot listen on 127.0.0.1:2237: ..."), and is the state until then.
    void restart(std::string failure = {});

    // "WSJT-X: waiting", "WSJT-X: JO22og ✓", "WSJT-X: JO22og ✓ 1 of 2", "WSJT-X: JO22og sent" ...
    std::string stateText() const;
    std::size_t count() const { return m_instances.size(); }
    const std::string &grid() const { return m_grid; }

private:
    struct Instance {
        std::string id;
        WsjtxEndpoint from;
        std::uint32_t schema = 2;
        bool statusHeard = false;
        std::string deGrid;
        std::int64_t lastHeard = 0;
        std::optional<std::int64_t> lastSent;
    };

    // Nothing when the sender is new and the list is full of instances that sent a Status.
    Instance *instanceFor(const WsjtxMessage &message, const WsjtxEndpoint &from, bool &isNew);
    // Sends unless the instance, or all of them together, had their share of answers.
    void answer(Instance &instance, std::int64_t nowMs, std::vector<WsjtxDatagram> &out);
    void sendLocation(Instance &instance, std::int64_t nowMs, std::vector<WsjtxDatagram> &out);
    bool confirmed(const Instance &instance) const;

    std::vector<Instance> m_instances;
    int m_answerIntervalMs = kAnswerIntervalMs;
    std::optional<std::int64_t> m_answerWindow; // when the current interval of answers began
    int m_answersInWindow = 0;
    std::string m_grid;
    std::string m_failure;
};

} // namespace tolvanic
