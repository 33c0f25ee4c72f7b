// The POSIX serial handle on real pseudo-terminals: raw 8N1 at a speed, what comes read from the
// loop, the losses in the user's words, and the port's lock file as other programs take it.
#include "core/errors.h"
#include "link/posix/port_lock.h"
#include "link/posix/posix_links.h"
#include "loop_support.h"
#include "serial/serial_test_support.h"

#include <QSerialPort>
#include <QTest>

#include <fstream>
#include <memory>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using namespace tolvanic;
using namespace tolvanic::link;
using namespace tolvanic::link::posix;
using tolvanic::test::MappedPty;

namespace {

// gpsd is never asked here: a refused device's holder, if any, is this process or its child.
GpsdEndpoint noGpsd()
{
    return GpsdEndpoint{"127.0.0.1", 1};
}

SerialOpening openingOf(const std::string &path, std::int32_t baud = 4800, bool explain = true)
{
    return SerialOpening{path, 0, baud, explain, noGpsd()};
}

std::string refusalOf(SerialHandle &handle, const SerialOpening &opening)
{
    try {
        handle.open(opening);
    } catch (const SerialError &e) {
        return e.what();
    }
    return "opened";
}

std::vector<std::string> linesOf(const std::string &path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool exists(const std::string &path)
{
    return ::access(path.c_str(), F_OK) == 0;
}

// A process id that was just in use and is free now.
pid_t deadPid()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// A lock file as another program on this host leaves it; `boot` names the machine's start it
// was written in (empty: a writer that does not say).
void writeLock(const std::string &lockPath, pid_t pid, const std::string &program, const std::string &boot)
{
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    std::ifstream machine("/etc/machine-id");
    std::string machineId;
    std::getline(machine, machineId);
    std::ofstream out(lockPath);
    out << pid << '\n' << program << '\n' << host << '\n';
    if (!boot.empty())
        out << machineId << '\n' << boot << '\n';
}

std::string thisBoot()
{
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string id;
    std::getline(in, id);
    return id;
}

std::string ownProgram()
{
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    const std::string path(exe, n > 0 ? static_cast<std::size_t>(n) : 0);
    return path.substr(path.find_last_of('/') + 1);
}

} // namespace

class TestSerialHandle : public QObject {
    Q_OBJECT
private slots:
    void opensRawAtTheSpeedAndReadsWhatComes_data()
    {
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("code"); // the system's constant; 0: a speed it has none for
        QTest::newRow("4800") << 4800 << int(B4800);
        QTest::newRow("115200") << 115200 << int(B115200);
        QTest::newRow("31250, no constant of its own") << 31250 << 0;
    }
    void opensRawAtTheSpeedAndReadsWhatComes()
    {
        QFETCH(int, baud);
        QFETCH(int, code);
        MappedPty com(3);
        QVERIFY2(com.ok(), com.error().c_str());
        PollLoop loop;
        PosixLinks links(loop);
        auto handle = links.newSerialHandle();
        std::string received;
        handle->onReadable([&] { QCOMPARE(handle->read(received), SerialHandle::Read::Bytes); });
        handle->open(openingOf(com.path().toStdString(), baud));
        QVERIFY(handle->isOpen());

        termios tio{};
        QCOMPARE(::tcgetattr(com.pty().slaveFd(), &tio), 0);
        QCOMPARE(tio.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS | CLOCAL | CREAD), tcflag_t(CS8 | CLOCAL | CREAD));
        QCOMPARE(tio.c_lflag & (ICANON | ECHO | ISIG), tcflag_t(0));
        QCOMPARE(tio.c_iflag & (IXON | IXOFF | ICRNL), tcflag_t(0));
        if (code != 0)
            QCOMPARE(int(::cfgetospeed(&tio)), code);

        const std::string sentence = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";
        QVERIFY(com.write(sentence));
        QVERIFY(runUntil(loop, [&] { return received.size() >= sentence.size(); }));
        QCOMPARE(received, sentence);
        QVERIFY(!handle->bytesWaiting());
        std::string none;
        QCOMPARE(handle->read(none), SerialHandle::Read::Nothing);

        handle->setSpeed(9600);
        QCOMPARE(::tcgetattr(com.pty().slaveFd(), &tio), 0);
        QCOMPARE(::cfgetospeed(&tio), speed_t(B9600));
        try {
            handle->setSpeed(0);
            QFAIL("a speed of 0 was taken");
        } catch (const SerialError &e) {
            QCOMPARE(std::string(e.what()), "Cannot set " + com.path().toStdString() + " to 0 baud: Invalid argument");
        }
    }

