#pragma once
// Whether a gpsd answers, found out in the background. The port list is built on the window's
// thread whenever ReScan is pressed or a device comes or goes, and a gpsd that accepts but never
// answers, or one far away, must not hold the window up for the length of a question: the list
// takes the answer of the last question at once, and a question that ends with another answer
// says so, so that the list is built again.
#include "link/stream_socket.h"
#include "link/timers.h"
#include "serial/gpsd_endpoint.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tolvanic::link {

class GpsdProbe {
public:
    // A name whose lookup outlasts a question's time is given this much more: the question is
    // answered "no gpsd" meanwhile, and its late answer still counts.
    static constexpr int kLateLimitMs = 30000;

    // Asks gpsd at `endpoint`; a question has `timeoutMs` once connected, and as long from the
    // start for a name looked up at once.
    GpsdProbe(std::unique_ptr<StreamSocket> socket, Timers &timers, GpsdEndpoint endpoint, int timeoutMs);
    ~GpsdProbe();
    GpsdProbe(const GpsdProbe &) = delete;
    GpsdProbe &operator=(const GpsdProbe &) = delete;

    // A question has ended with another answer than the last (the first answer counts).
    std::function<void()> onAnswerChanged;

    // The answer of the last question that has ended: whether gpsd listed its devices. Nothing
    // before the first has ended. Puts another question unless one is under way or this is
    // asked from a handler of onAnswerChanged (the list that the answer itself has built again).
    std::optional<bool> answer();
    // A question is under way and has not been answered yet.
    bool asking() const { return m_state == State::Asking; }

private:
    enum class State {
        Idle,
        Asking, // within the question's time
        Late    // answered "no" for now; the name's lookup or the connection still goes on
    };

    void ask();
    void onConnected();
    void onReadable();
    void onDeadline();
    void finish(bool answered);
    void drop(); // ends the question under way without an answer
    // The answer now; said when it is another than before.
    void settle(bool answered);
    void startDeadline(int ms);

    std::unique_ptr<StreamSocket> m_socket;
    Timers &m_timers;
    GpsdEndpoint m_endpoint;
    int m_timeoutMs;
    Timers::Id m_deadline = 0;
    State m_state = State::Idle;
    std::string m_received; // the start of a line whose end has not come yet
    std::optional<bool> m_answer;
    bool m_announcing = false;
};

} // namespace tolvanic::link
