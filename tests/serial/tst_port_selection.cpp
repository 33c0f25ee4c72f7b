// The port and baud lists' handlers with the real serial component, ports being
// pseudo-terminals plugged in as COM numbers.
#include "serial_test_support.h"

#include "core/display_fields.h"
#include "serial/line_assembly.h"
#include "serial/port_selection.h"
#include "serial/port_link_support.h"

#include <QSerialPort>
#include <QTest>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>

#include <termios.h>

using namespace tolvanic;
using tolvanic::test::MappedPty;

// Drives PortSelection through the calls the window makes and checks the lists, the link and the
// display fields after each. Bytes written to a pseudo-terminal reach the PortLink through Qt's
// event loop, pass the sink into LineAssembly and end in a counter, which proves that the link
// listens on the port it claims. Every test starts from a new model and link made by init, plugs
// in its ports before setUpSerialLink, and leaves the teardown to cleanup. The metatypes let
// vectors serve as data columns.
Q_DECLARE_METATYPE(std::vector<int>)
Q_DECLARE_METATYPE(std::vector<std::string>)

class TestPortSelection : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void setUpOpensTheFirstPort_data();
    void setUpOpensTheFirstPort();
    void selectingAnotherPortMovesTheLink();
    void selectingAPortHeldElsewhereLeavesItClosed();
    void selectingNoEntryLeavesThePortClosed();
    void rescanRebuildsAndMovesToTheFirstPort();
    void rescanWithNoPortKeepsAnOpenPort();
    void baudChangeAppliesToTheOpenPort();
    void validateStoredPort_data();
    void validateStoredPort();
    void activityTickShowsLines();
    void storedGpsdWaitsForItsAnswer_data();
    void storedGpsdWaitsForItsAnswer();

private:
    void plugIn(const std::vector<int> &coms);
    // Needs the port plugged in and the link open on it.
    std::string sentenceVia(int com, const std::string &line);

    // Keyed by COM number; erasing an entry unplugs that port.
    std::map<int, std::unique_ptr<MappedPty>> m_ports;
    // Declared before m_serial, which uses its links, so that it is destroyed after it. It is
    // shared by all the tests, while the objects below are made anew for each.
    test::QtLinks m_qt;
    std::unique_ptr<link::PortLink> m_serial;
    std::unique_ptr<LineAssembly> m_lines;
    std::unique_ptr<test::LinesSink> m_sink;
    std::unique_ptr<DisplayFields> m_display;
    std::unique_ptr<PortSelection> m_model;
    int m_modelChanges = 0;
    int m_lineEvents = 0;
};

// Runs before each data row. The previous cleanup has already destroyed the model and the link, so
// nothing still uses the lines, sink and display that are replaced here.
void TestPortSelection::init()
{
    test::unplugAll();
    // The link and the presence check get the same map, so that a COM number means the same device
    // to both. Ports plugged in later are still found.
    const ComPortMap map = test::isolatedMap();
    m_serial = std::make_unique<link::PortLink>(m_qt.links, map);
    m_lines = std::make_unique<LineAssembly>();
    m_sink = std::make_unique<test::LinesSink>(*m_lines);
    m_display = std::make_unique<DisplayFields>();
    m_model = std::make_unique<PortSelection>(*m_serial, *m_lines, *m_display,
                                              [map](int n) { return PortPresent(map, n); });
    m_model->onModelChanged = [this] { ++m_modelChanges; };
    // The counters are members of the one test object and would otherwise carry over from the row
    // before.
    m_modelChanges = 0;
    m_lineEvents = 0;
    m_lines->setRawSentenceHandler([this](const std::string &) { ++m_lineEvents; });
    m_serial->setSink(m_sink.get());
}

// The order matters: the model works on the link, so it goes first, and the link closes its device
// before the pseudo-terminals disappear.
void TestPortSelection::cleanup()
{
    m_model.reset();
    m_serial.reset();
    m_ports.clear();
    test::unplugAll();
}

void TestPortSelection::plugIn(const std::vector<int> &coms)
{
    for (const int com : coms) {
        m_ports[com] = std::make_unique<MappedPty>(com);
        QVERIFY2(m_ports[com]->ok(), m_ports[com]->error().c_str());
    }
}