    void lossesAreToldInTheUsersWords_data()
    {
        QTest::addColumn<bool>("hangUp"); // hung up with the device kept, or the device gone
        QTest::addColumn<QString>("reason");
        QTest::newRow("hung up") << true << "the device hung up";
        // Linux hangs up a pseudo-terminal whose other end goes.
        QTest::newRow("device gone") << false << "the device hung up";
    }
    void lossesAreToldInTheUsersWords()
    {
        QFETCH(bool, hangUp);
        QFETCH(QString, reason);
        MappedPty com(4);
        QVERIFY2(com.ok(), com.error().c_str());
        const std::string path = com.path().toStdString();
        PollLoop loop;
        PosixLinks links(loop);
        auto handle = links.newSerialHandle();
        std::string received;
        bool lost = false;
        handle->onReadable([&] { lost = handle->read(received) == SerialHandle::Read::Lost; });
        handle->open(openingOf(path));
        QVERIFY(com.write("$GPRMC\r\n"));
        QVERIFY(runUntil(loop, [&] { return !received.empty(); }));
        if (hangUp) {
            if (!test::hangUp(com.pty().slavePath()))
                QSKIP("hanging up a terminal is not allowed here");
        } else {
            com.pty().closeSlave();
            com.pty().closeMaster();
        }
        QVERIFY(runUntil(loop, [&] { return lost; }));
        QCOMPARE(received, std::string("$GPRMC\r\n"));
        QCOMPARE(QString::fromStdString(handle->lossMessage()), QString::fromStdString("Lost " + path + ": ") + reason);
        QVERIFY(!handle->isOpen());
        QVERIFY(!exists(portLockPath(path)));
        settle(loop, 50); // a closed handle is watched no more
    }

    void refusalsAreExplainedOrKeptShort_data()
    {
        QTest::addColumn<bool>("explain");
        QTest::addColumn<QString>("message"); // %1: the path
        QTest::newRow("explained") << true << "%1: the device is not there";
        QTest::newRow("a retry's") << false << "Cannot open %1";
    }
    void refusalsAreExplainedOrKeptShort()
    {
        QFETCH(bool, explain);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const std::string path = dir.filePath("ttyGone").toStdString();
        PollLoop loop;
        PosixLinks links(loop);
        auto handle = links.newSerialHandle();
        QCOMPARE(refusalOf(*handle, openingOf(path, 4800, explain)), message.arg(QString::fromStdString(path)).toStdString());
        QVERIFY(!handle->isOpen());
        QVERIFY(!exists(portLockPath(path)));
    }

