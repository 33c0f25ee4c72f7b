#pragma once
// JS8Call over its TCP API: one JSON object per line sets the station's grid. Connects while
// the option is on, tries again every five seconds while JS8Call is away, and never retries
// faster than that, whatever the socket reports.
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

namespace tolvanic {

// {"type":"STATION.SET_GRID","value":"JO22og","params":{}} and a line feed. The grid is made of
// letters and digits only, so nothing needs escaping.
QByteArray js8callSetGrid(const QString &grid);

class Js8callLink : public QObject {
    Q_OBJECT
public:
    static constexpr int kRetryMs = 5000;

    explicit Js8callLink(QObject *parent = nullptr);
    ~Js8callLink() override;

    // Starts connecting to `host`:`port`, now and again every kRetryMs until it is there.
    void start(const QString &host, quint16 port);

    // Sent at once when connected; otherwise once the connection is there. Empty: nothing.
    void setGrid(const QString &grid);

    // "JS8Call: connecting", "JS8Call: not reachable", "JS8Call: JO22og sent" ...
    QString stateText() const { return m_state; }

    // For the tests: how often it has tried to connect.
    int attempts() const { return m_attempts; }

signals:
    void stateChanged(const QString &text);

private:
    void attempt();
    void connected();
    void lost();
    void sendGrid();
    void setState(const QString &text);

    QTcpSocket m_socket;
    QTimer m_retry;
    QString m_host;
    quint16 m_port = 0;
    QString m_grid;
    QString m_state;
    int m_attempts = 0;
};

} // namespace tolvanic
