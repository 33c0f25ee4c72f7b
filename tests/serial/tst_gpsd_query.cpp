// The question to gpsd: against a scripted peer on 127.0.0.1 for the replies gpsd may give or
// that something else on its port may give, and against the real gpsd holding a pseudo-terminal.
#include "link/gpsd_probe.h"
#include "serial/gpsd_endpoint.h"
#include "serial/gpsd_query.h"
#include "serial/port_link_support.h"
#include "serial/pseudo_terminal.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace tolvanic;

Q_DECLARE_METATYPE(std::optional<GpsdEndpoint>)
Q_DECLARE_METATYPE(std::optional<std::vector<std::string>>)

namespace {

// One connection on 127.0.0.1: sends `banner` at once, then `reply` once the question has come,
// then keeps the connection open until the test ends it. Its own thread, plain sockets: the
// query blocks the test's thread.
class ScriptedPeer {
public:
    ScriptedPeer(QByteArray banner, QByteArray reply) : m_banner(std::move(banner)), m_reply(std::move(reply))
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length) != 0 || ::listen(m_listener, 1) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        if (::pipe2(m_stop, O_CLOEXEC) != 0)
            return;
        m_thread = std::thread([this] { serve(); });
    }
    ~ScriptedPeer()
    {
        finish();
        for (const int fd : {m_listener, m_stop[0], m_stop[1]})
            if (fd >= 0)
                ::close(fd);
    }
    quint16 port() const { return m_thread.joinable() ? m_port : 0; }
    // Ends the connection; what the client sent.
    QByteArray finish()
    {
        if (m_thread.joinable()) {
            [[maybe_unused]] const ssize_t n = ::write(m_stop[1], "x", 1);
            m_thread.join();
        }
        return m_question;
    }

private:
    // False when the stop came, or 10 s passed: nothing here waits for ever.
    bool waitFor(int fd) const
    {
        pollfd fds[2] = {{fd, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
        return ::poll(fds, 2, 10000) > 0 && fds[1].revents == 0;
    }
    void serve()
    {
        if (!waitFor(m_listener))
            return;
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            return;
        [[maybe_unused]] ssize_t n = ::send(client, m_banner.constData(), static_cast<size_t>(m_banner.size()), MSG_NOSIGNAL);
        char buffer[256];
        while (!m_question.contains(';') && waitFor(client)) {
            n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            m_question.append(buffer, n);
        }
        if (m_question.contains(';')) {
            // A reply in two pieces, as a busy network may hand it over.
            const qsizetype half = m_reply.size() / 2;
            n = ::send(client, m_reply.constData(), static_cast<size_t>(half), MSG_NOSIGNAL);
            ::usleep(20000);
            n = ::send(client, m_reply.constData() + half, static_cast<size_t>(m_reply.size() - half), MSG_NOSIGNAL);
        }
        waitFor(client);
        ::close(client);
    }

    QByteArray m_banner;
    QByteArray m_reply;
    QByteArray m_question;
    int m_listener = -1;
    int m_stop[2] = {-1, -1};
    quint16 m_port = 0;
    std::thread m_thread;
};

const QByteArray kVersion = R"({"class":"VERSION","release":"3.22","rev":"3.22","proto_major":3,"proto_minor":14})" "\r\n";

// A port on 127.0.0.1 where nothing listens (bound, then released).
quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

} // namespace

class TestGpsdQuery : public QObject {
    Q_OBJECT

private slots:
    void endpoint_data();
    void endpoint();
    void endpointFromTheEnvironment();
    void replies_data();
    void replies();
    void namedHost();
    void probeAnswers_data() { replies_data(); }
    void probeAnswers();
    void probeWithoutGpsd_data();
    void probeWithoutGpsd();
    void nobodyListening_data();
    void nobodyListening();
    void eventLoopTurnsWhileANameIsLookedUp();
    void realGpsdListsItsDevice();
};

void TestGpsdQuery::endpoint_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<GpsdEndpoint>>("expected");
    using E = GpsdEndpoint;
    QTest::newRow("host") << "gps.local" << std::optional(E{"gps.local", 2947});
    QTest::newRow("host and port") << "127.0.0.1:2948" << std::optional(E{"127.0.0.1", 2948});
    QTest::newRow("v6 in brackets with port") << "[::1]:3000" << std::optional(E{"::1", 3000});
    QTest::newRow("v6 in brackets") << "[fe80::1]" << std::optional(E{"fe80::1", 2947});
    QTest::newRow("bare v6 is a host") << "::1" << std::optional(E{"::1", 2947});
    QTest::newRow("blanks around") << " localhost:2947 " << std::optional(E{"localhost", 2947});
    QTest::newRow("empty") << "" << std::optional<E>();
    QTest::newRow("no host") << ":2947" << std::optional<E>();
    QTest::newRow("no port after the colon") << "localhost:" << std::optional<E>();
    QTest::newRow("port 0") << "localhost:0" << std::optional<E>();
    QTest::newRow("port too large") << "localhost:65536" << std::optional<E>();
    QTest::newRow("port with a sign") << "localhost:+80" << std::optional<E>();
    QTest::newRow("port not a number") << "localhost:gpsd" << std::optional<E>();
    QTest::newRow("text after the bracket") << "[::1]x" << std::optional<E>();
    QTest::newRow("unclosed bracket") << "[::1:2947" << std::optional<E>();
}

