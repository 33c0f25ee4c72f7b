// Which device stands at a port after a loss: the rule that tells the lost device from another
// one, and what the system gives to judge by, read from a by-id folder and a sysfs tree of the
// test's own around real pseudo-terminals.
#include "serial/device_identity.h"
#include "serial/pseudo_terminal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <sys/stat.h>

using namespace tolvanic;

Q_DECLARE_METATYPE(tolvanic::DeviceIdentity)

namespace {

DeviceIdentity usb(const std::string &vendor, const std::string &product, const std::string &serial,
                   const std::string &interface, const std::string &byId = {}, const std::string &node = "/dev/ttyUSB0")
{
    DeviceIdentity id;
    id.usbVendor = vendor;
    id.usbProduct = product;
    id.usbSerial = serial;
    id.usbInterface = interface;
    id.byIdName = byId;
    id.node = node;
    id.deviceNumber = 0xbc00;
    id.nodeChangedNs = 1;
    return id;
}

DeviceIdentity bare(const std::string &node, std::uint64_t number, std::int64_t changed)
{
    DeviceIdentity id;
    id.node = node;
    id.deviceNumber = number;
    id.nodeChangedNs = changed;
    return id;
}

const std::string kGpsName = "usb-u-blox_AG_-_www.u-blox.com_u-blox_GNSS_receiver-if00";
const std::string kCatName = "usb-Silicon_Labs_CP2102_USB_to_UART_Bridge_Controller_IC-7300-if00-port0";

bool writeFile(const QString &path, const QByteArray &text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

} // namespace

class TestDeviceIdentity : public QObject {
    Q_OBJECT

private slots:
    void sameDevice_data()
    {
        QTest::addColumn<DeviceIdentity>("lost");
        QTest::addColumn<DeviceIdentity>("found");
        QTest::addColumn<bool>("same");
        QTest::addColumn<QString>("name"); // how the found one is named to the user

        const DeviceIdentity gps = usb("1546", "01a7", "", "00", kGpsName);
        const DeviceIdentity cat = usb("10c4", "ea60", "IC-7300", "00", kCatName);
        const DeviceIdentity pty = bare("/dev/pts/7", 0x8807, 100);
        QTest::newRow("the same stable name, at another number")
            << gps << usb("1546", "01a7", "", "00", kGpsName, "/dev/ttyACM1") << true << QString::fromStdString(kGpsName);
        QTest::newRow("the radio's CAT interface") << gps << cat << false << QString::fromStdString(kCatName);
        QTest::newRow("no stable name made yet: the USB numbers tell")
            << gps << usb("1546", "01a7", "", "00") << true << "/dev/ttyUSB0";
        QTest::newRow("no stable name made yet, and another maker") << gps << usb("10c4", "ea60", "IC-7300", "00") << false
                                                                    << "/dev/ttyUSB0";
        QTest::newRow("the same adapter model, another serial number")
            << usb("10c4", "ea60", "GPS-1", "00") << usb("10c4", "ea60", "IC-7300", "00") << false << "/dev/ttyUSB0";
        QTest::newRow("another interface of the same device")
            << usb("0403", "6010", "FT1", "00") << usb("0403", "6010", "FT1", "01") << false << "/dev/ttyUSB0";
        QTest::newRow("a USB device where a pseudo-terminal was") << pty << gps << false << QString::fromStdString(kGpsName);
        QTest::newRow("a pseudo-terminal where a USB device was") << gps << pty << false << "/dev/pts/7";
        QTest::newRow("a pseudo-terminal back: the same node") << pty << pty << true << "/dev/pts/7";
        QTest::newRow("its number given to a new pseudo-terminal") << pty << bare("/dev/pts/7", 0x8807, 200) << false
                                                                  << "/dev/pts/7";
        QTest::newRow("another device number at the path") << pty << bare("/dev/pts/7", 0x8808, 100) << false << "/dev/pts/7";
        QTest::newRow("the same number at another path") << bare("/dev/ttyS0", 0x440, 100) << bare("/dev/ttyS9", 0x440, 100)
                                                         << false << "/dev/ttyS9";
    }
    void sameDevice()
    {
        QFETCH(DeviceIdentity, lost);
        QFETCH(DeviceIdentity, found);
        QFETCH(bool, same);
        QFETCH(QString, name);
        QCOMPARE(tolvanic::sameDevice(lost, found), same);
        QCOMPARE(tolvanic::sameDevice(found, lost), same);
        QCOMPARE(QString::fromStdString(deviceName(found)), name);
    }

