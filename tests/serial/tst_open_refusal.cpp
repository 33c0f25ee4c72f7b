// Why a port will not open: the wording of each cause, the reasons gathered from a real device
// refused to an unprivileged user, and the port list keeping the last refusal for the window.
#include "serial_test_support.h"

#include "core/display_fields.h"
#include "core/errors.h"
#include "serial/line_assembly.h"
#include "serial/open_refusal.h"
#include "serial/port_selection.h"
#include "serial/refusal_probe.h"
#include "link/posix/poll_loop.h"
#include "serial/port_link_support.h"

#include <QSerialPort>
#include <QTcpServer>
#include <QTest>

#include <cerrno>
#include <memory>

#include <grp.h>
#include <sys/stat.h>

using namespace tolvanic;
using tolvanic::test::MappedPty;

// Checks a refusal to open from errno to window text. Table rows drive refusalCause and
// refusalMessage directly, then a PortLink is opened on a real pseudo-terminal by an unprivileged
// child process, and last a PortSelection is driven as the window drives it, with its stored
// refusal read after each step. RefusalFacts carries what is known of a refusal into the wording.
// The tests that open ports map pseudo-terminals to COM numbers, and cleanup unplugs them again;
// initTestCase has to run first, because it settles which address is taken for gpsd.
Q_DECLARE_METATYPE(RefusalFacts)

namespace {

// Fields not set here keep the defaults of RefusalFacts, and the rows rely on them: the first
// permission row never touches groupMayOpen and still expects the advice to join the group.
RefusalFacts facts(int com, const std::string &path, RefusalCause cause)
{
    RefusalFacts f;
    f.comNumber = com;
    f.devicePath = path;
    f.cause = cause;
    return f;
}


} // namespace

class TestOpenRefusal : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test runs this after each data row too, so a COM number mapped for one row is gone before
    // the next one starts.
    void cleanup() { test::unplugAll(); }
    void causes_data();
    void causes();
    void wording_data();
    void wording();
    void permissionNamesTheDevicesGroup_data();
    void permissionNamesTheDevicesGroup();
    void portListKeepsTheLastRefusal();
};

// No gpsd of the machine's may answer for the tests.
void TestOpenRefusal::initTestCase()
{
    // Given no port number, listen() takes a free one. The server is local, so it closes on return
    // and the address left in the environment is one where this process no longer listens.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    qputenv("TOLVANIC_GPSD", "127.0.0.1:" + QByteArray::number(server.serverPort()));
}

// An error of 0 means that the device itself could be opened, and only then does lockRefused
// decide between Busy and Other. With an errno set, the errno wins: EPERM with the lock refused is
// still PermissionDenied, and EIO with it is still Other, not Busy.
void TestOpenRefusal::causes_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("lockRefused");
    QTest::addColumn<RefusalCause>("cause");
    QTest::newRow("held exclusively") << EBUSY << false << RefusalCause::Busy;
    QTest::newRow("opens, but Qt's lock file is taken") << 0 << true << RefusalCause::Busy;
    QTest::newRow("opens, Qt refused for another reason") << 0 << false << RefusalCause::Other;
    QTest::newRow("no access") << EACCES << false << RefusalCause::PermissionDenied;
    QTest::newRow("not permitted") << EPERM << true << RefusalCause::PermissionDenied;
    QTest::newRow("no such file") << ENOENT << false << RefusalCause::Missing;
    QTest::newRow("unplugged USB device") << ENODEV << false << RefusalCause::Missing;
    QTest::newRow("UART without hardware") << ENXIO << false << RefusalCause::Missing;
    QTest::newRow("input/output error") << EIO << true << RefusalCause::Other;
}

void TestOpenRefusal::causes()
{
    QFETCH(int, error);
    QFETCH(bool, lockRefused);
    QFETCH(RefusalCause, cause);
    QCOMPARE(refusalCause(error, lockRefused), cause);
}