void TestGpsdQuery::endpoint()
{
    QFETCH(QString, text);
    QFETCH(std::optional<GpsdEndpoint>, expected);
    const std::optional<GpsdEndpoint> parsed = parseGpsdEndpoint(text.toStdString());
    QCOMPARE(parsed.has_value(), expected.has_value());
    if (expected) {
        QCOMPARE(parsed->host, expected->host);
        QCOMPARE(parsed->port, expected->port);
    }
}

void TestGpsdQuery::endpointFromTheEnvironment()
{
    qputenv("TOLVANIC_GPSD", "[::1]:2950");
    QVERIFY(defaultGpsdEndpoint() == (GpsdEndpoint{"::1", 2950}));
    qputenv("TOLVANIC_GPSD", "localhost:99999"); // unreadable: the usual place
    QVERIFY(defaultGpsdEndpoint() == (GpsdEndpoint{"localhost", 2947}));
    qunsetenv("TOLVANIC_GPSD");
    QVERIFY(defaultGpsdEndpoint() == (GpsdEndpoint{"localhost", 2947}));
}

void TestGpsdQuery::replies_data()
{
    QTest::addColumn<QByteArray>("banner");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<std::optional<std::vector<std::string>>>("expected");
    using Paths = std::vector<std::string>;
    QTest::newRow("two devices after the banner")
        << kVersion
        << QByteArray(R"({"class":"DEVICES","devices":[{"class":"DEVICE","path":"/dev/ttyACM0","driver":"u-blox"},)"
                      R"({"class":"DEVICE","path":"/dev/ttyUSB1"}]})" "\r\n")
        << std::optional(Paths{"/dev/ttyACM0", "/dev/ttyUSB1"});
    QTest::newRow("no device") << kVersion << QByteArray(R"({"class":"DEVICES","devices":[]})" "\r\n")
                               << std::optional(Paths{});
    QTest::newRow("a watch report before the reply")
        << kVersion
        << QByteArray(R"({"class":"TPV","device":"/dev/ttyACM0","mode":3})" "\r\n"
                      R"({"class":"DEVICES","devices":[{"class":"DEVICE","path":"/dev/ttyACM0"}]})" "\r\n")
        << std::optional(Paths{"/dev/ttyACM0"});
    QTest::newRow("an error reply") << kVersion << QByteArray(R"({"class":"ERROR","message":"Unrecognized request"})" "\r\n")
                                    << std::optional<Paths>();
    QTest::newRow("not gpsd: a web server") << QByteArray() << QByteArray("HTTP/1.1 400 Bad Request\r\n\r\n")
                                            << std::optional<Paths>();
    QTest::newRow("silent after the banner") << kVersion << QByteArray() << std::optional<Paths>();
    QTest::newRow("a reply without its line end") << kVersion
                                                  << QByteArray(R"({"class":"DEVICES","devices":[]})")
                                                  << std::optional<Paths>();
}

void TestGpsdQuery::replies()
{
    QFETCH(QByteArray, banner);
    QFETCH(QByteArray, reply);
    QFETCH(std::optional<std::vector<std::string>>, expected);
    ScriptedPeer peer(banner, reply);
    QVERIFY(peer.port() != 0);
    QElapsedTimer clock;
    clock.start();
    const std::optional<std::vector<std::string>> devices = gpsdDevices("127.0.0.1", peer.port(), 500);
    QVERIFY2(clock.elapsed() < 5000, "the query outlived its deadline by far");
    QCOMPARE(peer.finish(), QByteArray("?DEVICES;\n"));
    QCOMPARE(devices, expected);
}

// The question in the background: the same answer for each reply, said once it has come; the
// caller is answered at once, with the answer of the question before.
void TestGpsdQuery::probeAnswers()
{
    QFETCH(QByteArray, banner);
    QFETCH(QByteArray, reply);
    QFETCH(std::optional<std::vector<std::string>>, expected);
    ScriptedPeer peer(banner, reply);
    QVERIFY(peer.port() != 0);
    test::QtLinks qt;
    link::GpsdProbe probe(qt.links.newStreamSocket(), qt.links.timers(), {"127.0.0.1", peer.port()}, 500);
    int changed = 0;
    probe.onAnswerChanged = [&changed] { ++changed; };
    QCOMPARE(probe.answer(), std::optional<bool>());
    QVERIFY(probe.asking());
    QTRY_VERIFY_WITH_TIMEOUT(!probe.asking(), 5000);
    QCOMPARE(changed, 1);
    QCOMPARE(probe.answer(), std::optional(expected.has_value()));
    QVERIFY(probe.asking()); // asked again
    QCOMPARE(peer.finish(), QByteArray("?DEVICES;\n"));
}

