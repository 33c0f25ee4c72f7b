// The port link on real pseudo-terminals through the POSIX links, served by a Qt loop as the
// window serves them, and wired to the line assembly as the window wires it: every read into
// the assembly, a line at each line feed.
#include "serial/serial_test_support.h"

#include "app/qt_reactor.h"
#include "core/clock.h"
#include "core/errors.h"
#include "link/port_link.h"
#include "link/posix/posix_links.h"
#include "serial/line_assembly.h"

#include <QRegularExpression>
#include <QSerialPort>
#include <QTest>

#include <functional>
#include <memory>

#include <sys/resource.h>
#include <termios.h>

using namespace tolvanic;
using tolvanic::test::MappedPty;

Q_DECLARE_METATYPE(std::vector<std::string>)

namespace {

constexpr int kCom = 5;

// The window's wiring, plus a record of what each line could see and of the link's reports.
struct Receiver final : link::PortSink {
    explicit Receiver(link::PortLink &p) : port(p)
    {
        port.setSink(this);
        link::PortLink::Reports reports;
        reports.lossReported = [this](const std::string &message) { losses.push_back(message); };
        reports.receiveLight = [this](bool lit) { light.push_back(lit); };
        port.setReports(std::move(reports));
        lines.setRawSentenceHandler([this](const std::string &s) {
            if (delivered.empty() || delivered.back() != '\n')
                lineFeedNotDeliveredFirst = true;
            sentences.push_back(s);
        });
    }
    ~Receiver() override { port.setSink(nullptr); }

    void portBytes(const std::optional<PortRead> &stamp, std::string_view bytes, const std::function<bool()> &stillCurrent) override
    {
        if (stamp)
            stamps.push_back({*stamp, delivered.size()});
        litOnDelivery.push_back(port.receiveLightLit());
        ++reads;
        lines.appendBytes(bytes, {[this](std::exception_ptr) {
                                      ++lineEvents;
                                      if (afterLine)
                                          afterLine();
                                  },
                                  [this](std::string_view run) {
                                      delivered.append(run);
                                      maxBuffer = std::max(maxBuffer, lines.LineBuffer().size());
                                  },
                                  stillCurrent});
    }

    void open() { port.setOpen(true); }

    struct Stamp {
        PortRead read;
        std::size_t deliveredBefore;
    };

    link::PortLink &port;
    LineAssembly lines;
    std::string delivered; // what reached the line assembly
    std::vector<std::string> sentences;
    std::vector<Stamp> stamps;
    std::vector<std::string> losses;
    std::vector<bool> light;
    std::vector<bool> litOnDelivery;
    int reads = 0;
    int lineEvents = 0;
    std::function<void()> afterLine;
    std::size_t maxBuffer = 0;
    bool lineFeedNotDeliveredFirst = false;
};

std::int64_t cpuMicroseconds()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1'000'000LL + usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
}

speed_t lineSpeed(int fd)
{
    termios t {};
    ::tcgetattr(fd, &t);
    return ::cfgetispeed(&t);
}

} // namespace

class TestPortLinkOnPtys : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup() { test::unplugAll(); }

    void lineDelivery_data();
    void lineDelivery();
    void lineFeedsEndLines_data();
    void lineFeedsEndLines();
    void everyLineComesAfterItsBytes();
    void garbageWithoutLineFeedsStaysBounded();
    void baudChangeOnOpenPort_data();
    void baudChangeOnOpenPort();
    void unplugClosesAtOnceAndReplugReopens();
    void receiveLightFollowsDeliveries();
    void closingInsideAHandlerStopsTheDelivery();
    void refusalsAreSerialErrors();
    void reopeningInsideAHandlerStartsAfresh();
    void readsAreStampedBeforeTheirBytes();

private:
    QtReactor m_reactor;
    link::posix::PosixLinks m_links{m_reactor};
    std::unique_ptr<MappedPty> m_receiver;
    std::unique_ptr<link::PortLink> m_port;
};

void TestPortLinkOnPtys::init()
{
    m_port.reset();
    m_receiver.reset(); // first: the new pseudo-terminal may get the old one's number
    test::unplugAll();
    m_receiver = std::make_unique<MappedPty>(kCom);
    QVERIFY2(m_receiver->ok(), m_receiver->error().c_str());
    m_port = std::make_unique<link::PortLink>(m_links, test::isolatedMap());
    m_port->setComNumber(kCom);
}

