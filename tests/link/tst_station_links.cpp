// The station links over a platform that records what they ask of it: what they write and read
// at each readiness, how they start, what they say. The same links run over real sockets in
// tests/station and tests/cli.
#include "fake_links.h"
#include "link/js8call_link.h"
#include "link/station_links.h"
#include "link/wsjtx_link.h"
#include "station/js8call_api.h"

#include <QDataStream>
#include <QIODevice>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace tolvanic;
using tolvanic::test::FakeLinks;

namespace {

std::string heartbeat(const QByteArray &id)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_5_4);
    out << quint32(0xadbccbda) << quint32(2) << quint32(0) << id << quint32(3) << QByteArray("2.6.1")
        << QByteArray("0d9b96");
    return bytes.toStdString();
}

// JS8Call's answer to the request the link wrote: the grid it was asked for, with its id.
std::string answerTo(const std::string &request)
{
    const QJsonObject asked = QJsonDocument::fromJson(QByteArray::fromStdString(request)).object();
    QJsonObject answer{{"type", "STATION.GRID"}, {"value", asked.value("value")}, {"params", asked.value("params")}};
    return QJsonDocument(answer).toJson(QJsonDocument::Compact).toStdString() + "\n";
}

// Runs the loop's timers until the link has written a whole line, or gives up.
bool waitForRequest(FakeLinks &links)
{
    for (int i = 0; i < 200; ++i) {
        if (links.stream->written.ends_with('\n'))
            return true;
        links.timers_.runFor(10);
        while (links.stream->watchingWritable)
            links.stream->becomeWritable();
    }
    return false;
}

} // namespace

class TestStationLinks : public QObject {
    Q_OBJECT
private slots:
    // A socket that takes a few bytes at a time gets the whole request in order, and this side's
    // end goes only after the answer, with nothing written after it.
    void js8callWritesAcrossAFullSocket()
    {
        FakeLinks links;
        std::vector<std::string> said;
        link::Js8callLink js8(links, [&](const std::string &text) { said.push_back(text); });
        js8.start("localhost", 2442);
        js8.setGrid("JO22og");
        QCOMPARE(links.stream->connects, 1);
        links.stream->room = 7;
        links.stream->acceptConnection();
        QVERIFY(waitForRequest(links));
        const std::string request = links.stream->written;
        QVERIFY(QJsonDocument::fromJson(QByteArray::fromStdString(request)).isObject());
        QCOMPARE(QJsonDocument::fromJson(QByteArray::fromStdString(request))["value"].toString(), QString("JO22og"));
        QVERIFY(!links.stream->shutAt);

        links.stream->incoming = answerTo(request);
        links.stream->becomeReadable();
        QCOMPARE(links.stream->shutAt, std::optional<std::size_t>(request.size()));
        links.stream->peerCloses();
        QCOMPARE(said, std::vector<std::string>{"JS8Call: JO22og \u2713"});
    }

    // A server that sends without end, or one line of megabytes before its answer: the link
    // reads a bounded amount at each readiness, drops the over-long line whole and still takes
    // the answer after it.
    void js8callReadsBounded_data()
    {
        QTest::addColumn<int>("garbageBytes");
        QTest::newRow("a line of 3 MB, then the answer") << 3 * 1024 * 1024;
        QTest::newRow("one byte over the longest line, then the answer")
            << static_cast<int>(Js8callExchange::kMaxLineLength) + 1;
    }
    void js8callReadsBounded()
    {
        QFETCH(int, garbageBytes);
        FakeLinks links;
        link::Js8callLink js8(links);
        js8.start("localhost", 2442);
        js8.setGrid("JO22og");
        links.stream->acceptConnection();
        QVERIFY(waitForRequest(links));
        // The over-long line carries the grid asked for: were it not dropped, it would pass.
        const std::string answer = answerTo(links.stream->written);
        std::string garbage = answer.substr(0, answer.size() - 1);
        garbage.resize(static_cast<std::size_t>(garbageBytes), ' ');
        links.stream->incoming = garbage + "\n" + answer;
        int turns = 0;
        while (!links.stream->incoming.empty() && links.stream->connected && turns < 100000) {
            links.stream->becomeReadable();
            ++turns;
        }
        QVERIFY(links.stream->largestReadTurn <= link::Js8callLink::kReadChunk * link::Js8callLink::kChunksPerTurn);
        QVERIFY(links.stream->shutAt.has_value());
        links.stream->peerCloses();
        QCOMPARE(js8.stateText(), std::string("JS8Call: JO22og \u2713"));
    }

