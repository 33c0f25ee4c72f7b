#pragma once
// A stand-in for a WSJT-X instance on a real UDP socket: it speaks as WSJT-X does (Heartbeat,
// Status, Close, written with a QDataStream) and reads the Location messages it gets back with
// its own reader, not ours.
#include <QByteArray>
#include <QDataStream>
#include <QHostAddress>
#include <QIODevice>
#include <QNetworkDatagram>
#include <QStringList>
#include <QTest>
#include <QUdpSocket>

class WsjtxPeer {
public:
    struct Location {
        quint32 schema = 0;
        QByteArray id;
        QByteArray grid;
    };

    explicit WsjtxPeer(QByteArray id) : m_id(std::move(id)) { m_socket.bind(QHostAddress::LocalHost, 0); }

    void sendTo(const QHostAddress &address, quint16 port)
    {
        m_address = address;
        m_port = port;
    }

    void heartbeat() { send(0, [](QDataStream &o) { o << quint32(3) << QByteArray("2.6.1") << QByteArray("0d9b96"); }); }
    void close() { send(6, [](QDataStream &) {}); }
    void status(const QByteArray &deGrid)
    {
        send(1, [&](QDataStream &o) {
            o << quint64(14074000) << QByteArray("FT8") << QByteArray() << QByteArray("") << QByteArray("FT8") << false
              << false << false << quint32(1500) << quint32(1500) << QByteArray("G4XYZ") << deGrid << QByteArray()
              << false << QByteArray() << false << quint8(0) << quint32(0xffffffff) << quint32(15)
              << QByteArray("Default");
        });
    }
    void raw(const QByteArray &bytes) { m_socket.writeDatagram(bytes, m_address, m_port); }

    // Every Location received so far, read as WSJT-X's reader reads it; anything else that
    // arrives is kept as a failure.
    QList<Location> locations()
    {
        while (m_socket.hasPendingDatagrams()) {
            const QNetworkDatagram d = m_socket.receiveDatagram();
            QDataStream in(d.data());
            in.setVersion(QDataStream::Qt_5_4);
            quint32 magic = 0, type = 0;
            Location l;
            in >> magic >> l.schema >> type >> l.id >> l.grid;
            if (in.status() != QDataStream::Ok || !in.atEnd() || magic != 0xadbccbda || type != 11 || l.id != m_id)
                m_strange << d.data().toHex();
            else
                m_locations << l;
        }
        return m_locations;
    }
    QStringList grids()
    {
        QStringList g;
        for (const Location &l : locations())
            g << QString::fromUtf8(l.grid);
        return g;
    }
    QStringList strange() const { return m_strange; }
    quint16 port() const { return m_socket.localPort(); }

private:
    template <typename Body>
    void send(quint32 type, Body body)
    {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_5_4);
        out << quint32(0xadbccbda) << quint32(2) << type << m_id;
        body(out);
        m_socket.writeDatagram(bytes, m_address, m_port);
    }

    QByteArray m_id;
    QUdpSocket m_socket;
    QHostAddress m_address;
    quint16 m_port = 0;
    QList<Location> m_locations;
    QStringList m_strange;
};