// The sentence that arrives through the link when COM `com` sends `line`.
std::string TestPortSelection::sentenceVia(int com, const std::string &line)
{
    // Counting events instead of comparing texts lets an empty line or a repeated sentence count
    // as an arrival. The count is taken before the write so that no arrival can be missed.
    const int before = m_lineEvents;
    // Failures come back as bracketed text, so that the caller's QCOMPARE shows what went wrong in
    // place of the sentence.
    if (!m_ports.at(com)->write(line + "\r\n"))
        return "(write failed)";
    // Waiting this way keeps the event loop running, without which the link would not read its
    // device.
    if (!QTest::qWaitFor([&] { return m_lineEvents > before; }))
        return "(no line event)";
    return m_lines->CurrentSentence();
}

void TestPortSelection::setUpOpensTheFirstPort_data()
{
    QTest::addColumn<std::vector<int>>("present");
    QTest::addColumn<std::vector<std::string>>("entries");

    // Plugged in out of order on purpose: the list must be sorted by number, with COM3 before
    // COM12, where sorting by text would put COM12 first.
    QTest::newRow("COM3 and COM12") << std::vector<int>{12, 3} << std::vector<std::string>{"COM3", "COM12"};
    QTest::newRow("COM1 to COM15, in order") << std::vector<int>{15, 1, 9, 14}
                                             << std::vector<std::string>{"COM1", "COM9", "COM14", "COM15"};
    QTest::newRow("no port at all") << std::vector<int>{} << std::vector<std::string>{};
}

void TestPortSelection::setUpOpensTheFirstPort()
{
    QFETCH(std::vector<int>, present);
    QFETCH(std::vector<std::string>, entries);
    plugIn(present);

    m_model->setUpSerialLink();

    QCOMPARE(m_model->portList.entries, entries);
    QCOMPARE(m_model->baudList.entries,
             (std::vector<std::string>{"300", "600", "1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"}));
    // Index 5 is 9600, the speed set up by default.
    QCOMPARE(m_model->baudList.selectedIndex, 5);
    QCOMPARE(m_model->baudList.text, std::string("9600"));
    QCOMPARE(m_serial->baud(), 9600);
    QVERIFY(m_modelChanges > 0);
    // With no port the baud list is still filled and set, but nothing is selected and the link
    // stays closed.
    if (entries.empty()) {
        QCOMPARE(m_model->portList.selectedIndex, -1);
        QVERIFY(!m_serial->isOpen());
        return;
    }
    QCOMPARE(m_model->portList.selectedIndex, 0);
    QCOMPARE(m_model->portList.text, entries.front());
    QVERIFY(m_serial->isOpen());
    QVERIFY(m_serial->monitoring());
    // Drops the "COM" prefix: "COM12" gives 12.
    const int first = std::stoi(entries.front().substr(3));
    QCOMPARE(m_serial->comNumber(), first);
    QCOMPARE(sentenceVia(first, "$GPGLL,first"), std::string("$GPGLL,first"));
}

void TestPortSelection::selectingAnotherPortMovesTheLink()
{
    plugIn({3, 12});
    m_model->setUpSerialLink();
    // A tick before any line has come, so that the Active background below can only be due to the
    // sentence from COM3.
    m_model->activityTick();
    QCOMPARE(sentenceVia(3, "$GPGLL,on3"), std::string("$GPGLL,on3"));
    m_model->activityTick();
    QCOMPARE(m_model->portList.background, Background::Active);
    // Values from the old receiver, set so that clearing them can be seen; after the move they
    // would be wrong.
    m_display->set(Field::Time, "12:00:00");
    m_display->set(Field::Date, "01/02/2026");
    m_display->set(Field::Locator, "JO01AB");

    m_model->portList.select(1);
    m_model->portChosen();

    QVERIFY(m_serial->isOpen());
    QCOMPARE(m_serial->comNumber(), 12);
    QCOMPARE(m_serial->baud(), 9600);
    // The change of port resets the background at once, without waiting for a tick.
    QCOMPARE(m_model->portList.background, Background::Window);
    for (const Field f : {Field::Time, Field::Date, Field::Locator})
        QCOMPARE(m_display->get(f), std::string(kNoValue));
    // Sending on COM12 shows that the link really reads the new device and did not merely change
    // its number.
    QCOMPARE(sentenceVia(12, "$GPGLL,on12"), std::string("$GPGLL,on12"));
}