    // A flood of datagrams is read a share at a time, so that the loop serves its other work
    // between; each share is answered as WSJT-X would be.
    void wsjtxReadsAShareAtATime()
    {
        FakeLinks links;
        link::WsjtxLink wsjtx(links);
        QVERIFY(wsjtx.listen("127.0.0.1", 2237));
        wsjtx.setGrid("JO22og");
        for (int i = 0; i < 1000; ++i)
            links.datagram->waiting.push_back({heartbeat(QByteArray::number(i)), {"127.0.0.1", static_cast<std::uint16_t>(5000 + i)}});
        links.datagram->readable();
        QCOMPARE(links.datagram->waiting.size(), std::size_t(1000 - link::WsjtxLink::kDatagramsPerTurn));
        QCOMPARE(wsjtx.instanceCount(), static_cast<int>(link::WsjtxLink::kMaxInstances));
        QVERIFY(!links.datagram->sent.empty());
        QCOMPARE(links.datagram->sent.front().first, (link::DatagramPeer{"127.0.0.1", 5000}));
    }

    // Each link, and the share, tells the state it starts in once and in the order of the
    // states' list, whether it could listen or not; what it says while starting is not told.
    void startsToldOnceInOrder_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("everything listens") << QString();
        QTest::newRow("the addresses are in use") << QString("Address already in use");
    }
    void startsToldOnceInOrder()
    {
        QFETCH(QString, failure);
        FakeLinks links;
        links.bindFailure = links.shareFailure = failure.toStdString();
        std::vector<std::string> said;
        link::StationLinks station(links, [&](const std::string &text) { said.push_back(text); });
        StationConfig config;
        config.wsjtx = config.js8call = config.share = true;
        // Said as the system writes the address, however it was typed.
        config.wsjtxAddress = {"0:0::0001", 2237};
        QCOMPARE(station.configure(config), std::string());
        QCOMPARE(said, station.states());
        const std::vector<std::string> expected =
            failure.isEmpty()
                ? std::vector<std::string>{"WSJT-X: waiting", "JS8Call: no grid yet", "Shared on 127.0.0.1:10110: no program connected"}
                : std::vector<std::string>{"WSJT-X: cannot listen on [::1]:2237: Address already in use", "JS8Call: no grid yet",
                                           "cannot share the receiver on 127.0.0.1:10110: Address already in use"};
        QCOMPARE(said, expected);
    }

    // What the station settings may name, as this system reads addresses.
    void problemWith_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("problem");
        QTest::newRow("IPv4") << "127.0.0.1" << "";
        QTest::newRow("IPv6") << "::1" << "";
        QTest::newRow("IPv6 with a scope") << "fe80::1%1" << "";
        QTest::newRow("multicast") << "224.0.0.1" << "";
        QTest::newRow("a short IPv4 form")
            << "127.1" << "the WSJT-X address must be an IP address (127.0.0.1, 224.0.0.1 ...), not '127.1'";
        QTest::newRow("a host name")
            << "localhost" << "the WSJT-X address must be an IP address (127.0.0.1, 224.0.0.1 ...), not 'localhost'";
        QTest::newRow("empty") << "" << "the WSJT-X address must be an IP address (127.0.0.1, 224.0.0.1 ...), not ''";
        QTest::newRow("broadcast") << "255.255.255.255"
                                   << "the WSJT-X address must not be a broadcast address: '255.255.255.255' would "
                                      "reach every host of the network";
    }
    void problemWith()
    {
        QFETCH(QString, host);
        QFETCH(QString, problem);
        StationConfig config;
        config.wsjtx = true;
        config.wsjtxAddress.host = host.toStdString();
        QCOMPARE(QString::fromStdString(link::StationLinks::problemWith(config)), problem);
    }
};

QTEST_GUILESS_MAIN(TestStationLinks)
#include "tst_station_links.moc"
