#pragma once
// WSJT-X (and programs that speak its UDP protocol) over UDP: listens where WSJT-X sends its
// messages, answers each instance that speaks with the grid as a Location message, and reads
// its Status to see whether the grid was taken.
#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUdpSocket>

#include <cstdint>
#include <string>
#include <vector>

namespace tolvanic {

struct WsjtxMessage;

class WsjtxLink : public QObject {
    Q_OBJECT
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

    explicit WsjtxLink(QObject *parent = nullptr);

    // Binds to `address`:`port`. A multicast group (224.0.0.0/4, ff00::/8) is bound itself, so
    // that only what is sent to the group is heard, and joined, with the port shared so that
    // other listeners keep working. False, with the reason in the state text, when that fails.
    bool listen(const QHostAddress &address, quint16 port);

    // kAnswerIntervalMs unless changed; for tests, which cannot wait for it.
    void setAnswerInterval(int ms) { m_answerIntervalMs = ms; }

    // The grid to give every instance; sent at once to those already heard when it changes.
    // Empty: nothing is sent.
    void setGrid(const QString &grid);

    // "WSJT-X: waiting", "WSJT-X: JO22og ✓" ...
    QString stateText() const { return m_state; }
    int instanceCount() const { return static_cast<int>(m_instances.size()); }
    quint16 localPort() const { return m_socket.localPort(); }

signals:
    void stateChanged(const QString &text);

private:
    struct Instance {
        std::string id;
        QHostAddress address;
        quint16 port = 0;
        std::uint32_t schema = 2;
        bool statusHeard = false;
        QString deGrid;
        QElapsedTimer lastHeard;
        QElapsedTimer lastSent; // invalid until something was sent
    };

    void readDatagrams();
    void heard(const WsjtxMessage &message, const QHostAddress &address, quint16 port);
    // Nothing when the sender is new and the list is full of instances that sent a Status.
    Instance *instanceFor(const WsjtxMessage &message, const QHostAddress &address, quint16 port, bool &isNew);
    // Sends unless the instance, or all of them together, had their share of answers.
    void answer(Instance &instance);
    void sendLocation(Instance &instance);
    bool confirmed(const Instance &instance) const;
    void forgetSilent();
    void updateState();
    bool joinGroup(const QHostAddress &group);

    QUdpSocket m_socket;
    QTimer m_silenceCheck;
    std::vector<Instance> m_instances;
    int m_answerIntervalMs = kAnswerIntervalMs;
    QElapsedTimer m_answerWindow; // when the current interval of kMaxAnswersPerInterval began
    int m_answersInWindow = 0;
    QHostAddress m_group; // in multicast mode: what is sent elsewhere is not heard
    QString m_grid;
    QString m_failure; // non-empty: not listening, and why
    QString m_state;
};

} // namespace tolvanic
