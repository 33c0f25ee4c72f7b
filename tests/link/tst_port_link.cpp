// The port link over a platform the test drives by hand: which opening a read belongs to, the
// receive light, the retries after a loss, and gpsd's relay, silence and probe. No loop, no
// device, no network: each event comes when the test says.
#include "port_fakes.h"

#include "link/gpsd_client.h"
#include "link/gpsd_probe.h"
#include "link/port_link.h"
#include "serial/line_assembly.h"

#include <QTest>

#include <functional>
#include <string>
#include <vector>

using namespace tolvanic;
using tolvanic::test::FakePlatform;
using tolvanic::test::FakeStreamSocket;

// Drives a port link through a fake platform and checks what comes out of it. Each test sets up
// the fake device, socket or clock, fires one event at a time with calls such as ready(), send(),
// fail() or advance(), and compares the recorded results. Received bytes pass through the sink
// into a line assembly and end up as a list of sentences; the link's reports go into one list of
// strings, so their order across kinds is checked too. The last test drives the gpsd probe
// directly, without a port link. The metatype declaration lets lists of strings be columns of the
// data tables.
Q_DECLARE_METATYPE(std::vector<std::string>)

namespace {

// The window's way with a read: its stamp kept, its bytes into the line assembly for as long as
// they belong to the opening that read them.
struct Lines final : link::PortSink {
    void portBytes(const std::optional<PortRead> &stamp, std::string_view bytes, const std::function<bool()> &stillCurrent) override
    {
        stamps.push_back(stamp);
        // The two empty members are the optional callbacks for lines and byte runs. stillCurrent
        // lets the assembly stop in the middle of a read when a sentence handler has closed the
        // port.
        assembly.appendBytes(bytes, {{}, {}, stillCurrent});
    }
    LineAssembly assembly;
    std::vector<std::optional<PortRead>> stamps;
    std::vector<std::string> sentences;
    // The handler captures this, so a Lines object must stay where it was built: a copy's assembly
    // would report into the original.
    Lines()
    {
        assembly.setRawSentenceHandler([this](const std::string &s) {
            sentences.push_back(s);
            // Runs a copy, because a test's callback may clear onLine while it runs, which would
            // otherwise destroy the callable and its captures under its own feet.
            if (std::function<void()> run = onLine)
                run();
        });
    }
    // Set by a test to act from inside a delivery: it runs after the sentence is recorded, while
    // portBytes is still on the stack.
    std::function<void()> onLine;
};

// Every number maps to a path, so 3 gives "/dev/fake-com3" and an opening never fails for want of
// a mapping.
ComPortMap fakeMap()
{
    return ComPortMap([](int n) { return std::optional<std::string>("/dev/fake-com" + std::to_string(n)); });
}

struct Said {
    std::vector<std::string> all;
    // The callbacks are given by position, so their order must match the members of Reports. They
    // hold this, so the Said object has to outlive the link; the tests declare it first for that
    // reason to hold.
    link::PortLink::Reports reports()
    {
        return {[this] { all.push_back("source lost"); }, [this](const std::string &m) { all.push_back("lost: " + m); },
                [this](const std::string &s) { all.push_back("back: " + s); },
                [this](const std::string &d) { all.push_back("other: " + d); },
                [this](const std::string &m) { all.push_back("notice: " + m); },
                [this](bool lit) { all.push_back(lit ? "light on" : "light off"); }};
    }
};

const std::string kVersion = R"({"class":"VERSION","release":"3.22"})" "\r\n";

} // namespace

class TestPortLink : public QObject {
    Q_OBJECT

private slots:
    void aHandlerThatClosesOrReopensEndsTheRead_data();
    void aHandlerThatClosesOrReopensEndsTheRead();
    void receiveLightStaysOnWhileBytesWait();
    void lossIsSaidOnceAndTheDeviceTriedEverySecond();
    void gpsdRelaysOnlyTheReceiversLines_data();
    void gpsdRelaysOnlyTheReceiversLines();
    void silentGpsdIsAskedThenLost_data();
    void silentGpsdIsAskedThenLost();
    void gpsdFailureIsWordedByWhetherItHadConnected_data();
    void gpsdFailureIsWordedByWhetherItHadConnected();
    void probeTakesALateLookupsAnswer();
};

void TestPortLink::aHandlerThatClosesOrReopensEndsTheRead_data()
{
    QTest::addColumn<bool>("reopen");
    QTest::newRow("closed") << false;
    QTest::newRow("reopened") << true;
}