void TestPortSelection::selectingAPortHeldElsewhereLeavesItClosed()
{
    plugIn({3, 7});
    m_model->setUpSerialLink();
    // Taken only after set-up, which opened COM3 and left COM7 free.
    QSerialPort otherProgram(QString::fromLatin1(m_ports.at(7)->path()));
    QVERIFY(otherProgram.open(QIODevice::ReadWrite));

    m_model->portList.select(1);
    m_model->portChosen(); // refused: no message, nothing thrown

    QVERIFY(!m_serial->isOpen());
    QCOMPARE(m_model->portList.text, std::string("COM7"));
    QCOMPARE(m_model->portList.background, Background::Window);

    // Listed all the same: a port in use is present.
    m_model->rescan();
    QCOMPARE(m_model->portList.entries, (std::vector<std::string>{"COM3", "COM7"}));
}

void TestPortSelection::selectingNoEntryLeavesThePortClosed()
{
    plugIn({3});
    m_model->setUpSerialLink();
    QVERIFY(m_serial->isOpen());

    // A text typed into the field names no entry: the port closes and stays closed.
    m_model->portList.selectedIndex = -1;
    // The text matches a port that is present, but the index of -1 decides: the text is not looked
    // up in the list.
    m_model->portList.text = "COM3";
    m_model->portChosen();
    QVERIFY(!m_serial->isOpen());

    // An empty text field stops before the port is touched.
    m_model->openPort(3);
    QVERIFY(m_serial->isOpen());
    m_model->portList.select(-1);
    m_model->portChosen();
    QVERIFY(m_serial->isOpen());
}

void TestPortSelection::rescanRebuildsAndMovesToTheFirstPort()
{
    plugIn({12});
    m_model->setUpSerialLink();
    QCOMPARE(m_serial->comNumber(), 12);

    // COM3 appears, COM5 is held by another process: all three are present.
    plugIn({3, 5});
    test::HeldByChild holder(m_ports.at(5)->pty().slavePath());
    QVERIFY(holder.holding());
    m_model->rescan();

    // The list is rebuilt in order of number, and the busy COM5 is kept in it.
    QCOMPARE(m_model->portList.entries, (std::vector<std::string>{"COM3", "COM5", "COM12"}));
    QCOMPARE(m_model->portList.selectedIndex, 0);
    QVERIFY(m_serial->isOpen());
    // The link leaves COM12, although that port is still present and was open, because a rescan
    // moves to the first entry.
    QCOMPARE(m_serial->comNumber(), 3);
    QCOMPARE(sentenceVia(3, "$GPGLL,moved"), std::string("$GPGLL,moved"));
}

void TestPortSelection::rescanWithNoPortKeepsAnOpenPort()
{
    plugIn({4});
    m_model->setUpSerialLink();
    QVERIFY(m_serial->isOpen());
    m_display->set(Field::Locator, "JO01AB");

    // The receiver's mapping goes away; the open device itself stays.
    qunsetenv(test::comVariable(4).constData());
    m_model->rescan();

    QVERIFY(m_model->portList.entries.empty());
    QCOMPARE(m_model->portList.text, std::string());
    // The fields are cleared even though the link stays open.
    QCOMPARE(m_display->get(Field::Locator), std::string(kNoValue));
    QVERIFY(m_serial->isOpen());
    QCOMPARE(sentenceVia(4, "$GPGLL,still"), std::string("$GPGLL,still"));
}

void TestPortSelection::baudChangeAppliesToTheOpenPort()
{
    plugIn({2});
    m_model->setUpSerialLink();
    m_display->set(Field::Date, "01/02/2026");

    // Index 4 is 4800.
    m_model->baudList.select(4);
    m_model->baudChosen();

    QVERIFY(m_serial->isOpen());
    QCOMPARE(m_serial->baud(), 4800);
    termios t {};
    // Terminal settings belong to the device, not to a descriptor, so the speed set by the link
    // can be read through the test's own descriptor.
    QCOMPARE(::tcgetattr(m_ports.at(2)->pty().slaveFd(), &t), 0);
    QCOMPARE(::cfgetospeed(&t), speed_t(B4800));
    QCOMPARE(m_display->get(Field::Date), std::string(kNoValue));

    // No entry selected: the speed stays.
    m_model->baudList.select(-1);
    m_model->baudChosen();
    QCOMPARE(m_serial->baud(), 4800);
}