    // A receiver behind a link, with a stable name and a USB device above it in sysfs; a second
    // pseudo-terminal with neither; a path with nothing at it.
    void readFromTheSystem()
    {
        PseudoTerminal receiver;
        PseudoTerminal other;
        QVERIFY(receiver.ok() && other.ok());
        const QString device = QString::fromStdString(receiver.slavePath());
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QDir root(dir.path());
        const QString link = root.filePath(QStringLiteral("gps"));
        QVERIFY(QFile::link(device, link));
        QVERIFY(root.mkpath(QStringLiteral("by-id")));
        QVERIFY(QFile::link(device, root.filePath(QString::fromStdString("by-id/" + kGpsName))));
        // As the kernel lays it out: the tty under its USB interface, the interface under the device.
        const QString usbDevice = root.filePath(QStringLiteral("sys/devices/pci0000:00/0000:00:14.0/usb1/1-2"));
        const QString tty = usbDevice + QStringLiteral("/1-2:1.0/tty/ttyACM0");
        QVERIFY(root.mkpath(tty));
        QVERIFY(writeFile(usbDevice + "/idVendor", "1546\n") && writeFile(usbDevice + "/idProduct", "01a7\n")
                && writeFile(usbDevice + "/serial", "SN 42\n") && writeFile(usbDevice + "/1-2:1.0/bInterfaceNumber", "01\n"));
        const QString classTty = root.filePath("sys/class/tty/" + QFileInfo(device).fileName());
        QVERIFY(root.mkpath(classTty));
        QVERIFY(QFile::link(tty, classTty + "/device"));
        const IdentitySources sources{root.filePath("by-id").toStdString(), root.filePath("sys").toStdString()};

        const std::optional<DeviceIdentity> id = readDeviceIdentity(link.toStdString(), sources);
        QVERIFY(id);
        struct stat st {};
        QCOMPARE(::stat(receiver.slavePath().c_str(), &st), 0);
        QCOMPARE(id->node, receiver.slavePath());
        QCOMPARE(id->deviceNumber, std::uint64_t(st.st_rdev));
        QCOMPARE(id->byIdName, kGpsName);
        QCOMPARE(id->usbVendor, std::string("1546"));
        QCOMPARE(id->usbProduct, std::string("01a7"));
        QCOMPARE(id->usbSerial, std::string("SN 42"));
        QCOMPARE(id->usbInterface, std::string("01"));

        // Without either the node alone tells: the same terminal read again is the same, the
        // other is not.
        const IdentitySources none{root.filePath("nothing").toStdString(), root.filePath("nothing").toStdString()};
        const std::optional<DeviceIdentity> plain = readDeviceIdentity(link.toStdString(), none);
        QVERIFY(plain);
        QVERIFY(plain->byIdName.empty() && !plain->onUsb());
        QVERIFY(tolvanic::sameDevice(*plain, *readDeviceIdentity(receiver.slavePath(), none)));
        QVERIFY(!tolvanic::sameDevice(*plain, *readDeviceIdentity(other.slavePath(), none)));

        // Only a pseudo-terminal is told by when its node was made: another device's node (a
        // Bluetooth link made again on reconnecting) may be new for the same device.
        QVERIFY(plain->nodeChangedNs != 0);
        const std::optional<DeviceIdentity> character = readDeviceIdentity("/dev/null", none);
        QVERIFY(character && character->deviceNumber != 0);
        QCOMPARE(character->nodeChangedNs, std::int64_t(0));

        QVERIFY(!readDeviceIdentity(root.filePath("absent").toStdString(), sources));
        QVERIFY(!readDeviceIdentity("", sources));
    }
};

QTEST_GUILESS_MAIN(TestDeviceIdentity)
#include "tst_device_identity.moc"