void TestPortLinkOnPtys::lineDelivery_data()
{
    QTest::addColumn<std::vector<std::string>>("pieces");
    QTest::addColumn<std::vector<std::string>>("expected");

    const std::string gll = "$GPGLL,4916.45,N,12311.12,W,225444,A*1D";
    QTest::newRow("GLL with CR LF in three pieces")
        << std::vector<std::string>{gll.substr(0, 12), gll.substr(12) + "\r", "\n"} << std::vector<std::string>{gll};
    QTest::newRow("two sentences in one delivery")
        << std::vector<std::string>{"$GPGGA,1*00\r\n$GPRMC,2*00\r\n"}
        << std::vector<std::string>{"$GPGGA,1*00", "$GPRMC,2*00"};
    QTest::newRow("line feed at the head of the next delivery")
        << std::vector<std::string>{"$GPGLL,1*00\r", "\n$GPGLL,2*00\r\n"}
        << std::vector<std::string>{"$GPGLL,1*00", "$GPGLL,2*00"};
    QTest::newRow("blank and tab before, blank after, blank inside kept")
        << std::vector<std::string>{" \t$GPGLL,49 16.45*1D \r\n"} << std::vector<std::string>{"$GPGLL,49 16.45*1D"};
    QTest::newRow("bare CR LF gives an empty sentence")
        << std::vector<std::string>{"\r\n"} << std::vector<std::string>{""};
    QTest::newRow("zero byte inside the line stays")
        << std::vector<std::string>{std::string("$GP\0GLL\r\n", 9)} << std::vector<std::string>{std::string("$GP\0GLL", 7)};
    QTest::newRow("no line feed yet, no line")
        << std::vector<std::string>{"$GPGLL,1*00\r"} << std::vector<std::string>{};
}

void TestPortLinkOnPtys::lineDelivery()
{
    QFETCH(std::vector<std::string>, pieces);
    QFETCH(std::vector<std::string>, expected);
    Receiver rx(*m_port);
    rx.open();

    std::string written;
    for (const std::string &piece : pieces) {
        QVERIFY(m_receiver->write(piece));
        written += piece;
        // Each piece arrives before the next is written, so the pieces really are separate.
        QTRY_COMPARE(rx.delivered, written);
    }
    QCOMPARE(rx.sentences, expected);
    QVERIFY2(!rx.lineFeedNotDeliveredFirst, "a line event came before the bytes ahead of its line feed");
}

void TestPortLinkOnPtys::lineFeedsEndLines_data()
{
    QTest::addColumn<std::vector<std::string>>("pieces");
    QTest::addColumn<int>("matches");

    QTest::newRow("each line feed, also back to back") << std::vector<std::string>{"a\nb\n\n"} << 3;
    QTest::newRow("carriage returns alone are no line end") << std::vector<std::string>{"$GPGGA\r$GPRMC\r"} << 0;
    QTest::newRow("no line feed, no report") << std::vector<std::string>{"$GPGGA,$gpgga,"} << 0;
    QTest::newRow("line split over two deliveries")
        << std::vector<std::string>{"$GPR", "MC,1\r\n"} << 1;
}

void TestPortLinkOnPtys::lineFeedsEndLines()
{
    QFETCH(std::vector<std::string>, pieces);
    QFETCH(int, matches);
    Receiver rx(*m_port);
    rx.open();

    std::string written;
    for (const std::string &piece : pieces) {
        QVERIFY(m_receiver->write(piece));
        written += piece;
        QTRY_COMPARE(rx.delivered, written);
    }
    QCOMPARE(rx.lineEvents, matches);
}

void TestPortLinkOnPtys::everyLineComesAfterItsBytes()
{
    Receiver rx(*m_port);
    rx.open();

    // One read, two lines: each goes out after its own bytes and before the next line's.
    QVERIFY(m_receiver->write("$GPGLL,1*00\r\n$GPRMC,2*00\r\n"));
    QTRY_COMPARE(rx.lineEvents, 2);
    QVERIFY2(!rx.lineFeedNotDeliveredFirst, "a line event came before the bytes ahead of its line feed");
    QCOMPARE(rx.sentences, (std::vector<std::string>{"$GPGLL,1*00", "$GPRMC,2*00"}));
    QCOMPARE(rx.lines.LineBuffer(), std::string());
}

void TestPortLinkOnPtys::garbageWithoutLineFeedsStaysBounded()
{
    Receiver rx(*m_port);
    rx.open();
    std::string garbage;
    for (int i = 0; i < 50'000; ++i)
        garbage.push_back(static_cast<char>(i % 251 == 10 ? 11 : i % 251)); // every byte but LF
    for (std::size_t at = 0; at < garbage.size(); at += 3000) {
        QVERIFY(m_receiver->write(std::string_view(garbage).substr(at, 3000)));
        QTRY_COMPARE(rx.delivered.size(), std::min(garbage.size(), at + 3000));
    }
    QVERIFY(rx.maxBuffer <= LineAssembly::kMaxLineBytes);
    QVERIFY(rx.sentences.empty());

    // The stream recovers at the next line feed; at most the garbage tail precedes the sentence.
    QVERIFY(m_receiver->write("\r\n$GPGLL,1*00\r\n"));
    QTRY_COMPARE(rx.sentences.size(), std::size_t(2));
    QCOMPARE(rx.sentences.back(), std::string("$GPGLL,1*00"));
}

void TestPortLinkOnPtys::baudChangeOnOpenPort_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("speed");
    QTest::newRow("4800") << 4800 << int(B4800);
    QTest::newRow("115200") << 115200 << int(B115200);
    QTest::newRow("300") << 300 << int(B300);
}

