// COM numbers to device paths, the presence probe, the settings file's [PortMap] section and
// the console's port listing.
#include "serial_test_support.h"

#include "core/errors.h"
#include "link/port_link.h"
#include "link/posix/poll_loop.h"
#include "link/posix/posix_links.h"

#include <QFile>
#include <QSerialPort>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>
#include <vector>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tolvanic;

// Each test plugs devices in through TOLVANIC_COM<n> in the environment of this one process, so
// whatever a test sets would reach the next one if init() and cleanup() did not clear it.
class TestComPortMap : public QObject {
    Q_OBJECT

private slots:
    // Runs before each data row too. A TOLVANIC_COM<n> from the shell that starts the test would
    // otherwise override the defaults checked below.
    void init() { test::unplugAll(); }
    // Qt Test calls this after a failed test as well, so a QCOMPARE that returns early leaves no
    // mapping behind.
    void cleanup() { test::unplugAll(); }

    void defaults_data();
    void defaults();
    void settingsAndEnvironmentOverride();
    void injectedEnvironmentStandsForTheProcesses();
    void comNumberOfAName_data();
    void comNumberOfAName();
    void portPresent_data();
    void portPresent();
    void portHeldByAnotherProcessIsPresent();
    void deviceWithoutPermissionIsPresentAndNamesDialout();
};

void TestComPortMap::defaults_data()
{
    // The rows take the ends of each range, where an offset by one would show: COM5 to COM8 are
    // ttyUSB(n - 5), so COM8 gives 8 - 5 = 3.
    QTest::addColumn<int>("com");
    QTest::addColumn<QString>("path");
    QTest::newRow("COM1") << 1 << "/dev/ttyS0";
    QTest::newRow("COM4") << 4 << "/dev/ttyS3";
    QTest::newRow("COM5") << 5 << "/dev/ttyUSB0";
    QTest::newRow("COM8") << 8 << "/dev/ttyUSB3";
    QTest::newRow("COM9") << 9 << "/dev/ttyACM0";
    QTest::newRow("COM12") << 12 << "/dev/ttyACM3";
    QTest::newRow("COM13") << 13 << "/dev/ttyAMA0";
    QTest::newRow("COM14") << 14 << "/dev/rfcomm0";
    QTest::newRow("COM15") << 15 << "/dev/rfcomm1";
    QTest::newRow("COM0 names nothing") << 0 << "";
    QTest::newRow("COM16 names nothing") << 16 << "";
    QTest::newRow("negative names nothing") << -1 << "";
}

void TestComPortMap::defaults()
{
    QFETCH(int, com);
    QFETCH(QString, path);
    // A map built without any settings has to agree with the static table, the empty path outside
    // COM1 to COM15 included.
    QCOMPARE(QString::fromStdString(ComPortMap().devicePath(com)), path);
    QCOMPARE(QString::fromStdString(ComPortMap::defaultDevicePath(com)), path);
}

void TestComPortMap::settingsAndEnvironmentOverride()
{
    // Stands for the settings file: nullopt means no entry, and the default applies, as for COM7
    // with ttyUSB(7 - 5).
    const ComPortMap map([](int n) -> std::optional<std::string> {
        if (n == 5 || n == 6)
            return "/dev/serial/by-id/gps-" + std::to_string(n);
        return std::nullopt;
    });
    QCOMPARE(map.devicePath(5), std::string("/dev/serial/by-id/gps-5"));
    QCOMPARE(map.devicePath(7), std::string("/dev/ttyUSB2"));

    // Set after the map was built and still seen below, so the environment has to be read at each
    // lookup. COM6 has a settings entry to beat, COM7 only a default, and COM5 without a variable
    // keeps its entry.
    qputenv("TOLVANIC_COM6", "/tmp/from-env");
    qputenv("TOLVANIC_COM7", "/tmp/from-env-7");
    qputenv("TOLVANIC_COM16", "/tmp/never");
    QCOMPARE(map.devicePath(6), std::string("/tmp/from-env"));
    QCOMPARE(map.devicePath(7), std::string("/tmp/from-env-7"));
    QCOMPARE(map.devicePath(5), std::string("/dev/serial/by-id/gps-5"));
    QCOMPARE(map.devicePath(16), std::string());
    // Removed by hand: unplugAll() stops at kLastComNumber, and 16 is no number that maps.
    qunsetenv("TOLVANIC_COM16");
}

void TestComPortMap::injectedEnvironmentStandsForTheProcesses()
{
    // Keeps each name asked for, in order, for the check at the end.
    std::vector<std::string> asked;
    const ComPortMap map(
        [](int n) -> std::optional<std::string> {
            if (n == 5 || n == 7)
                return "/dev/serial/by-id/gps-" + std::to_string(n);
            return std::nullopt;
        },
        [&asked](const std::string &name) -> std::optional<std::string> {
            asked.push_back(name);
            if (name == "TOLVANIC_COM5")
                return "/tmp/injected-5";
            if (name == "TOLVANIC_COM7")
                return ""; // set but empty: not a mapping
            return std::nullopt;
        });
    // A decoy: with a lookup function of its own the map must not see the variables of the
    // process, so COM8 still gives its default.
    qputenv("TOLVANIC_COM8", "/tmp/from-the-process");
    QCOMPARE(map.devicePath(5), std::string("/tmp/injected-5"));
    QCOMPARE(map.devicePath(7), std::string("/dev/serial/by-id/gps-7"));
    QCOMPARE(map.devicePath(8), std::string("/dev/ttyUSB3"));
    QCOMPARE(map.devicePath(16), std::string());
    qunsetenv("TOLVANIC_COM8");
    // One question for each lookup, and none for COM16: its number is refused before the
    // environment is asked.
    QCOMPARE(asked, (std::vector<std::string>{"TOLVANIC_COM5", "TOLVANIC_COM7", "TOLVANIC_COM8"}));
}

