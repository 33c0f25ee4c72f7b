#pragma once
// JS8Call over its TCP API. JS8Call serves few API connections (one by default), so the link
// holds none between updates: for each grid to send it connects, sends STATION.SET_GRID with an
// id, reads until the STATION.GRID answer with that id comes back, and closes. The answer
// carries the grid JS8Call now uses, which tells whether it took ours. JS8Call counts a
// connection as taken until it has seen it close, so the link closes its side first and waits
// for JS8Call to close the other: only then can the next exchange be sure of the free slot.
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
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

namespace tolvanic {

// {"type":"STATION.SET_GRID","value":"JO22og","params":{"_ID":1}} and a line feed. JS8Call
// echoes params._ID in its answer. The grid is made of letters and digits only, so nothing needs
// escaping.
QByteArray js8callSetGrid(const QString &grid, qint64 id);

class Js8callLink : public QObject {
    Q_OBJECT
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
    static constexpr qsizetype kMaxLineLength = 4096;

    explicit Js8callLink(QObject *parent = nullptr);
    ~Js8callLink() override;

    // Where JS8Call is. A grid already known goes out now.
    void start(const QString &host, quint16 port);

    // A grid that differs from the one confirmed goes out at once, unless an exchange is under
    // way (then right after it, if that one is confirmed) or a retry is due (then with it).
    // Empty: nothing.
    void setGrid(const QString &grid);

    QString stateText() const { return m_state; }

    // For the tests: how many connections it has opened, and a shorter wait between retries.
    int attempts() const { return m_attempts; }
    void setRetryInterval(int ms) { m_retry.setInterval(ms); }

signals:
    void stateChanged(const QString &text);

private:
    void attempt();
    void connected();
    void sendRequest();
    void readLines();
    void handleLine(const QByteArray &line);
    void lost();
    void timedOut();
    // The outcome of the exchange: its state, and whether JS8Call took the grid. Then closes.
    void finish(const QString &state, bool confirmed);
    // The connection is gone: the next exchange may start.
    void closed();
    void setState(const QString &text);

    enum class Phase { Idle, Asking, Closing };

    QTcpSocket m_socket;
    QTimer m_settle;
    QTimer m_deadline;
    QTimer m_retry;
    QString m_host;
    quint16 m_port = 0;
    QString m_grid;      // the newest grid
    QString m_sent;      // the grid of the exchange under way
    QString m_confirmed; // the last grid JS8Call answered with as sent
    qint64 m_id = 0;     // of the exchange under way
    Phase m_phase = Phase::Idle;
    bool m_wasConfirmed = false; // the outcome of the exchange that is closing
    QByteArray m_partial;
    bool m_discarding = false;
    QString m_state;
    int m_attempts = 0;
};

} // namespace tolvanic
