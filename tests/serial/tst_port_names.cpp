// Stable names from a by-id folder of links to real pseudo-terminals, laid out as udev lays out
// /dev/serial/by-id.
#include "serial/port_names.h"
#include "serial/pseudo_terminal.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tolvanic;

namespace {

// Each row builds a folder of symbolic links in a temporary directory, asks byIdName for the name
// that leads to one device path, and compares the link name it returns, or an empty string for
// none. The rows use short keys such as "gps"; the test turns them into real paths once the
// pseudo-terminals exist.
const QString kGps = QStringLiteral("usb-u-blox_AG_-_www.u-blox.com_u-blox_GNSS_receiver-if00");
const QString kRadio = QStringLiteral("usb-Silicon_Labs_CP2102_USB_to_UART_Bridge_Controller_IC-7300-if00-port0");

} // namespace

class TestPortNames : public QObject {
    Q_OBJECT

private slots:
    void byIdName_data();
    void byIdName();
};

void TestPortNames::byIdName_data()
{
    // Links: name -> "gps", "radio", "missing" (a dangling link) or "file" (a regular file).
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QString>("asked");    // "gps", "radio", "file" or "absent"
    QTest::addColumn<QString>("expected");
    QTest::newRow("the receiver among two devices") << QStringList{kGps + "=gps", kRadio + "=radio"} << "gps" << kGps;
    QTest::newRow("the radio among two devices") << QStringList{kGps + "=gps", kRadio + "=radio"} << "radio" << kRadio;
    QTest::newRow("a device without a link") << QStringList{kRadio + "=radio"} << "gps" << "";
    // The link created first sorts last, so the result must come from the order of names, not of
    // creation.
    QTest::newRow("two links to one device: the first by name")
        << QStringList{"usb-z-if00=gps", "usb-a-if00=gps"} << "gps" << "usb-a-if00";
    QTest::newRow("a dangling link is passed over") << QStringList{"usb-gone-if00=missing", kGps + "=gps"} << "gps" << kGps;
    QTest::newRow("no folder at all") << QStringList{} << "gps" << "";
    // Neither path exists here, and two missing files must not count as the same device.
    QTest::newRow("a device that is not there has no name") << QStringList{"usb-gone-if00=missing"} << "absent" << "";
    QTest::newRow("a plain file is matched by its path") << QStringList{"file-link=file", kGps + "=gps"} << "file" << "file-link";
}

void TestPortNames::byIdName()
{
    QFETCH(QStringList, links);
    QFETCH(QString, asked);
    QFETCH(QString, expected);
    PseudoTerminal gps;
    PseudoTerminal radio;
    QVERIFY(gps.ok() && radio.ok());
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("by-id"));
    const QString file = dir.filePath(QStringLiteral("recording.nmea"));
    QFile plain(file);
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    // "missing" and "absent" are paths that nothing creates; the other three exist by now.
    const QMap<QString, QString> targets{{"gps", QString::fromStdString(gps.slavePath())},
                                         {"radio", QString::fromStdString(radio.slavePath())},
                                         {"missing", dir.filePath(QStringLiteral("ttyACM7"))},
                                         {"file", file},
                                         {"absent", dir.filePath(QStringLiteral("ttyUSB9"))}};
    // Without links the folder is not created, which is what the "no folder at all" row needs.
    if (!links.isEmpty())
        QVERIFY(QDir().mkpath(folder));
    for (const QString &link : links) {
        // "usb-a-if00=gps" gives the link name in parts[0] and the key of its target in parts[1];
        // a link name must therefore contain no '='.
        const QStringList parts = link.split(u'=');
        // A symbolic link can be made to a path that does not exist, which gives the dangling
        // links.
        QVERIFY(QFile::link(targets.value(parts[1]), folder + u'/' + parts[0]));
    }
    // Qualified because the test method of the same name hides the function inside this class.
    QCOMPARE(QString::fromStdString(tolvanic::byIdName(targets.value(asked).toStdString(), folder.toStdString())), expected);
}

QTEST_GUILESS_MAIN(TestPortNames)
#include "tst_port_names.moc"