// Both lines arrive in one read and the handler acts on the first. "$B" must be dropped in both
// rows: after a reopening the port is open again, yet the bytes belong to the opening that ended.
// A check of isOpen() alone would let "$B" through.
void TestPortLink::aHandlerThatClosesOrReopensEndsTheRead()
{
    QFETCH(bool, reopen);
    FakePlatform platform;
    Lines lines;
    link::PortLink port(platform, fakeMap());
    port.setSink(&lines);
    port.setComNumber(3);
    port.setOpen(true);
    QCOMPARE(platform.device.openings.back().path, std::string("/dev/fake-com3"));
    QCOMPARE(platform.device.openings.back().comNumber, 3);
    lines.onLine = [&] {
        // Cleared first so that "$C", read later on the new opening, does not close the port
        // again.
        lines.onLine = nullptr;
        port.setOpen(false);
        if (reopen)
            port.setOpen(true);
    };
    platform.device.arriving = "$A\n$B\n";
    platform.device.ready();
    QCOMPARE(lines.sentences, std::vector<std::string>{"$A"});
    QCOMPARE(port.isOpen(), reopen);
    QVERIFY(lines.stamps.at(0) && lines.stamps.at(0)->firstOfOpening);
    if (reopen) {
        // The new opening reads on as one of its own.
        platform.device.arriving = "$C\n";
        platform.device.ready();
        QCOMPARE(lines.sentences, (std::vector<std::string>{"$A", "$C"}));
        QVERIFY(lines.stamps.back() && lines.stamps.back()->firstOfOpening);
    }
}

// Follows the light through a read that leaves bytes behind, the read that drains them, the delay
// after it, and monitoring being switched off.
void TestPortLink::receiveLightStaysOnWhileBytesWait()
{
    FakePlatform platform;
    Lines lines;
    Said said;
    link::PortLink port(platform, fakeMap());
    port.setSink(&lines);
    port.setReports(said.reports());
    port.setComNumber(1);
    port.setOpen(true);
    platform.device.arriving = "$A\n";
    platform.device.ready(); // not monitored: no light
    port.setMonitoring(true);
    platform.device.arriving = "$B\n";
    // arriving is what the next read yields; waiting stays behind for the read after it. "$B"
    // therefore comes at the first ready() and "$C" at the second.
    platform.device.waiting = "$C\n";
    platform.device.ready();
    QCOMPARE(said.all, std::vector<std::string>{"light on"});
    platform.clock.advance(link::PortLink::kLightOffDelayMs * 3);
    QVERIFY(port.receiveLightLit()); // bytes still wait
    platform.device.ready();
    // The delay counts from the read that left nothing waiting: still lit at kLightOffDelayMs - 1,
    // out one millisecond later.
    platform.clock.advance(link::PortLink::kLightOffDelayMs - 1);
    QVERIFY(port.receiveLightLit());
    platform.clock.advance(1);
    QCOMPARE(said.all, (std::vector<std::string>{"light on", "light off"}));
    platform.device.arriving = "$D\n";
    platform.device.ready();
    // No clock step follows, so the second "light off" has to come from the switch itself and not
    // from the timer.
    port.setMonitoring(false);
    QCOMPARE(said.all, (std::vector<std::string>{"light on", "light off", "light on", "light off"}));
    QCOMPARE(lines.sentences, (std::vector<std::string>{"$A", "$B", "$C", "$D"}));
}

void TestPortLink::lossIsSaidOnceAndTheDeviceTriedEverySecond()
{
    FakePlatform platform;
    Lines lines;
    Said said;
    link::PortLink port(platform, fakeMap());
    port.setSink(&lines);
    link::PortLink::Reports reports = said.reports();
    // Replaces the recording callback with one that also drops the unfinished line. Without it
    // "$half" would stay in the assembly and come out joined to the next line as "$half$B".
    reports.sourceLost = [&] {
        lines.assembly.discardPartialLine();
        said.all.push_back("source lost");
    };
    port.setReports(reports);
    port.setDevicePath("/dev/fake-gps");
    port.setOpen(true);
    platform.device.arriving = "$A\n$half";
    platform.device.ready();
    // lost makes the next ready() end in a hang-up, while present = false makes the retries that
    // follow fail. Both are needed to see the link closed and still retrying.
    platform.device.lost = true;
    platform.device.present = false;
    platform.device.ready();
    QVERIFY(!port.isOpen());
    QVERIFY(port.retrying());
    QCOMPARE(said.all, (std::vector<std::string>{"source lost", "lost: Lost /dev/fake-gps: the device hung up"}));
    const std::size_t before = platform.device.openings.size();
    platform.clock.advance(3 * 1000);
    // Three tries, none explained: a retry must not scan for the device's holders.
    QCOMPARE(platform.device.openings.size(), before + 3);
    QVERIFY(!platform.device.openings.back().explainRefusal);
    // Still the two reports of the loss: the three failed tries added none.
    QCOMPARE(said.all.size(), std::size_t(2));
    platform.device.present = true;
    platform.clock.advance(1000);
    QVERIFY(port.isOpen());
    QVERIFY(!port.retrying());
    QCOMPARE(said.all.back(), std::string("back: /dev/fake-gps"));
    // The half line the device left is not glued to the first one after its return.
    platform.device.arriving = "$B\n";
    platform.device.ready();
    QCOMPARE(lines.sentences, (std::vector<std::string>{"$A", "$B"}));
    // The retries are over: nothing is tried any more.
    const std::size_t after = platform.device.openings.size();
    platform.clock.advance(5 * 1000);
    QCOMPARE(platform.device.openings.size(), after);
}