    void lockIsNamedAsOtherProgramsLookForIt_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("name");
        QTest::newRow("USB") << "/dev/ttyUSB0" << "LCK..ttyUSB0";
        QTest::newRow("below /dev") << "/dev/pts/3" << "LCK..pts_3";
        QTest::newRow("elsewhere") << "/tmp/gps/tty3" << "LCK.._tmp_gps_tty3";
    }
    void lockIsNamedAsOtherProgramsLookForIt()
    {
        QFETCH(QString, device);
        QFETCH(QString, name);
        QTemporaryDir unwritable, writable;
        const std::string locked = unwritable.path().toStdString();
        const std::string open = writable.path().toStdString();
        // Passed over: a folder that is not there, and one we may not write to that does not
        // hold the lock already. Where the lock is already, it is looked for there.
        QVERIFY(QFile::setPermissions(unwritable.path(), QFile::ReadOwner | QFile::ExeOwner));
        const bool rootWritesAnyway = ::access(locked.c_str(), W_OK) == 0;
        const std::vector<std::string> folders{"/nonexistent/tolvanic-locks", locked, open};
        const std::string expected = rootWritesAnyway ? locked : open;
        QCOMPARE(portLockPath(device.toStdString(), folders), expected + "/" + name.toStdString());
        if (!rootWritesAnyway) {
            QVERIFY(QFile::setPermissions(unwritable.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
            std::ofstream(locked + "/" + name.toStdString()) << "1\n";
            QVERIFY(QFile::setPermissions(unwritable.path(), QFile::ReadOwner | QFile::ExeOwner));
            QCOMPARE(portLockPath(device.toStdString(), folders), locked + "/" + name.toStdString());
        }
        QVERIFY(QFile::setPermissions(unwritable.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QCOMPARE(portLockPath(device.toStdString(), {"/nonexistent/tolvanic-locks"}), std::string());
    }

    // The lock file is where, and as, other programs look for it; a second opener is refused
    // while it is held, and takes the port once it is let go.
    void lockFileRefusesASecondOpenerUntilReleased()
    {
        MappedPty com(5);
        QVERIFY2(com.ok(), com.error().c_str());
        const std::string path = com.path().toStdString();
        const std::string lockPath = portLockPath(path);
        QVERIFY(!lockPath.empty());
        PollLoop loop;
        PosixLinks links(loop);
        auto first = links.newSerialHandle();
        first->open(openingOf(path));
        const std::vector<std::string> lock = linesOf(lockPath);
        QVERIFY2(lock.size() >= 3, lockPath.c_str());
        QCOMPARE(lock[0], std::to_string(::getpid()));
        QCOMPARE(lock[1], ownProgram());

        auto second = links.newSerialHandle();
        const std::string refusal = refusalOf(*second, openingOf(path));
        QVERIFY2(refusal.rfind(path + " is in use by ", 0) == 0, refusal.c_str());
        QVERIFY(!second->isOpen());
        QVERIFY(exists(lockPath)); // the refused opener leaves the holder's lock alone

        first->close();
        QVERIFY(!exists(lockPath));
        second->open(openingOf(path));
        QVERIFY(second->isOpen());
    }

    void lockOfAGoneProcessIsTakenOverAndALiveOneRefuses_data()
    {
        QTest::addColumn<bool>("writerAlive");
        QTest::addColumn<bool>("earlierBoot"); // written before the machine last started
        QTest::addColumn<bool>("taken");
        QTest::newRow("writer gone") << false << false << true;
        QTest::newRow("writer alive") << true << false << false;
        QTest::newRow("its id reused since a restart") << true << true << true;
    }
    void lockOfAGoneProcessIsTakenOverAndALiveOneRefuses()
    {
        QFETCH(bool, writerAlive);
        QFETCH(bool, earlierBoot);
        QFETCH(bool, taken);
        // A live writer: a child of ours, the same program, forked before the port is made so
        // that it holds no descriptor of it.
        pid_t child = -1;
        if (writerAlive) {
            child = ::fork();
            if (child == 0) {
                ::pause();
                ::_exit(0);
            }
        }
        MappedPty com(6);
        QVERIFY2(com.ok(), com.error().c_str());
        const std::string path = com.path().toStdString();
        const std::string lockPath = portLockPath(path);
        writeLock(lockPath, writerAlive ? child : deadPid(), ownProgram(),
                  earlierBoot ? "00000000-0000-4000-8000-000000000000" : thisBoot());
        // Left by no failing check: a later test may be given the same name.
        const std::unique_ptr<const std::string, void (*)(const std::string *)> removeAtEnd(
            &lockPath, [](const std::string *p) { ::unlink(p->c_str()); });
        PollLoop loop;
        PosixLinks links(loop);
        auto handle = links.newSerialHandle();
        const std::string result = refusalOf(*handle, openingOf(path));
        if (child > 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
        if (!taken) {
            QCOMPARE(result, path + " is in use by another program");
            QVERIFY(exists(lockPath));
        } else {
            QCOMPARE(result, std::string("opened"));
            QCOMPARE(linesOf(lockPath).front(), std::to_string(::getpid()));
            handle->close();
            QVERIFY(!exists(lockPath));
        }
    }

    // The lock is the one Qt's serial port takes: each refuses the port the other holds.
    void lockIsSharedWithQtSerialPort()
    {
        MappedPty com(7);
        QVERIFY2(com.ok(), com.error().c_str());
        const std::string path = com.path().toStdString();
        PollLoop loop;
        PosixLinks links(loop);
        auto handle = links.newSerialHandle();
        {
            QSerialPort qt(com.path());
            QVERIFY2(qt.open(QIODevice::ReadWrite), qPrintable(qt.errorString()));
            const std::string refusal = refusalOf(*handle, openingOf(path));
            QVERIFY2(refusal.rfind(path + " is in use by ", 0) == 0, refusal.c_str());
        }
        handle->open(openingOf(path));
        QSerialPort qt(com.path());
        QVERIFY(!qt.open(QIODevice::ReadWrite));
        QCOMPARE(qt.error(), QSerialPort::PermissionError);
    }
};

QTEST_GUILESS_MAIN(TestSerialHandle)
#include "tst_serial_handle.moc"
