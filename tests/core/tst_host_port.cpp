// "HOST:PORT" as gpsd's endpoint and the station programs' addresses are written: one reading
// and one printing for both.
#include "core/host_port.h"

#include <QTest>

#include <optional>

using namespace tolvanic;

Q_DECLARE_METATYPE(std::optional<HostPort>)

class TestHostPort : public QObject {
    Q_OBJECT
private slots:
    void parsed_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<std::optional<HostPort>>("expected");
        using H = HostPort;
        // Each row must stream exactly the column's type, so a refusal is a typed empty optional
        // and the accepted addresses are wrapped in std::optional.
        const std::optional<H> refused;
        QTest::newRow("name") << QByteArray("shack-pc") << std::optional(H{"shack-pc", 2237});
        QTest::newRow("name and port") << QByteArray("shack-pc:2443") << std::optional(H{"shack-pc", 2443});
        QTest::newRow("v4 and port") << QByteArray("224.0.0.1:2238") << std::optional(H{"224.0.0.1", 2238});
        QTest::newRow("v6 in brackets with port") << QByteArray("[::1]:3000") << std::optional(H{"::1", 3000});
        QTest::newRow("v6 in brackets") << QByteArray("[fe80::1]") << std::optional(H{"fe80::1", 2237});
        // The last colon is not taken as the one before a port: the host stays ::1 with the
        // default 2237, rather than losing its 1 to the port.
        QTest::newRow("bare v6 is a host") << QByteArray("::1") << std::optional(H{"::1", 2237});
        // The port is read as decimal whatever zeros lead it, so 02947 is 2947 and not an octal
        // number.
        QTest::newRow("leading zeros") << QByteArray("host:02947") << std::optional(H{"host", 2947});
        QTest::newRow("highest port") << QByteArray("host:65535") << std::optional(H{"host", 65535});
        QTest::newRow("empty") << QByteArray("") << refused;
        QTest::newRow("no host") << QByteArray(":2947") << refused;
        QTest::newRow("empty brackets") << QByteArray("[]:2947") << refused;
        QTest::newRow("no port after the colon") << QByteArray("localhost:") << refused;
        QTest::newRow("no port after the bracket") << QByteArray("[::1]:") << refused;
        QTest::newRow("port 0") << QByteArray("localhost:0") << refused;
        QTest::newRow("port too large") << QByteArray("localhost:65536") << refused;
        // Cut to 16 bits this number would be 59391, a port that looks valid, so the range has to
        // be checked before the value is narrowed.
        QTest::newRow("port far too large") << QByteArray("localhost:99999999999") << refused;
        QTest::newRow("port with a sign") << QByteArray("localhost:+80") << refused;
        QTest::newRow("port not a number") << QByteArray("localhost:gpsd") << refused;
        QTest::newRow("text after the bracket") << QByteArray("[::1]x") << refused;
        QTest::newRow("unclosed bracket") << QByteArray("[::1:2947") << refused;
        QTest::newRow("bracket inside the host") << QByteArray("a]b:2947") << refused;
        QTest::newRow("blank inside the host") << QByteArray("my host") << refused;
        QTest::newRow("tab inside the host") << QByteArray("my\thost") << refused;
        // What the station programs are given is taken as written; gpsd's reading and the
        // dialog drop the blanks around it first.
        QTest::newRow("blank around") << QByteArray(" localhost") << refused;
    }
    void parsed()
    {
        QFETCH(QByteArray, text);
        QFETCH(std::optional<HostPort>, expected);
        // 2237 is the port expected wherever a row's text names none. The view only points into
        // `text`, which lives until the slot ends.
        const std::optional<HostPort> parsed =
            parseHostPort(std::string_view(text.constData(), static_cast<std::size_t>(text.size())), 2237);
        // A failed QCOMPARE leaves the slot, so `parsed` is known to hold an address when it is
        // dereferenced below.
        QCOMPARE(parsed.has_value(), expected.has_value());
        if (expected) {
            QCOMPARE(QString::fromStdString(parsed->host), QString::fromStdString(expected->host));
            QCOMPARE(parsed->port, expected->port);
        }
    }

    // What is printed reads back as the same address.
    void printedAndReadBack_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("text");
        QTest::newRow("name") << "localhost" << 2947 << "localhost:2947";
        QTest::newRow("v4") << "224.0.0.1" << 2237 << "224.0.0.1:2237";
        QTest::newRow("v6 in brackets") << "::1" << 2442 << "[::1]:2442";
        // The zone after % belongs to the host and has to survive both directions unchanged.
        QTest::newRow("scoped v6") << "fe80::1%eth0" << 1 << "[fe80::1%eth0]:1";
    }
    void printedAndReadBack()
    {
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, text);
        // The column holds an int, so the port is narrowed explicitly; a new row has to stay
        // within 1 to 65535 to be read back.
        const HostPort address{host.toStdString(), static_cast<std::uint16_t>(port)};
        QCOMPARE(QString::fromStdString(hostPortText(address)), text);
        // The default port 9 occurs in no row, so a printed text that lost its port would read
        // back as a different address. An empty result compares unequal to `address` too.
        QVERIFY(parseHostPort(hostPortText(address), 9) == address);
    }
};

QTEST_GUILESS_MAIN(TestHostPort)
#include "tst_host_port.moc"