// A stored port is accepted if its name occurs in the text of the list and the port is present
// now. The name may be part of a longer one: "COM1" occurs in "COM12", so COM1 is accepted once it
// is plugged in, though it is not an entry. With COM10 to COM15 the name occurs as well, but COM1
// is not present and is rejected.
void TestPortSelection::validateStoredPort_data()
{
    QTest::addColumn<std::vector<int>>("present");
    QTest::addColumn<std::vector<int>>("pluggedInLater");
    QTest::addColumn<std::vector<int>>("unpluggedLater");
    QTest::addColumn<int>("storedPort");
    QTest::addColumn<bool>("accepted");
    using V = std::vector<int>;

    QTest::newRow("first start: nothing stored") << V{3} << V{} << V{} << 0 << false;
    QTest::newRow("stored COM3 with COM1 and COM3") << V{1, 3} << V{} << V{} << 3 << true;
    QTest::newRow("COM1 found inside COM10, but not present") << V{10, 11, 12, 13, 14, 15} << V{} << V{} << 1 << false;
    QTest::newRow("COM1 found inside COM12, present but unlisted") << V{12} << V{1} << V{} << 1 << true;
    QTest::newRow("stored port listed but gone since") << V{3, 5} << V{} << V{5} << 5 << false;
    QTest::newRow("stored port not listed") << V{3} << V{} << V{} << 5 << false;
    QTest::newRow("no port at all") << V{} << V{} << V{} << 3 << false;
}

void TestPortSelection::validateStoredPort()
{
    QFETCH(std::vector<int>, present);
    QFETCH(std::vector<int>, pluggedInLater);
    QFETCH(std::vector<int>, unpluggedLater);
    QFETCH(int, storedPort);
    QFETCH(bool, accepted);
    plugIn(present);
    m_model->setUpSerialLink();
    // Recorded before the later changes, since accepting must leave the link exactly as set-up
    // left it.
    const bool wasOpen = m_serial->isOpen();
    const int openedOn = m_serial->comNumber();
    // No rescan follows, so the list still shows the ports of set-up while presence has changed.
    plugIn(pluggedInLater);
    for (const int com : unpluggedLater)
        m_ports.erase(com);

    m_model->storedPort = storedPort;
    m_model->validateStoredPort();

    // Accepting does not move the link to the stored port: with COM1 and COM3 present and COM3
    // stored, it stays on COM1, entry 0.
    if (accepted) {
        QCOMPARE(m_serial->isOpen(), wasOpen);
        QCOMPARE(m_serial->comNumber(), openedOn);
        QCOMPARE(m_model->portList.selectedIndex, 0);
        return;
    }
    QVERIFY(!m_serial->isOpen());
    QCOMPARE(m_serial->comNumber(), 0);
    QVERIFY(!m_serial->monitoring());
    QCOMPARE(m_model->portList.selectedIndex, -1);
    QCOMPARE(m_model->portList.text, std::string());
    // Rejecting clears the choice but does not rebuild the list: with COM3 and COM5 listed and
    // COM5 unplugged, both entries remain.
    QCOMPARE(m_model->portList.entries.size(), present.size());
}

void TestPortSelection::activityTickShowsLines()
{
    plugIn({6});
    m_model->setUpSerialLink();
    m_model->activityTick();
    QCOMPARE(m_model->portList.background, Background::Window);

    QCOMPARE(sentenceVia(6, ""), std::string()); // an empty line counts
    m_model->activityTick();
    QCOMPARE(m_model->portList.background, Background::Active);
    // No line has come since the last tick, so the background goes back: each tick shows only what
    // arrived after the one before.
    m_model->activityTick();
    QCOMPARE(m_model->portList.background, Background::Window);
}

