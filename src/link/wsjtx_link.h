#pragma once
// WSJT-X (and programs that speak its UDP protocol): listens where WSJT-X sends its messages,
// answers each instance that speaks with the grid as a Location message, and reads its Status to
// see whether the grid was taken. What it answers, when, and what its state says, is
// WsjtxInstances's; this carries it out on a platform's datagram socket and timers.
#include "link/link_platform.h"
#include "station/wsjtx_instances.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tolvanic::link {

class WsjtxLink {
public:
    // The instance table's limits (wsjtx_instances.h says why).
    static constexpr int kSilenceMs = WsjtxInstances::kSilenceMs;
    static constexpr std::size_t kMaxInstances = WsjtxInstances::kMaxInstances;
    static constexpr int kAnswerIntervalMs = WsjtxInstances::kAnswerIntervalMs;
    static constexpr int kMaxAnswersPerInterval = WsjtxInstances::kMaxAnswersPerInterval;
    // Datagrams read at one readiness: a flood is read a share at a time, with the loop's other
    // work between.
    static constexpr int kDatagramsPerTurn = 64;

    // `stateChanged` runs with the new text whenever the state text changes.
    WsjtxLink(LinkPlatform &platform, std::function<void(const std::string &)> stateChanged = {});
    ~WsjtxLink();
    WsjtxLink(const WsjtxLink &) = delete;
    WsjtxLink &operator=(const WsjtxLink &) = delete;

    // Binds to the numeric `address` and `port` (0: the system picks). A multicast group is
    // joined with the port shared, and only what is sent to it is heard. False, with the reason
    // in the state text ("cannot listen on 127.0.0.1:2237: ..."), when that fails.
    bool listen(const std::string &address, std::uint16_t port);

    // kAnswerIntervalMs unless changed; for tests, which cannot wait for it.
    void setAnswerInterval(int ms) { m_instances.setAnswerInterval(ms); }

    // The grid to give every instance; sent at once to those already heard when it changes.
    // Empty: nothing is sent.
    void setGrid(const std::string &grid);

    // "WSJT-X: waiting", "WSJT-X: JO22og ✓" ... (UTF-8)
    const std::string &stateText() const { return m_state; }
    int instanceCount() const { return static_cast<int>(m_instances.count()); }
    std::uint16_t localPort() const;

private:
    void close();
    void readDatagrams();
    void send(const std::vector<WsjtxDatagram> &datagrams);
    void forgetSilent();
    void updateState();

    LinkPlatform &m_platform;
    std::function<void(const std::string &)> m_stateChanged;
    std::unique_ptr<DatagramSocket> m_socket;
    Timers::Id m_silenceTimer = 0;
    WsjtxInstances m_instances;
    std::string m_state = "WSJT-X: waiting";
};

} // namespace tolvanic::link
