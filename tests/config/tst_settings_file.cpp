// The settings file's place and the port map read from its [PortMap] section, on real INI
// files (and a FIFO) in temporary folders.
#include "config/settings_file.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace tolvanic;

// Each test makes its files in a temporary folder of its own and passes the path in. The endpoint
// and path tests also change environment variables, which belong to the whole process, so they
// note the old values first and put them back for the tests that follow.
class TestSettingsFile : public QObject {
    Q_OBJECT

private slots:
    void portMapFromSettingsFile();
    void settingsFifoIsNeverOpened();
    void settingsFilePathFollowsTheEnvironment();
    void gpsdEndpointFromSettingsFile_data();
    void gpsdEndpointFromSettingsFile();
    void gpsdEndpointFromTheEnvironmentFirst_data();
    void gpsdEndpointFromTheEnvironmentFirst();
};

void TestSettingsFile::portMapFromSettingsFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString ini = dir.filePath("Belwyn.ini");
    QFile file(ini);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The text ends in the middle of the COM7 line; the next write completes it to /dev/ and 2048
    // letters, 2053 characters in all.
    file.write("[Belwyn]\nTolvanicBaud=4800\n"
               "[PortMap]\nCOM3=/dev/serial/by-id/usb-gps\nCOM4=a, b\nCOM9=\nCOM7=/dev/");
    file.write(QByteArray(2048, 'x') + '\n');
    // Closing flushes the buffered text; without it the port map could be read from an incomplete
    // file.
    file.close();

    const ComPortMap map = portMapFromSettings(ini.toStdString());
    QCOMPARE(map.devicePath(3), std::string("/dev/serial/by-id/usb-gps"));
    // The comma makes the value a list, so COM4 falls back to its default as if the line were not
    // there.
    QCOMPARE(map.devicePath(4), std::string("/dev/ttyS3"));   // a list is no device path
    QCOMPARE(map.devicePath(9), std::string("/dev/ttyACM0")); // empty: the default
    QCOMPARE(map.devicePath(7), std::string("/dev/ttyUSB2")); // past any real path: the default
    // COM5 has no line in the section. One bad or missing entry leaves the others alone: COM3
    // above still has its configured path.
    QCOMPARE(map.devicePath(5), std::string("/dev/ttyUSB0"));

    // No file at all: the defaults.
    QCOMPARE(portMapFromSettings(dir.filePath("missing.ini").toStdString()).devicePath(3), std::string("/dev/ttyS2"));
}

// Opening a FIFO to read blocks until a writer comes: the port map must not even try.
void TestSettingsFile::settingsFifoIsNeverOpened()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("Belwyn.ini");
    // Nothing opens the other end, so an attempt to open this for reading would hang the test
    // instead of failing it.
    QVERIFY(::mkfifo(QFile::encodeName(ini).constData(), 0600) == 0);
    QVERIFY(settingsFileRefusal(ini.toStdString()).has_value());
    QCOMPARE(portMapFromSettings(ini.toStdString()).devicePath(3), std::string("/dev/ttyS2"));
    // A path with no file behind it is not refused, unlike one that holds something other than a
    // regular file such as this FIFO.
    QVERIFY(!settingsFileRefusal(dir.filePath("missing.ini").toStdString()).has_value());
}

void TestSettingsFile::settingsFilePathFollowsTheEnvironment()
{
    QTemporaryDir dir;
    // An unset variable gives a null array and one set to nothing an empty one. The restoring code
    // below depends on that difference.
    const QByteArray oldSettings = qgetenv("TOLVANIC_SETTINGS");
    const QByteArray oldXdg = qgetenv("XDG_CONFIG_HOME");
    qputenv("TOLVANIC_SETTINGS", dir.filePath("other.ini").toLocal8Bit());
    // TOLVANIC_SETTINGS is the whole path of the file, whereas XDG_CONFIG_HOME, tried next, names
    // a folder to which Belwyn.ini is added.
    QCOMPARE(QString::fromStdString(settingsFilePath()), dir.filePath("other.ini"));
    qunsetenv("TOLVANIC_SETTINGS");
    qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
    QCOMPARE(QString::fromStdString(settingsFilePath()), dir.filePath("Belwyn.ini"));
    qputenv("TOLVANIC_SETTINGS", oldSettings);
    // qputenv with a null array leaves the variable set but empty, so one that was unset before
    // has to be removed again.
    if (oldSettings.isNull())
        qunsetenv("TOLVANIC_SETTINGS");
    qputenv("XDG_CONFIG_HOME", oldXdg);
    if (oldXdg.isNull())
        qunsetenv("XDG_CONFIG_HOME");
}