void TestPortLink::gpsdRelaysOnlyTheReceiversLines_data()
{
    QTest::addColumn<std::vector<std::string>>("reads");
    QTest::addColumn<std::vector<std::string>>("sentences");
    using L = std::vector<std::string>;
    // The version greeting is a JSON line as well, so it is set aside like the TPV report between
    // the two sentences.
    QTest::newRow("reports set aside")
        << L{kVersion, "$GPGLL,1\r\n{\"class\":\"TPV\"}\r\n$GPRMC,2\r\n"} << L{"$GPGLL,1", "$GPRMC,2"};
    // Both kinds of line are split here: "$GPG" and "LL,1" must join into one sentence, and
    // "{\"cla" must still be known as a report once its rest arrives.
    QTest::newRow("a line over two reads") << L{kVersion + "$GPG", "LL,1\r\n{\"cla", "ss\":\"SKY\"}\n"} << L{"$GPGLL,1"};
    // The first read leaves a line three characters over the limit with no line feed yet. The 100
    // characters after it belong to the same line, so they must go too instead of coming out as a
    // sentence of their own.
    QTest::newRow("an over-long line dropped whole")
        << L{kVersion + "$GP" + std::string(link::GpsdClient::kMaxLineLength, 'x'), std::string(100, 'y') + "\n$GPGLL,3\n"}
        << L{"$GPGLL,3"};
}

void TestPortLink::gpsdRelaysOnlyTheReceiversLines()
{
    QFETCH(std::vector<std::string>, reads);
    QFETCH(std::vector<std::string>, sentences);
    FakePlatform platform;
    Lines lines;
    Said said;
    link::PortLink port(platform, fakeMap());
    port.setSink(&lines);
    port.setReports(said.reports());
    port.setGpsdEndpoint({"gps.example", 2950});
    port.useGpsd(true);
    port.setOpen(true);
    // The port counts as open from the attempt on, before gpsd has accepted the connection.
    QVERIFY(port.isOpen());
    QCOMPARE(port.sourceName(), std::string("gpsd at gps.example:2950"));
    FakeStreamSocket &gpsd = *platform.sockets.at(0);
    QCOMPARE(gpsd.host(), std::string("gps.example"));
    gpsd.accept();
    // The watch request goes out on connecting, ahead of any word from gpsd.
    QCOMPARE(gpsd.written, std::string(link::GpsdClient::kWatchRequest));
    for (const std::string &read : reads)
        gpsd.send(read);
    QCOMPARE(lines.sentences, sentences);
    for (const auto &stamp : lines.stamps)
        QVERIFY(!stamp); // gpsd's relay says nothing of the receiver's timing
    QCOMPARE(said.all, std::vector<std::string>());
}

void TestPortLink::silentGpsdIsAskedThenLost_data()
{
    QTest::addColumn<std::string>("answer");
    QTest::addColumn<std::vector<std::string>>("said");
    using L = std::vector<std::string>;
    QTest::newRow("no answer") << std::string()
                               << L{"source lost", "lost: gpsd at 127.0.0.1:2947 does not answer"};
    // The test sends this answer in two rounds, yet one notice is expected.
    QTest::newRow("no receiver, said once")
        << std::string(R"({"class":"DEVICES","devices":[]})" "\r\n")
        << L{"notice: gpsd at 127.0.0.1:2947 has no receiver"};
    QTest::newRow("a receiver") << std::string(R"({"class":"DEVICES","devices":[{"path":"/dev/ttyACM0"}]})" "\n") << L{};
}