void TestGpsdQuery::probeWithoutGpsd_data()
{
    QTest::addColumn<QString>("host");
    QTest::newRow("nobody listening") << QStringLiteral("127.0.0.1");
    QTest::newRow("nobody listening on localhost") << QStringLiteral("localhost");
    QTest::newRow("a name whose lookup never ends") << QStringLiteral("pi.local");
}

void TestGpsdQuery::probeWithoutGpsd()
{
    QFETCH(QString, host);
    test::QtLinks qt;
    link::GpsdProbe probe(qt.links.newStreamSocket(), qt.links.timers(), {host.toStdString(), closedPort()}, 500);
    int changed = 0;
    probe.onAnswerChanged = [&changed] { ++changed; };
    QCOMPARE(probe.answer(), std::optional<bool>());
    QTRY_COMPARE_WITH_TIMEOUT(changed, 1, 5000);
    QCOMPARE(probe.answer(), std::optional(false));
    // The same answer again is no news.
    QTRY_VERIFY_WITH_TIMEOUT(!probe.asking(), 5000);
    QCOMPARE(changed, 1);
    QCOMPARE(probe.answer(), std::optional(false));
}

// A host name goes through the resolver and is still asked like an address.
void TestGpsdQuery::namedHost()
{
    ScriptedPeer peer(kVersion, R"({"class":"DEVICES","devices":[]})" "\r\n");
    QVERIFY(peer.port() != 0);
    QCOMPARE(gpsdDevices("localhost", peer.port(), 2000), std::optional(std::vector<std::string>{}));
    QCOMPARE(peer.finish(), QByteArray("?DEVICES;\n"));
}

void TestGpsdQuery::nobodyListening_data()
{
    QTest::addColumn<QString>("host");
    QTest::newRow("address") << QStringLiteral("127.0.0.1");
    QTest::newRow("localhost") << QStringLiteral("localhost");
    // Reserved never to exist: the resolver says so at once, or, without a name server that
    // answers, after its own long wait, which the deadline must cut short.
    QTest::newRow("unknown name") << QStringLiteral("gpsd.example");
}

void TestGpsdQuery::nobodyListening()
{
    QFETCH(QString, host);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(gpsdDevices(host.toStdString(), closedPort(), 500), std::optional<std::vector<std::string>>());
    QVERIFY(clock.elapsed() < 5000);
}

// With the system's resolver: a timer keeps its pace while gpsd is asked at a name that cannot
// be resolved, however long the resolver takes over it.
void TestGpsdQuery::eventLoopTurnsWhileANameIsLookedUp()
{
    test::QtLinks qt;
    link::GpsdProbe probe(qt.links.newStreamSocket(), qt.links.timers(), {"gpsd.example", 2947}, 500);
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longestGap = 0;
    int ticks = 0;
    QTimer pace;
    pace.setInterval(50);
    QObject::connect(&pace, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, clock.elapsed() - last);
        last = clock.elapsed();
        ++ticks;
        // The list is built again and again meanwhile, as rescans and device changes do.
        QVERIFY(probe.answer() != std::optional(true));
    });
    clock.start();
    pace.start();
    QTest::qWait(1000);
    QVERIFY2(ticks >= 5 && longestGap < 500, qPrintable(QStringLiteral("%1 ticks, longest gap %2 ms").arg(ticks).arg(longestGap)));
}

// gpsd, given a device on its command line, opens it at once (-n) and lists it by that path.
void TestGpsdQuery::realGpsdListsItsDevice()
{
    const QString gpsd = QStandardPaths::findExecutable(QStringLiteral("gpsd"), {"/usr/sbin", "/usr/bin", "/sbin"});
    if (gpsd.isEmpty())
        QSKIP("gpsd is not installed (scripts/install-deps.sh installs it)");
    PseudoTerminal receiver;
    QVERIFY(receiver.ok());
    const quint16 port = closedPort();
    QProcess daemon;
    daemon.start(gpsd, {"-N", "-n", "-b", "-S", QString::number(port), QString::fromStdString(receiver.slavePath())});
    QVERIFY(daemon.waitForStarted());
    std::optional<std::vector<std::string>> devices;
    // gpsd takes a few seconds to start answering (it looks for D-Bus first).
    QTRY_VERIFY_WITH_TIMEOUT((devices = gpsdDevices("127.0.0.1", port, 500)) && !devices->empty(), 30000);
    QCOMPARE(*devices, std::vector<std::string>{receiver.slavePath()});
    daemon.terminate();
    QVERIFY(daemon.waitForFinished(10000));
}

QTEST_GUILESS_MAIN(TestGpsdQuery)
#include "tst_gpsd_query.moc"