// One RefusalFacts is edited from row to row, and each row stores a copy of its state at that
// moment. A field set for one row therefore stays set for the following ones until facts() builds
// a new value, so moving a row can change what it tests.
void TestOpenRefusal::wording_data()
{
    QTest::addColumn<RefusalFacts>("facts");
    QTest::addColumn<QString>("message");

    RefusalFacts f = facts(9, "/dev/ttyACM0", RefusalCause::Busy);
    f.holders = {{"minicom", 812}};
    f.gpsdListsDevice = true; // a holder that can be seen comes first
    QTest::newRow("busy, holder seen") << f << "COM9 (/dev/ttyACM0) is in use by minicom (pid 812)";
    f.holders = {{"nmea-replay", 90}, {"minicom", 812}};
    QTest::newRow("busy, two holders") << f << "COM9 (/dev/ttyACM0) is in use by nmea-replay (pid 90) and minicom (pid 812)";
    f.holders = {{"a", 1}, {"b", 2}, {"c", 3}};
    QTest::newRow("busy, three holders") << f << "COM9 (/dev/ttyACM0) is in use by a (pid 1), b (pid 2) and c (pid 3)";
    // gpsdListsDevice is still true from the first row; with no holder left to name, it now
    // decides the message.
    f.holders.clear();
    QTest::newRow("busy, listed by gpsd") << f << "COM9 (/dev/ttyACM0) belongs to gpsd: choose gpsd as the port";
    f.gpsdListsDevice = false;
    QTest::newRow("busy, holder unknown") << f << "COM9 (/dev/ttyACM0) is in use by another program";
    // A COM number of 0 stands for a device given by its path, so the message starts with the bare
    // path instead of "COM9 (...)".
    f.comNumber = 0;
    QTest::newRow("busy, device named directly") << f << "/dev/ttyACM0 is in use by another program";

    f = facts(5, "/dev/ttyUSB0", RefusalCause::PermissionDenied);
    f.group = "dialout";
    f.owner = "root";
    QTest::newRow("permission, group may open")
        << f << "COM5 (/dev/ttyUSB0): permission denied (the device belongs to group 'dialout': "
                "sudo usermod -aG dialout $USER, then log in again)";
    // The group is still 'dialout' here, but the message must not name it, since membership would
    // not open the device.
    f.groupMayOpen = false;
    QTest::newRow("permission, owner only") << f << "COM5 (/dev/ttyUSB0): permission denied (only its owner, 'root', may open the device)";
    // The owner is still 'root' and groupMayOpen still false; the empty group alone must drop the
    // explanation in brackets.
    f.group.clear();
    QTest::newRow("permission, device not readable") << f << "COM5 (/dev/ttyUSB0): permission denied";

    f = facts(9, "/dev/ttyACM0", RefusalCause::Missing);
    QTest::newRow("missing COM")
        << f << "COM9 (/dev/ttyACM0): the device is not there (COM9 maps to /dev/ttyACM0: plug the receiver in, "
                "or map COM9 to its device with [PortMap] or TOLVANIC_COM9)";
    f.comNumber = 0;
    QTest::newRow("missing device named directly") << f << "/dev/ttyACM0: the device is not there";
    f = facts(3, "\\\\.\\COM3", RefusalCause::Missing);
    // With the system's own COM numbers there is no mapping to correct, so the hint about
    // [PortMap] and TOLVANIC_COM9 gives way to Device Manager.
    f.systemComNumbers = true;
    QTest::newRow("missing COM of the system's (Windows)")
        << f << "COM3 (\\\\.\\COM3): the device is not there (plug the receiver in, or choose the COM number that "
                "Device Manager shows for it)";

    f = facts(1, "/dev/ttyS0", RefusalCause::Other);
    f.otherReason = "Input/output error";
    QTest::newRow("other, in the system's words") << f << "Cannot open COM1 (/dev/ttyS0): Input/output error";
}

void TestOpenRefusal::wording()
{
    QFETCH(RefusalFacts, facts);
    QFETCH(QString, message);
    QCOMPARE(QString::fromStdString(refusalMessage(facts)), message);
}

// As a user outside the device's group: a receiver in dialout names dialout and the cure; a
// device only its owner may open says so, since joining its group would not help.
void TestOpenRefusal::permissionNamesTheDevicesGroup_data()
{
    // The name of the pseudo-terminal is known only once it is created, so the expected text holds
    // %1 and the test fills in the path.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("group dialout, 0660")
        << 0660 << QByteArray("COM7 (%1): permission denied (the device belongs to group 'dialout': "
                              "sudo usermod -aG dialout $USER, then log in again)");
    QTest::newRow("owner only, 0600") << 0600 << QByteArray("COM7 (%1): permission denied (only its owner, 'root', may open the device)");
}

