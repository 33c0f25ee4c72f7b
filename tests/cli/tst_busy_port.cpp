// The console refused a port that another program holds, as a user meets it: the console and the
// holder run as the unprivileged user nobody (root ignores TIOCEXCL), the holders are real
// programs, and gpsd is the real daemon. The message must name the holder, or gpsd, or say that
// another program has the port.
#include "serial/gpsd_query.h"
#include "serial/pseudo_terminal.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tolvanic;

namespace {

const QStringList kAsNobody = {"--reuid=nobody", "--regid=nogroup", "--clear-groups"};

// A port on 127.0.0.1 where nothing listens (bound, then released).
quint16 freePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

bool exclusive(int fd)
{
    int on = 0;
    return ::ioctl(fd, TIOCGEXCL, &on) == 0 && on != 0;
}

// Whether a serial port's lock file stands for `device`, named as the serial library names it:
// the path below /dev, each '/' a '_'.
bool lockedByAnother(const std::string &device)
{
    std::string name = device.rfind("/dev/", 0) == 0 ? device.substr(5) : device;
    std::replace(name.begin(), name.end(), '/', '_');
    return QFile::exists(QString::fromStdString("/var/lock/LCK.." + name))
        || QFile::exists(QString::fromStdString("/run/lock/LCK.." + name));
}

} // namespace

class TestBusyPort : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void messageNamesTheHolder_data();
    void messageNamesTheHolder();

private:
    // gpsd's port goes in TOLVANIC_GPSD, or with `inSettings` in the [gpsd] section of a
    // settings file of its own.
    QProcessEnvironment environment(const QByteArray &device, quint16 gpsdPort, bool inSettings) const;

    QString cli() const { return m_bin.filePath(QStringLiteral("tolvanic-cli")); }

    QTemporaryDir m_bin;
    QString m_setpriv;
    QString m_gpsd;
    std::unique_ptr<QProcess> m_holder;
};

void TestBusyPort::initTestCase()
{
    if (::geteuid() != 0)
        QSKIP("needs root, to run the console and the holder as the user nobody");
    m_setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (m_setpriv.isEmpty())
        QSKIP("setpriv (util-linux) is not installed");
    m_gpsd = QStandardPaths::findExecutable(QStringLiteral("gpsd"), {"/usr/sbin", "/usr/bin", "/sbin"});
    // The build folder may lie where nobody cannot reach it: the programs run from a copy.
    QVERIFY(m_bin.isValid());
    QVERIFY(QFile::setPermissions(m_bin.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                                                    | QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup));
    QVERIFY(QFile::copy(QStringLiteral(TOLVANIC_CLI), cli()));
    QVERIFY(QFile::copy(QStringLiteral(TTY_HOLDER), m_bin.filePath(QStringLiteral("tty_holder"))));
}

void TestBusyPort::cleanup()
{
    if (m_holder && m_holder->state() != QProcess::NotRunning) {
        m_holder->closeWriteChannel(); // tty_holder ends with its input
        m_holder->terminate();
        if (!m_holder->waitForFinished(10000)) {
            m_holder->kill();
            m_holder->waitForFinished();
        }
    }
    m_holder.reset();
}

QProcessEnvironment TestBusyPort::environment(const QByteArray &device, quint16 gpsdPort, bool inSettings) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TOLVANIC_COM9"), QString::fromLocal8Bit(device));
    if (!inSettings) {
        env.insert(QStringLiteral("TOLVANIC_SETTINGS"), QStringLiteral("/nonexistent/tolvanic/Belwyn.ini"));
        env.insert(QStringLiteral("TOLVANIC_GPSD"), QStringLiteral("127.0.0.1:%1").arg(gpsdPort));
        return env;
    }
    const QString ini = m_bin.filePath(QStringLiteral("Belwyn.ini"));
    QFile file(ini);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write("[gpsd]\nHost=127.0.0.1\nPort=" + QByteArray::number(gpsdPort) + "\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    env.insert(QStringLiteral("TOLVANIC_SETTINGS"), ini);
    env.remove(QStringLiteral("TOLVANIC_GPSD"));
    return env;
}

void TestBusyPort::messageNamesTheHolder_data()
{
    QTest::addColumn<QString>("holder");
    QTest::addColumn<QString>("message"); // %1: the device, %2: the holder's pid
    QTest::addColumn<bool>("gpsdInSettings");
    // A second console: Qt's lock file and TIOCEXCL.
    QTest::newRow("another console of the same user")
        << "tolvanic-cli" << "COM9 (%1) is in use by tolvanic-cli (pid %2)" << false;
    // A plain serial terminal: TIOCEXCL alone, so the console's own open() meets EBUSY.
    QTest::newRow("a terminal program of the same user") << "tty_holder" << "COM9 (%1) is in use by tty_holder (pid %2)" << false;
    QTest::newRow("gpsd, a user of its own") << "gpsd" << "COM9 (%1) belongs to gpsd: choose gpsd as the port" << false;
    // The gpsd that the port list offers is the one that is asked.
    QTest::newRow("gpsd where the settings file says") << "gpsd" << "COM9 (%1) belongs to gpsd: choose gpsd as the port"
                                                        << true;
    QTest::newRow("a root process, no gpsd") << "root" << "COM9 (%1) is in use by another program" << false;
}