// [gpsd] is read as TOLVANIC_GPSD and --gpsd read their text; what cannot be read keeps the
// default.
void TestSettingsFile::gpsdEndpointFromSettingsFile_data()
{
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QString>("endpoint");
    QTest::newRow("none") << QByteArray() << "localhost:2947";
    QTest::newRow("host and port") << QByteArray("[gpsd]\nHost=pi.local\nPort=2948\n") << "pi.local:2948";
    QTest::newRow("IPv6 in brackets") << QByteArray("[gpsd]\nHost=[::1]\n") << "[::1]:2947";
    // The address is stored without brackets, but the endpoint's text puts them in, as its own
    // colons could not be told from the one before the port.
    QTest::newRow("bare IPv6") << QByteArray("[gpsd]\nHost=\"::1\"\n") << "[::1]:2947";
    QTest::newRow("unclosed bracket") << QByteArray("[gpsd]\nHost=[::1\n") << "localhost:2947";
    // 70000 is above 65535, the highest port. Only the port falls back, to 2947; the host is kept.
    // With the unclosed bracket above it is the host that falls back.
    QTest::newRow("port out of range") << QByteArray("[gpsd]\nHost=127.0.0.1\nPort=70000\n") << "127.0.0.1:2947";
}

void TestSettingsFile::gpsdEndpointFromSettingsFile()
{
    QFETCH(QByteArray, section);
    QFETCH(QString, endpoint);
    QTemporaryDir dir;
    const QString ini = dir.filePath("Belwyn.ini");
    QFile file(ini);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[Belwyn]\nTolvanicBaud=4800\n" + section);
    file.close();
    const QByteArray oldGpsd = qgetenv("TOLVANIC_GPSD");
    // A value in the environment would win over the file and hide what the row tests.
    qunsetenv("TOLVANIC_GPSD");
    const QString read = QString::fromStdString(hostPortText(gpsdEndpointFromSettings(ini.toStdString())));
    if (!oldGpsd.isNull())
        qputenv("TOLVANIC_GPSD", oldGpsd);
    // Compared after the variable is restored, because a failing QCOMPARE returns at once.
    QCOMPARE(read, endpoint);
}

// TOLVANIC_GPSD, when it can be read, wins over [gpsd]; without a [gpsd] section the reading is
// the default endpoint's.
void TestSettingsFile::gpsdEndpointFromTheEnvironmentFirst_data()
{
    QTest::addColumn<QByteArray>("environment");
    QTest::addColumn<QString>("withSection");
    QTest::addColumn<QString>("withoutSection");
    QTest::newRow("v6 with port") << QByteArray("[::1]:2950") << "[::1]:2950" << "[::1]:2950";
    // The port left out becomes 2947 and not the 2948 of the file: the environment's text replaces
    // the section as a whole.
    QTest::newRow("blanks around") << QByteArray(" gps.local ") << "gps.local:2947" << "gps.local:2947";
    // 99999 is no port, so the entire text is dropped, host included, and the section is used
    // next, then the default.
    QTest::newRow("unreadable") << QByteArray("localhost:99999") << "pi.local:2948" << "localhost:2947";
    QTest::newRow("empty") << QByteArray("") << "pi.local:2948" << "localhost:2947";
}

void TestSettingsFile::gpsdEndpointFromTheEnvironmentFirst()
{
    QFETCH(QByteArray, environment);
    QFETCH(QString, withSection);
    QFETCH(QString, withoutSection);
    QTemporaryDir dir;
    const QString ini = dir.filePath("Belwyn.ini");
    const QString bare = dir.filePath("Bare.ini");
    // One file has the [gpsd] section and the other lacks it. Each QFile closes at the end of its
    // round, so both are complete before they are read.
    for (const auto &[path, text] : {std::pair{ini, QByteArray("[gpsd]\nHost=pi.local\nPort=2948\n")},
                                     std::pair{bare, QByteArray("[Belwyn]\nTolvanicBaud=4800\n")}}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    const QByteArray oldGpsd = qgetenv("TOLVANIC_GPSD");
    qputenv("TOLVANIC_GPSD", environment);
    const QString read = QString::fromStdString(hostPortText(gpsdEndpointFromSettings(ini.toStdString())));
    const QString readBare = QString::fromStdString(hostPortText(gpsdEndpointFromSettings(bare.toStdString())));
    // The default endpoint follows the environment too, so it must agree with the file that has no
    // section.
    const QString readDefault = QString::fromStdString(hostPortText(defaultGpsdEndpoint()));
    if (oldGpsd.isNull())
        qunsetenv("TOLVANIC_GPSD");
    else
        qputenv("TOLVANIC_GPSD", oldGpsd);
    QCOMPARE(read, withSection);
    QCOMPARE(readBare, withoutSection);
    QCOMPARE(readDefault, withoutSection);
}

QTEST_GUILESS_MAIN(TestSettingsFile)
#include "tst_settings_file.moc"
