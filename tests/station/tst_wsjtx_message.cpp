// The WSJT-X datagrams: Location against bytes decoded by hand, and what is read from datagrams
// written the way WSJT-X writes them (a QDataStream), whole, cut short or foreign.
#include "station/wsjtx_message.h"

#include <QDataStream>
#include <QIODevice>
#include <QTest>

using namespace tolvanic;

namespace {

std::string_view view(const QByteArray &b) { return {b.constData(), static_cast<std::size_t>(b.size())}; }

// A datagram as WSJT-X's message builder makes it: header, Id, then what `body` writes.
template <typename Body>
QByteArray datagram(quint32 schema, quint32 type, const QByteArray &id, Body body, quint32 magic = kWsjtxMagic)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_5_4);
    out << magic << schema << type << id;
    body(out);
    return bytes;
}

QByteArray heartbeat(const QByteArray &id, quint32 maximumSchema = 3)
{
    return datagram(2, 0, id, [&](QDataStream &o) { o << maximumSchema << QByteArray("2.6.1") << QByteArray("abc"); });
}

// Every field of a Status up to and past the DE grid, as WSJT-X 2.6 sends it.
QByteArray status(const QByteArray &id, const QByteArray &deGrid)
{
    return datagram(3, 1, id, [&](QDataStream &o) {
        o << quint64(14074000) << QByteArray("FT8") << QByteArray("DL1ABC") << QByteArray("-10") << QByteArray("FT8")
          << true << false << true << quint32(1500) << quint32(1200) << QByteArray("G4XYZ") << deGrid
          << QByteArray("JO31") << false << QByteArray() << false << quint8(0) << quint32(0xffffffff)
          << quint32(0xffffffff) << QByteArray("Default");
    });
}

} // namespace

class TestWsjtxMessage : public QObject {
    Q_OBJECT
private slots:
    void locationBytes()
    {
        const QByteArray expected = QByteArray::fromHex("adbccbda"   // magic
                                                        "00000002"   // schema 2
                                                        "0000000b"   // type 11, Location
                                                        "00000006"   // Id: six bytes
                                                        "57534a542d58" // "WSJT-X"
                                                        "00000006"   // location: six bytes
                                                        "4a4f32326f67"); // "JO22og"
        const std::string bytes = encodeWsjtxLocation("WSJT-X", "JO22og", 2);
        QCOMPARE(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), expected);
    }

    // What WSJT-X's own reader would take from our Location.
    void locationReadsBackWithQDataStream()
    {
        const std::string bytes = encodeWsjtxLocation("WSJT-X - rig2", "IO91", 3);
        QDataStream in(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
        in.setVersion(QDataStream::Qt_5_4);
        quint32 magic = 0, schema = 0, type = 0;
        QByteArray id, location;
        in >> magic >> schema >> type >> id >> location;
        QCOMPARE(in.status(), QDataStream::Ok);
        QVERIFY(in.atEnd());
        QCOMPARE(magic, kWsjtxMagic);
        QCOMPARE(schema, 3u);
        QCOMPARE(type, 11u);
        QCOMPARE(id, QByteArray("WSJT-X - rig2"));
        QCOMPARE(location, QByteArray("IO91"));
    }

    void messagesThatAreRead_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<quint32>("type");
        QTest::addColumn<QString>("id");
        QTest::addColumn<quint32>("answerSchema");
        QTest::addColumn<QString>("deGrid"); // "-": no Status
        QTest::newRow("heartbeat") << heartbeat("WSJT-X") << 0u << "WSJT-X" << 3u << "-";
        QTest::newRow("heartbeat of an old schema-2 client")
            << datagram(2, 0, "JTDX", [](QDataStream &) {}) << 0u << "JTDX" << 2u << "-";
        QTest::newRow("heartbeat of a newer client") << heartbeat("WSJT-X", 7) << 0u << "WSJT-X" << 3u << "-";
        QTest::newRow("status") << status("WSJT-X", "JO22og") << 1u << "WSJT-X" << 3u << "JO22og";
        QTest::newRow("status without a grid") << status("WSJT-X", QByteArray()) << 1u << "WSJT-X" << 3u << "";
        QTest::newRow("status cut after the DE grid")
            << status("WSJT-X", "JO22").left(status("WSJT-X", "JO22").indexOf("JO22") + 4) << 1u << "WSJT-X" << 3u
            << "JO22";
        QTest::newRow("a decode: header only")
            << datagram(3, 2, "WSJT-X", [](QDataStream &o) { o << true << quint32(0); }) << 2u << "WSJT-X" << 3u << "-";
        QTest::newRow("an unknown type") << datagram(3, 99, "X", [](QDataStream &) {}) << 99u << "X" << 3u << "-";
    }
    void messagesThatAreRead()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(quint32, type);
        QFETCH(QString, id);
        QFETCH(quint32, answerSchema);
        QFETCH(QString, deGrid);
        const auto m = decodeWsjtxMessage(view(bytes));
        QVERIFY(m);
        QCOMPARE(m->type, type);
        QCOMPARE(QString::fromStdString(m->id), id);
        QCOMPARE(tolvanic::answerSchema(*m), answerSchema);
        QCOMPARE(m->deGrid.has_value(), deGrid != "-");
        if (m->deGrid)
            QCOMPARE(QString::fromStdString(*m->deGrid), deGrid);
    }

    void datagramsThatAreDropped_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray beat = heartbeat("WSJT-X");
        const QByteArray stat = status("WSJT-X", "JO22og");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("three bytes of the magic") << beat.left(3);
        QTest::newRow("header without an Id") << beat.left(12);
        QTest::newRow("Id cut short") << beat.left(18);
        QTest::newRow("another magic") << datagram(2, 0, "WSJT-X", [](QDataStream &) {}, 0xadbccbdb);
        QTest::newRow("schema 1") << datagram(1, 0, "WSJT-X", [](QDataStream &) {});
        QTest::newRow("schema 0") << datagram(0, 0, "WSJT-X", [](QDataStream &) {});
        QTest::newRow("null Id") << datagram(2, 0, QByteArray(), [](QDataStream &) {});
        QTest::newRow("empty Id") << datagram(2, 0, QByteArray(""), [](QDataStream &) {});
        QByteArray huge = beat;
        huge.replace(12, 4, QByteArray::fromHex("fffffffe"));
        QTest::newRow("Id longer than everything") << huge;
        QTest::newRow("status cut inside the DE grid") << stat.left(stat.indexOf("JO22og") + 3);
        QTest::newRow("status cut before the DE call") << stat.left(40);
        QTest::newRow("a JSON text") << QByteArray("{\"type\":\"STATION.SET_GRID\"}");
    }
    void datagramsThatAreDropped()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(!decodeWsjtxMessage(view(bytes)));
    }
};

QTEST_GUILESS_MAIN(TestWsjtxMessage)
#include "tst_wsjtx_message.moc"