// gpsd is asked in the background: a stored gpsd is judged at its first answer, as it would
// have been had the answer been there when the link was set up, unless the user has chosen
// meanwhile.
void TestPortSelection::storedGpsdWaitsForItsAnswer_data()
{
    QTest::addColumn<std::vector<int>>("present");
    QTest::addColumn<bool>("answers");
    // 0 means that the user chooses nothing before the answer comes.
    QTest::addColumn<int>("userChoosesCom");
    QTest::addColumn<bool>("textLoaded"); // the settings load has put "gpsd" in the list's text
    QTest::addColumn<std::vector<std::string>>("entries");
    QTest::addColumn<std::string>("chosen"); // empty: none, and the link closed
    using V = std::vector<int>;
    using E = std::vector<std::string>;
    // An accepted gpsd is treated like an accepted COM port: it is listed, but the link stays on
    // the first port.
    QTest::newRow("gpsd answers: the first port stays open") << V{3} << true << 0 << false << E{"COM3", "gpsd"} << std::string("COM3");
    QTest::newRow("gpsd answers and is the only entry: it opens") << V{} << true << 0 << false << E{"gpsd"} << std::string("gpsd");
    QTest::newRow("the only entry, its name loaded before: it opens") << V{} << true << 0 << true << E{"gpsd"} << std::string("gpsd");
    QTest::newRow("no gpsd: rejected like a missing port") << V{3} << false << 0 << true << E{"COM3"} << std::string();
    QTest::newRow("no gpsd, no port") << V{} << false << 0 << true << E{} << std::string();
    // gpsd turns out to be absent, which would normally close the link, but a choice made by the
    // user overrides the stored one.
    QTest::newRow("the user chose before the answer") << V{3, 5} << false << 5 << true << E{"COM3", "COM5"} << std::string("COM5");
}

void TestPortSelection::storedGpsdWaitsForItsAnswer()
{
    QFETCH(std::vector<int>, present);
    QFETCH(bool, answers);
    QFETCH(int, userChoosesCom);
    QFETCH(bool, textLoaded);
    QFETCH(std::vector<std::string>, entries);
    QFETCH(std::string, chosen);
    plugIn(present);
    // Empty until gpsd has answered, then whether it is there. The model reads it through the
    // callback, so assigning to it changes what the model sees next.
    std::optional<bool> answer;
    m_model->gpsdAnswers = [&answer] { return answer; };
    // With a port number of 0 the text decides: "gpsd" is a stored choice, where 0 alone means
    // that nothing was stored.
    m_model->storedPort = 0;
    m_model->storedPortText = "gpsd";
    m_model->setUpSerialLink();
    // Only the text is set, not the index, so the list names an entry it may not have yet.
    if (textLoaded)
        m_model->portList.text = m_model->storedPortText;
    m_model->validateStoredPort();
    // Not judged yet: the link stays as it was set up.
    QCOMPARE(m_serial->isOpen(), !present.empty());
    if (userChoosesCom != 0) {
        const std::string com = "COM" + std::to_string(userChoosesCom);
        const auto found = std::find(m_model->portList.entries.begin(), m_model->portList.entries.end(), com);
        // The index comes from the position of the name: with COM3 and COM5 listed, COM5 gives 1.
        m_model->portList.select(static_cast<int>(found - m_model->portList.entries.begin()));
        m_model->portChosen();
    }

    // Has to be set before gpsdAnswered(), which takes no argument and reads the answer through
    // the callback.
    answer = answers;
    m_model->gpsdAnswered();
    QCOMPARE(m_model->portList.entries, entries);
    QCOMPARE(m_model->portList.text, chosen);
    QCOMPARE(m_model->portList.selectedIndex, chosen.empty() ? -1 : static_cast<int>(std::find(entries.begin(), entries.end(), chosen) - entries.begin()));
    QCOMPARE(m_serial->isOpen(), !chosen.empty());
    QCOMPARE(m_serial->usesGpsd(), chosen == "gpsd");
    if (!chosen.empty() && chosen != "gpsd")
        QCOMPARE("COM" + std::to_string(m_serial->comNumber()), chosen);

    // Later answers only bring the entry or take it away; the choice stays.
    answer = !answers;
    m_model->gpsdAnswered();
    QCOMPARE(m_model->portList.text, chosen);
    QCOMPARE(m_serial->usesGpsd(), chosen == "gpsd");
    const bool listed = std::find(m_model->portList.entries.begin(), m_model->portList.entries.end(), "gpsd")
        != m_model->portList.entries.end();
    QCOMPARE(listed, !answers);
}

QTEST_GUILESS_MAIN(TestPortSelection)
#include "tst_port_selection.moc"