void TestPortLinkOnPtys::baudChangeOnOpenPort()
{
    QFETCH(int, baud);
    QFETCH(int, speed);
    Receiver rx(*m_port);
    rx.open();
    QCOMPARE(lineSpeed(m_receiver->pty().slaveFd()), speed_t(B9600));

    m_port->setBaud(baud);
    QVERIFY(m_port->isOpen());
    QCOMPARE(m_port->baud(), baud);
    QCOMPARE(lineSpeed(m_receiver->pty().slaveFd()), speed_t(speed));

    // Still receiving on the same opening.
    QVERIFY(m_receiver->write("$GPGLL,1*00\r\n"));
    QTRY_COMPARE(rx.sentences.size(), std::size_t(1));
}

void TestPortLinkOnPtys::unplugClosesAtOnceAndReplugReopens()
{
    Receiver rx(*m_port);
    rx.open();
    QVERIFY(m_receiver->write("$GPGLL,1*00\r\n$GPGL"));
    QTRY_COMPARE(rx.sentences.size(), std::size_t(1));

    m_receiver->pty().closeMaster();
    QTRY_COMPARE(rx.losses.size(), std::size_t(1));
    QVERIFY(!m_port->isOpen());
    // The reason is the device's own at the loss: a hang-up, or the error of a read that came
    // just before it; never an errno left over from an earlier call.
    const QString message = QString::fromStdString(rx.losses.front());
    QVERIFY2(QRegularExpression("^Lost " + QRegularExpression::escape(QString::fromLatin1(m_receiver->path()))
                                + ": (the device hung up|Input/output error)$")
                 .match(message)
                 .hasMatch(),
             qPrintable(message));

    // A dead device must not keep the loop busy: over a stretch of idle waiting the process
    // uses a small share of one core, and nothing is reported twice.
    const std::int64_t cpuBefore = cpuMicroseconds();
    QTest::qWait(500);
    QVERIFY2(cpuMicroseconds() - cpuBefore < 250'000, "CPU busy after the device vanished");
    QCOMPARE(rx.losses.size(), std::size_t(1));

    // Gone for good: reopening is refused, with a reason.
    m_receiver->unplug();
    QVERIFY_THROWS_EXCEPTION(SerialError, m_port->setOpen(true));
    QVERIFY(!m_port->isOpen());

    // The receiver is plugged in again as the same COM number.
    MappedPty replugged(kCom);
    rx.open();
    QVERIFY(replugged.write("A,2*00\r\n$GPRMC,3*00\r\n"));
    QTRY_COMPARE(rx.sentences.size(), std::size_t(3));
    QCOMPARE(rx.sentences.back(), std::string("$GPRMC,3*00"));
    QCOMPARE(rx.losses.size(), std::size_t(1));
}

void TestPortLinkOnPtys::receiveLightFollowsDeliveries()
{
    Receiver rx(*m_port);
    m_port->setMonitoring(true);
    rx.open();
    QVERIFY(m_receiver->write("$GPGLL,1*00\r\n"));
    QTRY_COMPARE(rx.light, (std::vector<bool>{true, false}));
    // Lit before the bytes reach the handler.
    QVERIFY(!rx.litOnDelivery.empty());
    QVERIFY(std::all_of(rx.litOnDelivery.begin(), rx.litOnDelivery.end(), [](bool lit) { return lit; }));
    QVERIFY(!m_port->receiveLightLit());

    // With monitoring off the light stays dark; the bytes come all the same.
    m_port->setMonitoring(false);
    QVERIFY(m_receiver->write("$GPGLL,2*00\r\n"));
    QTRY_COMPARE(rx.sentences.size(), std::size_t(2));
    QCOMPARE(rx.light.size(), std::size_t(2));
    QVERIFY(!m_port->receiveLightLit());

    // Switching monitoring off puts out a lit light at once.
    m_port->setMonitoring(true);
    rx.afterLine = [this] { m_port->setMonitoring(false); };
    QVERIFY(m_receiver->write("$GPGLL,3*00\r\n"));
    QTRY_COMPARE(rx.light, (std::vector<bool>{true, false, true, false}));
}

void TestPortLinkOnPtys::closingInsideAHandlerStopsTheDelivery()
{
    Receiver rx(*m_port);
    rx.open();
    rx.afterLine = [this] { m_port->setOpen(false); };
    QVERIFY(m_receiver->write("$GPGLL,1*00\r\n$GPGLL,2*00\r\n"));
    QTRY_COMPARE(rx.sentences.size(), std::size_t(1));
    QVERIFY(!m_port->isOpen());
    const int reads = rx.reads;
    QTest::qWait(200);
    QCOMPARE(rx.reads, reads);
    QCOMPARE(rx.delivered, std::string("$GPGLL,1*00\r\n"));
}

void TestPortLinkOnPtys::refusalsAreSerialErrors()
{
    link::PortLink unmapped(m_links, test::isolatedMap());
    unmapped.setComNumber(kCom + 1);
    try {
        unmapped.setOpen(true);
        QFAIL("opened a device that does not exist");
    } catch (const SerialError &e) {
        QCOMPARE(QByteArray(e.what()), QByteArray("COM6 (/nonexistent/tolvanic-com6): the device is not there (COM6 maps to "
                                                  "/nonexistent/tolvanic-com6: plug the receiver in, or map COM6 to its "
                                                  "device with [PortMap] or TOLVANIC_COM6)"));
    }
    QVERIFY(!unmapped.isOpen());

    // Another program holds the device (Qt's lock file, as any serial terminal takes it).
    QSerialPort other(QString::fromLatin1(m_receiver->path()));
    QVERIFY(other.open(QIODevice::ReadWrite));
    try {
        m_port->setOpen(true);
        QFAIL("opened a device that another program holds");
    } catch (const SerialError &e) {
        QVERIFY2(QByteArray(e.what()).contains("in use"), e.what());
    }
    QVERIFY(!m_port->isOpen());
    other.close();
    m_port->setOpen(true);
    QVERIFY(m_port->isOpen());
}

// The bytes of an opening that is over never make a line of the next one: a handler that closes
// and opens the port again drops the rest of the read under way.
void TestPortLinkOnPtys::reopeningInsideAHandlerStartsAfresh()
{
    Receiver rx(*m_port);
    rx.open();
    rx.afterLine = [&] {
        if (rx.lineEvents == 1) {
            m_port->setOpen(false);
            m_port->setOpen(true);
        }
    };
    QVERIFY(m_receiver->write("$GPGLL,1*00\r\n$GPGLL,2*00\r\n$GPGL"));
    QTRY_COMPARE(rx.lineEvents, 1);
    QVERIFY(m_port->isOpen());
    QCOMPARE(rx.delivered, std::string("$GPGLL,1*00\r\n"));

    QVERIFY(m_receiver->write("$GPRMC,3*00\r\n"));
    QTRY_COMPARE(rx.lineEvents, 2);
    QCOMPARE(rx.sentences, (std::vector<std::string>{"$GPGLL,1*00", "$GPRMC,3*00"}));
}

// The stamps that the clock check's burst timing is fed with: one per read, ahead of its bytes,
// on the monotonic clock, the first read of each opening marked.
void TestPortLinkOnPtys::readsAreStampedBeforeTheirBytes()
{
    Receiver rx(*m_port);
    const std::vector<Receiver::Stamp> &stamps = rx.stamps;
    m_port->setBaud(4800);
    rx.open();

    const std::int64_t before = monotonicMilliseconds();
    QVERIFY(m_receiver->write("a\n"));
    QTRY_COMPARE(rx.delivered, std::string("a\n"));
    QTest::qWait(150);
    QVERIFY(m_receiver->write("b\n"));
    QTRY_COMPARE(rx.delivered, std::string("a\nb\n"));
    m_port->setOpen(false);
    m_port->setOpen(true);
    QVERIFY(m_receiver->write("c\n"));
    QTRY_COMPARE(rx.delivered, std::string("a\nb\nc\n"));

    QCOMPARE(stamps.size(), std::size_t(3));
    QCOMPARE(stamps[0].deliveredBefore, std::size_t(0));
    QCOMPARE(stamps[1].deliveredBefore, std::size_t(2));
    QCOMPARE(stamps[2].deliveredBefore, std::size_t(4));
    QVERIFY(stamps[0].read.firstOfOpening && !stamps[1].read.firstOfOpening && stamps[2].read.firstOfOpening);
    QVERIFY(stamps[0].read.baud == 4800 && stamps[1].read.baud == 4800);
    QVERIFY(stamps[0].read.steadyMs >= before);
    QVERIFY(stamps[1].read.steadyMs - stamps[0].read.steadyMs >= 150);
    QVERIFY(stamps[2].read.steadyMs <= monotonicMilliseconds());
}

QTEST_GUILESS_MAIN(TestPortLinkOnPtys)
#include "tst_port_link_ptys.moc"