void TestComPortMap::comNumberOfAName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("number"); // -1: no COM name
    QTest::newRow("COM5") << "COM5" << 5;
    QTest::newRow("two digits") << "COM15" << 15;
    QTest::newRow("any case") << "cOm7" << 7;
    QTest::newRow("leading zero") << "COM05" << 5;
    // Reading the name and judging the range are separate: the number comes back here, and
    // devicePath(16) is what turns it into an empty path.
    QTest::newRow("out of range is still a number") << "COM16" << 16;
    QTest::newRow("no number") << "COM" << -1;
    // Digits must follow COM directly. Number parsers such as strtol skip blanks and take a sign,
    // so this row and the next fail if the rest of the name is simply handed to one.
    QTest::newRow("blank before the number") << "COM 5" << -1;
    QTest::newRow("sign") << "COM-5" << -1;
    QTest::newRow("text after the number") << "COM5x" << -1;
    QTest::newRow("device path") << "/dev/ttyUSB0" << -1;
    QTest::newRow("empty") << "" << -1;
}

void TestComPortMap::comNumberOfAName()
{
    QFETCH(QString, name);
    QFETCH(int, number);
    QCOMPARE(comNumberOf(name.toStdString()).value_or(-1), number);
}

void TestComPortMap::portPresent_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("present");
    QTest::newRow("pseudo-terminal") << "pty" << true;
    QTest::newRow("pseudo-terminal opened by this program") << "pty-open" << true;
    QTest::newRow("no such device") << "missing" << false;
    // The path exists but is no device, so existence alone must not count as present.
    QTest::newRow("a directory") << "directory" << false;
    QTest::newRow("COM0") << "com0" << false;
}

void TestComPortMap::portPresent()
{
    QFETCH(QString, kind);
    QFETCH(bool, present);
    QTemporaryDir dir;
    PseudoTerminal pty;
    QVERIFY(pty.ok());
    int com = 4;
    if (kind.startsWith("pty"))
        qputenv("TOLVANIC_COM4", QByteArray::fromStdString(pty.slavePath()));
    else if (kind == "missing")
        qputenv("TOLVANIC_COM4", dir.filePath("ttyUSB9").toLocal8Bit());
    else if (kind == "directory")
        qputenv("TOLVANIC_COM4", dir.path().toLocal8Bit());
    else
        com = 0;
    // Declared outside the branch so that the port is still open when it is probed. QSerialPort
    // claims the device exclusively, and the program's own open port must still count as present.
    std::unique_ptr<QSerialPort> open;
    if (kind == "pty-open") {
        open = std::make_unique<QSerialPort>(QString::fromStdString(pty.slavePath()));
        QVERIFY(open->open(QIODevice::ReadWrite));
    }
    QCOMPARE(PortPresent(test::isolatedMap(), com), present);
}

void TestComPortMap::portHeldByAnotherProcessIsPresent()
{
    PseudoTerminal pty(false);
    QVERIFY(pty.ok());
    test::HeldByChild holder(pty.slavePath());
    // The constructor has waited for the child's answer, so from here the device is open with
    // TIOCEXCL. Without this check the test could pass on a port that nobody holds.
    QVERIFY(holder.holding());
    qputenv("TOLVANIC_COM2", QByteArray::fromStdString(pty.slavePath()));
    QVERIFY(PortPresent(test::isolatedMap(), 2));
}

// As a user outside the device's group (dialout, as for a real receiver): the probe counts it
// present, and the refusal to open it names the cure.
void TestComPortMap::deviceWithoutPermissionIsPresentAndNamesDialout()
{
    // Both the chown below and the change of user in asNobody() need root.
    if (::geteuid() != 0)
        QSKIP("needs root, to drop to an unprivileged user in a child process");
    PseudoTerminal pty;
    QVERIFY(pty.ok());
    const group *dialout = ::getgrnam("dialout");
    if (!dialout)
        QSKIP("this system has no dialout group");
    QVERIFY(::chown(pty.slavePath().c_str(), 0, dialout->gr_gid) == 0);
    // Read and write for root and the dialout group, nothing for others. asNobody() also drops the
    // supplementary groups, so the child falls under others.
    QVERIFY(::chmod(pty.slavePath().c_str(), 0660) == 0);
    // Set before the fork, so that the child inherits it and its own isolatedMap() finds the
    // terminal.
    qputenv("TOLVANIC_COM7", QByteArray::fromStdString(pty.slavePath()));
    // The child can only hand back text, and the checks are made in the parent. The loop and the
    // links are built in the child, after the change of user, so nothing opened as root is used.
    const QByteArray report = test::asNobody([] {
        std::string report = PortPresent(test::isolatedMap(), 7) ? "present;" : "absent;";
        link::posix::PollLoop loop;
        link::posix::PosixLinks links(loop);
        link::PortLink port(links, test::isolatedMap());
        port.setComNumber(7);
        try {
            port.setOpen(true);
            // An opening that succeeds shows up in the report and fails the second check below.
            report += "opened";
        } catch (const SerialError &e) {
            report += e.what();
        }
        return report;
    });
    // Also fails when the child never got as far as the probe: asNobody() then returns its own
    // failure text, which does not start this way.
    QVERIFY2(report.startsWith("present;"), report.constData());
    QVERIFY2(report.contains("permission denied") && report.contains("dialout"), report.constData());
}

QTEST_GUILESS_MAIN(TestComPortMap)
#include "tst_com_port_map.moc"
