// The WSJT-X datagrams: Location against bytes decoded by hand, and what is read from datagrams
// written the way WSJT-X writes them (a QDataStream), whole, cut short or foreign.
#include "station/wsjtx_message.h"

#include <QDataStream>
#include <QIODevice>
#include <QTest>

using namespace tolvanic;

namespace {

// The size is passed explicitly because datagrams are full of zero bytes, at which a C string
// would end. The result only points into `b`, so the array has to outlive it.
std::string_view view(const QByteArray &b) { return {b.constData(), static_cast<std::size_t>(b.size())}; }

// A datagram as WSJT-X's message builder makes it: header, Id, then what `body` writes.
template <typename Body>
QByteArray datagram(quint32 schema, quint32 type, const QByteArray &id, Body body, quint32 magic = kWsjtxMagic)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Writer and reader pin the same stream version, so the encoding does not follow the default
    // of the Qt the tests are built with.
    out.setVersion(QDataStream::Qt_5_4);
    // Integers go out big-endian and a QByteArray as a 32-bit length followed by its bytes. So the
    // Id's length stands at offset 12 and its text at 16, which the tests below rely on when they
    // cut or patch a datagram.
    out << magic << schema << type << id;
    body(out);
    return bytes;
}

QByteArray heartbeat(const QByteArray &id, quint32 maximumSchema = 3)
{
    // The header says schema 2 while the body offers `maximumSchema`, so a test can tell which of
    // the two the answer schema comes from.
    return datagram(2, 0, id, [&](QDataStream &o) { o << maximumSchema << QByteArray("2.6.1") << QByteArray("abc"); });
}

// Every field of a Status up to and past the DE grid, as WSJT-X 2.6 sends it.
QByteArray status(const QByteArray &id, const QByteArray &deGrid)
{
    return datagram(3, 1, id, [&](QDataStream &o) {
        // The width of each value matters: a bool takes one byte, and an integer of another size
        // would shift every later field. With the Id "WSJT-X" the mode's length stands at offset
        // 30 and the text of the DE grid at 85.
        o << quint64(14074000) << QByteArray("FT8") << QByteArray("DL1ABC") << QByteArray("-10") << QByteArray("FT8")
          << true << false << true << quint32(1500) << quint32(1200) << QByteArray("G4XYZ") << deGrid
          << QByteArray("JO31") << false << QByteArray() << false << quint8(0) << quint32(0xffffffff)
          << quint32(0xffffffff) << QByteArray("Default");
    });
}

// A Status whose text at `field` (0 mode, 1 DX call, 2 report, 3 Tx mode, 4 DE call, 5 DE grid)
// is only a length, `length`; the fields after it follow as usual. A reader that skipped the
// text would read the grid from the fields that follow: with the mode gone, "JO22og" is the
// sixth text, exactly where a misaligned reader looks for the DE grid.
QByteArray statusWithLength(int field, quint32 length)
{
    return datagram(3, 1, "WSJT-X", [&](QDataStream &o) {
        o << quint64(14074000);
        const QList<QByteArray> texts{"FT8", "DL1ABC", "-10", "FT8", "G4XYZ", "JO22og"};
        for (int i = 0; i < texts.size(); ++i) {
            // Only the four bytes of the length are written here, without any text behind them.
            if (i == field)
                o << length;
            else
                o << texts[i];
            // These fields stand between the Tx mode and the DE call, so they follow text 3 even
            // when that text is the one replaced.
            if (i == 3)
                o << true << false << true << quint32(1500) << quint32(1200);
        }
        // Keeps 20 bytes behind the DE grid's length when field 5 is the broken one, so that the
        // datagram does not simply end there.
        o << QByteArray("JO22og") << QByteArray("JO22og");
    });
}

} // namespace