void TestBusyPort::messageNamesTheHolder()
{
    QFETCH(QString, holder);
    QFETCH(QString, message);
    QFETCH(bool, gpsdInSettings);
    // A lock file that a killed root program left for a number nobody cannot take over, so that
    // a terminal without one is taken, the ones passed over kept open meanwhile.
    std::vector<std::unique_ptr<PseudoTerminal>> passedOver;
    auto fresh = std::make_unique<PseudoTerminal>();
    while (fresh->ok() && passedOver.size() < 16 && lockedByAnother(fresh->slavePath())) {
        passedOver.push_back(std::move(fresh));
        fresh = std::make_unique<PseudoTerminal>();
    }
    PseudoTerminal &receiver = *fresh; // keeps a slave descriptor of its own, as root: nobody cannot see it
    QVERIFY(receiver.ok());
    const QByteArray device = QByteArray::fromStdString(receiver.slavePath());
    QVERIFY(::chmod(device.constData(), 0666) == 0);
    const quint16 gpsdPort = freePort();

    m_holder = std::make_unique<QProcess>();
    m_holder->setWorkingDirectory(m_bin.path());
    m_holder->setProcessEnvironment(environment(device, gpsdPort, gpsdInSettings));
    if (holder == QLatin1String("tolvanic-cli")) {
        m_holder->start(m_setpriv, kAsNobody + QStringList{cli(), "--port", "COM9", "--no-log"});
    } else if (holder == QLatin1String("tty_holder")) {
        m_holder->start(m_setpriv, kAsNobody + QStringList{m_bin.filePath(QStringLiteral("tty_holder")), QString::fromLocal8Bit(device)});
    } else if (holder == QLatin1String("gpsd")) {
        if (m_gpsd.isEmpty())
            QSKIP("gpsd is not installed (scripts/install-deps.sh installs it)");
        // Started as root, gpsd opens the device, then runs as its own user. -b: it writes
        // nothing to the device.
        m_holder->start(m_gpsd, {"-N", "-n", "-b", "-S", QString::number(gpsdPort), QString::fromLocal8Bit(device)});
    }
    if (holder != QLatin1String("root"))
        QVERIFY(m_holder->waitForStarted());

    if (holder == QLatin1String("gpsd")) {
        std::optional<std::vector<std::string>> devices;
        QTRY_VERIFY_WITH_TIMEOUT((devices = gpsdDevices("127.0.0.1", gpsdPort, 500)) && !devices->empty(), 30000);
        QCOMPARE(*devices, std::vector<std::string>{receiver.slavePath()});
        // gpsd leaves a pseudo-terminal shared (it takes TIOCEXCL only on real serial ports,
        // /dev/ttyACM0 and the like), so a second program would open this one beside it. The
        // exclusive flag belongs to the terminal, not to a descriptor: set it as gpsd does on a
        // receiver's port.
        QVERIFY(!exclusive(receiver.slaveFd()));
        QVERIFY(::ioctl(receiver.slaveFd(), TIOCEXCL) == 0);
    } else if (holder == QLatin1String("root")) {
        QVERIFY(::ioctl(receiver.slaveFd(), TIOCEXCL) == 0);
    } else {
        // The other console starts as fast as the machine lets it: on a loaded one that takes a while.
        QTRY_VERIFY_WITH_TIMEOUT(exclusive(receiver.slaveFd()), 30000);
    }

    QProcess console;
    console.setProcessEnvironment(environment(device, gpsdPort, gpsdInSettings));
    console.setWorkingDirectory(m_bin.path());
    console.start(m_setpriv, kAsNobody + QStringList{cli(), "--port", "COM9", "--no-log"});
    QVERIFY(console.waitForFinished(30000));
    const QString expected = QString(message).replace(QLatin1String("%1"), QString::fromLocal8Bit(device))
                                 .replace(QLatin1String("%2"), QString::number(m_holder->processId()));
    QCOMPARE(QString::fromLocal8Bit(console.readAllStandardError()), "tolvanic-cli: " + expected + "\n");
    QCOMPARE(console.exitCode(), 1);
}

QTEST_GUILESS_MAIN(TestBusyPort)
#include "tst_busy_port.moc"
