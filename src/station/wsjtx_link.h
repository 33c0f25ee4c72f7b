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
    // (and our answers) without end. Past this, a new sender is not answered until one is gone.
    static constexpr std::size_t kMaxInstances = 32;

    explicit WsjtxLink(QObject *parent = nullptr);

    // Binds to `address`:`port`; a multicast group (224.0.0.0/4, ff00::/8) is joined, with the
    // port shared so that other listeners keep working. False, with the reason in the state
    // text, when that fails.
    bool listen(const QHostAddress &address, quint16 port);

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
    };

    void readDatagrams();
    void heard(const WsjtxMessage &message, const QHostAddress &address, quint16 port);
    // Nothing when the sender is new and the list is full.
    Instance *instanceFor(const WsjtxMessage &message, const QHostAddress &address, quint16 port, bool &isNew);
    void sendLocation(const Instance &instance);
    bool confirmed(const Instance &instance) const;
    void forgetSilent();
    void updateState();
    bool joinGroup(const QHostAddress &group);

    QUdpSocket m_socket;
    QTimer m_silenceCheck;
    std::vector<Instance> m_instances;
    QString m_grid;
    QString m_failure; // non-empty: not listening, and why
    QString m_state;
};

} // namespace tolvanic