// Covers both directions: the encoder is checked against fixed bytes and with Qt's own reader, the
// decoder with datagrams from the helpers above. The rows that must be read and those that must be
// dropped meet at the limits, such as an Id of 4096 bytes against one of 4097.
class TestWsjtxMessage : public QObject {
    Q_OBJECT
private slots:
    void locationBytes()
    {
        // Written out as hex so that a mistake shared by the encoder and a QDataStream-based
        // helper could not hide.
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
        // Ok shows that no field was short, and atEnd() below that no bytes are left over.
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
        // "-" stands for no DE grid at all, while an empty string is a Status whose grid is empty.
        QTest::newRow("heartbeat") << heartbeat("WSJT-X") << 0u << "WSJT-X" << 3u << "-";
        // Without a maximum schema in the body, the schema of the header, 2, is the one to answer
        // with.
        QTest::newRow("heartbeat of an old schema-2 client")
            << datagram(2, 0, "JTDX", [](QDataStream &) {}) << 0u << "JTDX" << 2u << "-";
        // The client offers 7, but the answer stays at 3.
        QTest::newRow("heartbeat of a newer client") << heartbeat("WSJT-X", 7) << 0u << "WSJT-X" << 3u << "-";
        QTest::newRow("status") << status("WSJT-X", "JO22og") << 1u << "WSJT-X" << 3u << "JO22og";
        // A null QByteArray is written as the length 0xffffffff with no text. For the DE grid that
        // counts as empty and the datagram is kept, unlike a null Id.
        QTest::newRow("status without a grid") << status("WSJT-X", QByteArray()) << 1u << "WSJT-X" << 3u << "";
        // The cut falls right behind the grid's last byte: what follows the DE grid is not needed
        // for a Status to be read.
        QTest::newRow("status cut after the DE grid")
            << status("WSJT-X", "JO22").left(status("WSJT-X", "JO22").indexOf("JO22") + 4) << 1u << "WSJT-X" << 3u
            << "JO22";
        QTest::newRow("a decode: header only")
            << datagram(3, 2, "WSJT-X", [](QDataStream &o) { o << true << quint32(0); }) << 2u << "WSJT-X" << 3u << "-";
        // A type that is not known still yields its type and Id.
        QTest::newRow("an unknown type") << datagram(3, 99, "X", [](QDataStream &) {}) << 99u << "X" << 3u << "-";
        const QByteArray longest(4096, 'i');
        QTest::newRow("an Id of 4096 bytes, the longest text read")
            << datagram(2, 0, longest, [](QDataStream &) {}) << 0u << QString(longest) << 2u << "-";
    }
    void messagesThatAreRead()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(quint32, type);
        QFETCH(QString, id);
        QFETCH(quint32, answerSchema);
        QFETCH(QString, deGrid);
        const auto m = decodeWsjtxMessage(view(bytes));
        // Has to come before the first use of `m`: a failed QVERIFY leaves the function, so an
        // empty result is not dereferenced.
        QVERIFY(m);
        QCOMPARE(m->type, type);
        QCOMPARE(QString::fromStdString(m->id), id);
        // Qualified because the local variable of the same name hides the function.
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
        // Twelve bytes are magic, schema and type; the Id's length is missing altogether.
        QTest::newRow("header without an Id") << beat.left(12);
        // The length promises six bytes, but only two of them, at offsets 16 and 17, are left.
        QTest::newRow("Id cut short") << beat.left(18);
        QTest::newRow("another magic") << datagram(2, 0, "WSJT-X", [](QDataStream &) {}, 0xadbccbdb);
        QTest::newRow("schema 1") << datagram(1, 0, "WSJT-X", [](QDataStream &) {});
        QTest::newRow("schema 0") << datagram(0, 0, "WSJT-X", [](QDataStream &) {});
        QTest::newRow("null Id") << datagram(2, 0, QByteArray(), [](QDataStream &) {});
        QTest::newRow("empty Id") << datagram(2, 0, QByteArray(""), [](QDataStream &) {});
        QByteArray huge = beat;
        // One below the null marker 0xffffffff, so it is a real length. Added to offset 16 in 32
        // bits it would wrap round to 14 and seem to fit.
        huge.replace(12, 4, QByteArray::fromHex("fffffffe"));
        QTest::newRow("Id longer than everything") << huge;
        QTest::newRow("status cut inside the DE grid") << stat.left(stat.indexOf("JO22og") + 3);
        // Byte 40 is the last of the DX call's length, so that length has only three of its four
        // bytes.
        QTest::newRow("status cut before the DE call") << stat.left(40);
        QTest::newRow("a JSON text") << QByteArray("{\"type\":\"STATION.SET_GRID\"}");
    }

    // A length that runs past the datagram or over the limit drops the datagram, wherever it
    // stands: read as an empty text, it would shift every field after it.
    void textLengthsThatDropTheDatagram_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QByteArray id = heartbeat("WSJT-X");
        // 0x1001 is 4097. With as many bytes appended, the text does not run past the end, so only
        // the limit of 4096 can drop this one.
        id.replace(12, 4, QByteArray::fromHex("00001001"));
        id.append(QByteArray(4097, 'i'));
        QTest::newRow("Id of 4097 bytes, all there") << id;
        // Sixteen bytes up to the Id's text, then five of the six it claims.
        QTest::newRow("Id length one past the end") << heartbeat("WSJT-X").left(16 + 5);
        QTest::newRow("Id length 0x7fffffff") << QByteArray::fromHex("adbccbda00000002000000007fffffff") + "WSJT-X";
        QTest::newRow("status: mode length 0x10000") << statusWithLength(0, 0x10000);
        QTest::newRow("status: mode length 4097") << statusWithLength(0, 4097);
        QTest::newRow("status: mode length 0xfffffffe") << statusWithLength(0, 0xfffffffe);
        QTest::newRow("status: DX call length 0x10000") << statusWithLength(1, 0x10000);
        QTest::newRow("status: report length 0x80000000") << statusWithLength(2, 0x80000000);
        QTest::newRow("status: Tx mode length 0x10000") << statusWithLength(3, 0x10000);
        QTest::newRow("status: DE call length 0x10000") << statusWithLength(4, 0x10000);
        QTest::newRow("status: DE grid length 0x10000") << statusWithLength(5, 0x10000);
        const QByteArray stat = status("WSJT-X", "JO22og");
        const qsizetype grid = stat.indexOf("JO22og");
        QByteArray pastEnd = stat.left(grid);
        // The grid's length stands in the four bytes before its text. It now says seven, while the
        // row adds only the six of "JO22og".
        pastEnd.replace(grid - 4, 4, QByteArray::fromHex("00000007"));
        QTest::newRow("status: DE grid length one past the end") << pastEnd + "JO22og";
        QByteArray mode = stat;
        // The first "FT8" is the mode, the second the Tx mode. Here the mode's text stays behind
        // its false length, so a reader taking it as empty would read "FT8" as part of the next
        // length.
        mode.replace(mode.indexOf("FT8") - 4, 4, QByteArray::fromHex("00010000"));
        QTest::newRow("status as WSJT-X sends it, mode length 0x10000") << mode;
    }
    void textLengthsThatDropTheDatagram()
    {
        QFETCH(QByteArray, bytes);
        const auto m = decodeWsjtxMessage(view(bytes));
        // The message looks at `m` before reaching into it, since it may be evaluated even when
        // the check passes and `m` is empty.
        QVERIFY2(!m, m && m->deGrid ? qPrintable("read with the DE grid " + QString::fromStdString(*m->deGrid)) : "read");
    }
    void datagramsThatAreDropped()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(!decodeWsjtxMessage(view(bytes)));
    }
};

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestWsjtxMessage)
#include "tst_wsjtx_message.moc"