// After kQuietLimitMs of silence the link asks for the devices. An answer starts the wait anew;
// with none, the connection ends after a further kAnswerLimitMs.
void TestPortLink::silentGpsdIsAskedThenLost()
{
    QFETCH(std::string, answer);
    QFETCH(std::vector<std::string>, said);
    FakePlatform platform;
    Lines lines;
    Said reports;
    link::PortLink port(platform, fakeMap());
    port.setSink(&lines);
    port.setReports(reports.reports());
    port.setGpsdEndpoint({"127.0.0.1", 2947});
    port.useGpsd(true);
    port.setOpen(true);
    FakeStreamSocket &gpsd = *platform.sockets.at(0);
    gpsd.accept();
    gpsd.send(kVersion);
    // Drops the watch request, so that the comparison below sees the devices request alone.
    gpsd.written.clear();
    // Asked at each silence; an answer keeps the connection, none ends it.
    for (int round = 0; round < (answer.empty() ? 1 : 2); ++round) {
        platform.clock.advance(link::GpsdClient::kQuietLimitMs);
        QCOMPARE(gpsd.written, std::string(link::GpsdClient::kDevicesRequest));
        gpsd.written.clear();
        if (!answer.empty())
            gpsd.send(answer);
        else
            platform.clock.advance(link::GpsdClient::kAnswerLimitMs);
    }
    QCOMPARE(reports.all, said);
    QCOMPARE(gpsd.isOpen(), !answer.empty());
}

void TestPortLink::gpsdFailureIsWordedByWhetherItHadConnected_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<std::string>("said");
    // The endpoint is set as plain "::1"; the name puts brackets round it to keep the address
    // apart from the port.
    QTest::newRow("refused") << false << std::string("lost: gpsd at [::1]:2947 does not answer: Connection refused");
    QTest::newRow("dropped") << true << std::string("lost: Lost gpsd at [::1]:2947: Connection refused");
}

void TestPortLink::gpsdFailureIsWordedByWhetherItHadConnected()
{
    QFETCH(bool, connected);
    QFETCH(std::string, said);
    FakePlatform platform;
    Lines lines;
    Said reports;
    link::PortLink port(platform, fakeMap());
    port.setSink(&lines);
    port.setReports(reports.reports());
    port.setGpsdEndpoint({"::1", 2947});
    port.useGpsd(true);
    port.setOpen(true);
    FakeStreamSocket &gpsd = *platform.sockets.at(0);
    // Accepting and greeting first turns the same failure from "does not answer" into "Lost".
    if (connected) {
        gpsd.accept();
        gpsd.send(kVersion);
    }
    gpsd.fail("Connection refused");
    QCOMPARE(reports.all.at(1), said);
    // Tried again each second, and the loss is not said again.
    platform.clock.advance(1000);
    // One connect from setOpen() and one from the retry, both on the same socket object, so the
    // reference stays good throughout.
    QCOMPARE(gpsd.connects, 2);
    gpsd.fail("Connection refused");
    platform.clock.advance(1000);
    QCOMPARE(gpsd.connects, 3);
    gpsd.accept();
    gpsd.send(kVersion);
    QCOMPARE(reports.all.size(), std::size_t(4));
    QCOMPARE(reports.all.back(), std::string("back: gpsd at [::1]:2947"));
}

// A name whose lookup outlasts the question: "no gpsd" for now, and gpsd's answer once it comes.
void TestPortLink::probeTakesALateLookupsAnswer()
{
    FakePlatform platform;
    link::GpsdProbe probe(platform.newStreamSocket(), platform.clock, {"pi.local", 2947}, 500);
    FakeStreamSocket &gpsd = *platform.sockets.at(0);
    int changes = 0;
    probe.onAnswerChanged = [&] {
        ++changes;
        QVERIFY(probe.answer().has_value()); // asked from its handler: no second question
    };
    // Reading the answer is what starts the question: there is no value yet, and the probe is
    // asking from here on.
    QCOMPARE(probe.answer(), std::optional<bool>());
    QVERIFY(probe.asking());
    platform.clock.advance(500);
    QCOMPARE(changes, 1);
    QCOMPARE(probe.answer(), std::optional(false));
    QCOMPARE(gpsd.connects, 1); // one lookup at a time
    gpsd.accept();
    QCOMPARE(gpsd.written, std::string("?DEVICES;\n"));
    // The device list is empty and the answer is still true: it tells whether gpsd is there, not
    // whether it has a receiver.
    gpsd.send(kVersion + R"({"class":"DEVICES","devices":[]})" "\r\n");
    QCOMPARE(changes, 2);
    QCOMPARE(probe.answer(), std::optional(true));
    // The answer() call just above began a new question while returning the last known answer.
    QVERIFY(probe.asking()); // asked again
    // A gpsd that takes the connection and says nothing is given up at the deadline.
    gpsd.accept();
    platform.clock.advance(500);
    QCOMPARE(probe.answer(), std::optional(false));
    QCOMPARE(changes, 3);
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestPortLink)
#include "tst_port_link.moc"
