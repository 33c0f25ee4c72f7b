#pragma once
// Real programs from Debian for the tests: each in a process group of its own that ends whole,
// on a private X server, with its settings, data and temporary files in a temporary HOME and
// TMPDIR, and the System V objects it leaves behind removed.
#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTest>

#include <cerrno>
#include <csignal>

#include <sys/ipc.h>
#include <sys/prctl.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

// WSJT-X and JS8Call keep their decoder's shared memory and semaphores under System V keys made
// from files in their TMPDIR. Ended by a signal they leave them behind, and a later run whose key
// happens to match cannot create its own ("Shared memory error" in a box, and no message ever
// sent). They go with the run.
inline void removeSystemVObjects(const QString &tmpDir)
{
    const QDir dir(tmpDir);
    for (const QString &name : dir.entryList({QStringLiteral("qipc_*")}, QDir::Files)) {
        const key_t key = ::ftok(QFile::encodeName(dir.filePath(name)).constData(), 'Q');
        if (key == -1)
            continue;
        if (const int memory = ::shmget(key, 0, 0); memory != -1)
            ::shmctl(memory, IPC_RMID, nullptr);
        if (const int semaphore = ::semget(key, 0, 0); semaphore != -1)
            ::semctl(semaphore, 0, IPC_RMID);
    }
}

// A program in a process group of its own, so that whatever it starts (WSJT-X's jt9, JS8Call's
// js8) is ended with it. The test is to be the children's subreaper (PR_SET_CHILD_SUBREAPER):
// orphans come back to it and are reaped here.
class GroupProcess {
public:
    explicit GroupProcess(QProcess::ProcessChannelMode channels = QProcess::MergedChannels)
    {
        m_process.setProcessChannelMode(channels);
        // A test that is killed takes the program with it.
        m_process.setChildProcessModifier([] {
            ::setsid();
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        });
    }
    ~GroupProcess() { stop(); }
    GroupProcess(const GroupProcess &) = delete;
    GroupProcess &operator=(const GroupProcess &) = delete;

    void start(const QString &program, const QStringList &args, const QProcessEnvironment &env)
    {
        m_process.setProcessEnvironment(env);
        m_process.start(program, args);
        if (m_process.waitForStarted())
            m_group = static_cast<pid_t>(m_process.processId());
    }
    bool running() const { return m_process.state() == QProcess::Running; }
    QProcess &process() { return m_process; }
    // What it has written (with separate channels: to standard error) so far.
    QByteArray output()
    {
        return m_output += m_process.processChannelMode() == QProcess::MergedChannels ? m_process.readAll()
                                                                                       : m_process.readAllStandardError();
    }

    // SIGTERM to the whole group, SIGKILL to whatever is left after a grace period; returns once
    // no member is left.
    void stop()
    {
        if (m_group <= 0)
            return;
        ::kill(-m_group, SIGTERM);
        if (!m_process.waitForFinished(5000)) {
            ::kill(-m_group, SIGKILL);
            m_process.waitForFinished(5000);
        }
        output();
        // Orphans of the group (jt9, js8) are ours to reap; a member that ignores SIGTERM gets
        // SIGKILL.
        const QDeadlineTimer grace(3000);
        const QDeadlineTimer giveUp(10000);
        while (!giveUp.hasExpired()) {
            while (::waitpid(-m_group, nullptr, WNOHANG) > 0) {
            }
            if (::kill(-m_group, 0) != 0 && errno == ESRCH)
                break;
            if (grace.hasExpired())
                ::kill(-m_group, SIGKILL);
            QTest::qSleep(50);
        }
        m_group = -1;
    }

private:
    QProcess m_process;
    QByteArray m_output;
    pid_t m_group = -1;
};

// Starts Xvfb in `xvfb`; it picks a free display and writes its number, alone on a line, to
// standard output. The display (":N"), or empty with the reason in `failure`.
inline QByteArray startXvfb(GroupProcess &xvfb, QByteArray &failure)
{
    xvfb.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x1024x24"},
               QProcessEnvironment::systemEnvironment());
    if (!xvfb.running()) {
        failure = "Xvfb did not start: " + xvfb.process().errorString().toUtf8();
        return {};
    }
    QByteArray display;
    const QDeadlineTimer xStart(10000);
    while (!display.endsWith('\n') && !xStart.hasExpired() && xvfb.running()) {
        xvfb.process().waitForReadyRead(200);
        display += xvfb.process().readAllStandardOutput();
    }
    display = display.trimmed();
    bool isNumber = false;
    display.toUInt(&isNumber);
    if (!isNumber) {
        failure = "Xvfb gave no display: " + display + "; its messages:\n" + xvfb.output();
        return {};
    }
    return ":" + display;
}

// The environment of a program on `display` with its files under `home`, `tmp` and `runtime`.
inline QProcessEnvironment programEnvironment(const QString &home, const QString &tmp, const QString &runtime,
                                              const QByteArray &display)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Nothing of the test's own settings: no silenced Qt messages, no other place for its files.
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "WAYLAND_DISPLAY",
                             "QT_LOGGING_RULES"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("TMPDIR"), tmp);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return env;
}