void TestOpenRefusal::permissionNamesTheDevicesGroup()
{
    QFETCH(int, mode);
    QFETCH(QByteArray, expected);
    if (::geteuid() != 0)
        QSKIP("needs root, to drop to an unprivileged user in a child process");
    const group *dialout = ::getgrnam("dialout");
    if (!dialout)
        QSKIP("this system has no dialout group");
    PseudoTerminal pty;
    QVERIFY(pty.ok());
    // Owner root and group dialout leave the child with the permission bits for others, which are
    // 0 in both modes. Only the group's bits differ: 0660 makes joining the group a cure, 0600
    // does not.
    QVERIFY(::chown(pty.slavePath().c_str(), 0, dialout->gr_gid) == 0);
    QVERIFY(::chmod(pty.slavePath().c_str(), static_cast<mode_t>(mode)) == 0);
    // Set before the child is started, so that the map built inside it finds the device for COM7.
    qputenv("TOLVANIC_COM7", QByteArray::fromStdString(pty.slavePath()));
    // The link is built inside the lambda, on a poll loop of its own instead of Qt's. The result
    // comes back as text: the message of the SerialError, or "opened", which matches no expected
    // row and so fails the comparison.
    const QByteArray report = test::asNobody([] {
        link::posix::PollLoop loop;
        link::posix::PosixLinks links(loop);
        link::PortLink port(links, test::isolatedMap());
        port.setComNumber(7);
        try {
            port.setOpen(true);
            return std::string("opened");
        } catch (const SerialError &e) {
            return std::string(e.what());
        }
    });
    QCOMPARE(report, QString::fromLatin1(expected).arg(QString::fromStdString(pty.slavePath())).toLocal8Bit());
}

// The window shows the last refusal until a port opens or another port is chosen.
void TestOpenRefusal::portListKeepsTheLastRefusal()
{
    const ComPortMap map = test::isolatedMap();
    test::QtLinks qt;
    link::PortLink serial(qt.links, map);
    LineAssembly lines;
    DisplayFields display;
    PortSelection ports(serial, lines, display, [map](int n) { return PortPresent(map, n); });
    // Plugged in after the map and the model were made, yet listed below: presence is looked up
    // when the list is built.
    MappedPty com2(2), com5(5);
    auto other = std::make_unique<QSerialPort>(QString::fromLatin1(com5.path()));
    QVERIFY(other->open(QIODevice::ReadWrite)); // another program, through Qt's lock file
    // The holder is this test process itself, which the search for holders leaves out, so the
    // message can name no program and falls back to the general wording.
    const std::string busy = "COM5 (" + com5.path().toStdString() + ") is in use by another program";

    ports.setUpSerialLink();
    QCOMPARE(ports.portList.entries, (std::vector<std::string>{"COM2", "COM5"}));
    QCOMPARE(ports.openRefusal(), std::string());
    // select() only moves the choice in the list; portChosen() is the handler that closes the old
    // port and tries the new one.
    ports.portList.select(1);
    ports.portChosen();
    QCOMPARE(ports.openRefusal(), busy);
    ports.baudList.select(4);
    ports.baudChosen(); // another speed tries no port
    QCOMPARE(ports.openRefusal(), busy);
    ports.portList.select(0);
    ports.portChosen();
    QVERIFY(serial.isOpen());
    QCOMPARE(ports.openRefusal(), std::string());

    // Refused once more, so that the retry below starts from a refusal that it has to clear.
    ports.portList.select(1);
    ports.portChosen();
    QCOMPARE(ports.openRefusal(), busy);
    // Destroying the QSerialPort closes the device and gives up Qt's lock file.
    other.reset();
    ports.portChosen(); // the same port again, now free
    QVERIFY(serial.isOpen());
    QCOMPARE(ports.openRefusal(), std::string());

    // A typed text names no port, and says so in place of whatever was before.
    ports.portList.select(0);
    // The link has to leave COM5 first, or the other QSerialPort could not take it.
    ports.portChosen();
    other = std::make_unique<QSerialPort>(QString::fromLatin1(com5.path()));
    QVERIFY(other->open(QIODevice::ReadWrite));
    ports.portList.select(1);
    ports.portChosen();
    QCOMPARE(ports.openRefusal(), busy);
    // select(-1) also empties the text, so the typed text has to be set after it.
    ports.portList.select(-1);
    ports.portList.text = "COM";
    ports.portChosen();
    QCOMPARE(ports.openRefusal(), std::string("'COM' names no port: choose the receiver's port from the Com Port list"));
}

QTEST_GUILESS_MAIN(TestOpenRefusal)
#include "tst_open_refusal.moc"
