#pragma once
// A stand-in for JS8Call's TCP API on the loopback interface that answers as JS8Call 2.2.0 does.
#include <QByteArrayList>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

inline QByteArray js8callJson(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n'; }

// JS8Call's API server: every STATION.SET_GRID is answered with STATION.GRID, the grid it uses
// afterwards and the request's params; the grid changes only while setting it from the APIs is
// allowed (its AutoGrid). A connection beyond the limit gets an API.ERROR line and is closed.
class Js8callPeer {
public:
    // What it does besides answering, to show what the link must cope with.
    enum class Extra { None, Silent, EventFirst, OtherIdFirst, LongLineFirst, Capitals };

    bool listen(quint16 port = 0)
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *client = m_server.nextPendingConnection())
                accept(client);
        });
        return m_server.listen(QHostAddress::LocalHost, port);
    }
    quint16 port() const { return m_server.serverPort(); }
    void close() { m_server.close(); }

    bool autoGrid = true;
    QString grid = QStringLiteral("IO91");
    int maxConnections = 1;
    Extra extra = Extra::None;

    // The requests received, one line each, without the line feed.
    QByteArrayList requests() const { return m_requests; }
    int connections() const { return m_connections; }
    int open() const { return m_open; }

private:
    void accept(QTcpSocket *client)
    {
        ++m_connections;
        if (m_open >= maxConnections) {
            client->write(R"({"params":{"_ID":"298126548013"},"type":"API.ERROR","value":"Connections Full"})"
                          "\n");
            client->disconnectFromHost();
            QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
            return;
        }
        ++m_open;
        auto partial = std::make_shared<QByteArray>();
        QObject::connect(client, &QTcpSocket::disconnected, client, [this, client] {
            --m_open;
            client->deleteLater();
        });
        QObject::connect(client, &QTcpSocket::readyRead, client, [this, client, partial] {
            *partial += client->readAll();
            for (qsizetype end; (end = partial->indexOf('\n')) >= 0;) {
                const QByteArray line = partial->left(end);
                partial->remove(0, end + 1);
                m_requests << line;
                answer(client, QJsonDocument::fromJson(line).object());
            }
        });
    }
    void answer(QTcpSocket *client, const QJsonObject &request)
    {
        if (request.value("type").toString() != "STATION.SET_GRID" || extra == Extra::Silent)
            return;
        if (autoGrid)
            grid = request.value("value").toString();
        const QJsonObject params = request.value("params").toObject();
        switch (extra) {
        case Extra::EventFirst:
            client->write(R"({"params":{"DIAL":7078000,"FREQ":7079500,"OFFSET":1500,"_ID":-1},"type":"RIG.FREQ","value":""})"
                          "\n");
            break;
        case Extra::OtherIdFirst:
            client->write(js8callJson({{"type", "STATION.GRID"},
                                {"value", grid},
                                {"params", QJsonObject{{"_ID", params.value("_ID").toInteger() - 1}}}}));
            grid = QStringLiteral("IO91"); // as if that earlier request had been the last word
            break;
        case Extra::LongLineFirst:
            // A line that would pass for the answer, were it not 8 KiB long.
            client->write(js8callJson({{"type", "STATION.GRID"},
                                {"value", grid},
                                {"params", params},
                                {"padding", QString(8192, u'x')}}));
            grid = QStringLiteral("IO91");
            break;
        default:
            break;
        }
        const QString answered = extra == Extra::Capitals ? grid.toUpper() : grid;
        client->write(js8callJson({{"type", "STATION.GRID"}, {"value", answered}, {"params", params}}));
    }

    QByteArrayList m_requests;
    int m_connections = 0;
    int m_open = 0;
    // Last: its connections go first, and what they report on the way still finds the counts.
    QTcpServer m_server;
};

