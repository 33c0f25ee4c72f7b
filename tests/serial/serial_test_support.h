#pragma once
// Pseudo-terminals plugged in as COM ports through TOLVANIC_COM<n>, and a child process that
// holds a device the way another program would.
#include "serial/com_port_map.h"
#include "serial/pseudo_terminal.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

#include <functional>
#include <optional>
#include <string>

#include <fcntl.h>
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tolvanic::test {

// Runs `work` in a child process as nobody and returns what it wrote.
inline QByteArray asNobody(const std::function<std::string()> &work)
{
    int toParent[2];
    if (::pipe(toParent) != 0)
        return "pipe failed";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(toParent[0]);
        std::string report = "dropping to nobody failed";
        if (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0)
            report = work();
        [[maybe_unused]] const ssize_t n = ::write(toParent[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(toParent[1]);
    QByteArray report;
    char buffer[512];
    for (ssize_t n; (n = ::read(toParent[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, n);
    ::close(toParent[0]);
    ::waitpid(child, nullptr, 0);
    return report;
}

inline QByteArray comVariable(int n)
{
    return "TOLVANIC_COM" + QByteArray::number(n);
}

// Every COM number names a device that does not exist, so that the machine's own serial ports
// never show up in a test; TOLVANIC_COM<n> plugs pseudo-terminals in on top.
inline ComPortMap isolatedMap()
{
    return ComPortMap([](int n) { return std::optional<std::string>("/nonexistent/tolvanic-com" + std::to_string(n)); });
}

inline void unplugAll()
{
    for (int n = kFirstComNumber; n <= kLastComNumber; ++n)
        qunsetenv(comVariable(n).constData());
}

// Hangs up whoever has the terminal open, as a pulled device does, while the terminal itself
// stays (TIOCVHANGUP, which needs CAP_SYS_ADMIN). False where that is not allowed.
inline bool hangUp(const std::string &terminal)
{
    const int fd = ::open(terminal.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool done = ::ioctl(fd, TIOCVHANGUP) == 0;
    ::close(fd);
    return done;
}

// A receiver plugged in as COM n while the object lives. TOLVANIC_COM<n> names a link in a folder
// of its own that leads to the pseudo-terminal, as udev's names lead to a device: unplugging
// removes the link, so the path stays gone however soon another test is given the freed
// /dev/pts number.
class MappedPty {
public:
    explicit MappedPty(int com) : m_com(com), m_link(m_dir.filePath(QStringLiteral("tty%1").arg(com)))
    {
        if (!m_pty.ok())
            return;
        if (!m_dir.isValid() || !QFile::link(QString::fromStdString(m_pty.slavePath()), m_link)) {
            m_linkError = "cannot make the link " + m_link.toStdString();
            return;
        }
        qputenv(comVariable(com).constData(), path());
    }
    ~MappedPty()
    {
        QFile::remove(m_link); // before the pseudo-terminal frees its number
        if (qgetenv(comVariable(m_com).constData()) == path())
            qunsetenv(comVariable(m_com).constData());
    }
    MappedPty(const MappedPty &) = delete;
    MappedPty &operator=(const MappedPty &) = delete;

    bool ok() const { return m_pty.ok() && m_linkError.empty(); }
    std::string error() const { return m_pty.ok() ? m_linkError : m_pty.error(); }
    PseudoTerminal &pty() { return m_pty; }
    // The mapped name: the link.
    QByteArray path() const { return QFile::encodeName(m_link); }
    bool write(std::string_view bytes) { return m_pty.write(bytes); }
    int com() const { return m_com; }
    // The receiver is pulled out: its name goes first, then the reader sees the hang-up.
    void unplug()
    {
        QFile::remove(m_link);
        m_pty.closeMaster();
        m_pty.closeSlave();
    }
    // Pulled out, with the device kept, so that the same device can come back: the name goes and
    // whoever has the terminal open is hung up. False where hanging up is not allowed.
    bool pullOut()
    {
        QFile::remove(m_link);
        return hangUp(m_pty.slavePath());
    }
    // The name leads to `device` from now on (another device, or the same one back).
    bool pointAt(const std::string &device)
    {
        QFile::remove(m_link);
        return QFile::link(QString::fromStdString(device), m_link);
    }

private:
    int m_com;
    QTemporaryDir m_dir;
    QString m_link;
    PseudoTerminal m_pty;
    std::string m_linkError;
};

// Another process that opens the device, exclusively (TIOCEXCL) unless told otherwise, and keeps
// it until destroyed.
class HeldByChild {
public:
    explicit HeldByChild(const std::string &path, bool exclusive = true)
    {
        int release[2];
        int ready[2];
        if (::pipe(release) != 0 || ::pipe(ready) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            // Nothing inherited stays open here: an earlier holder's release pipe would keep that
            // holder from ever seeing its release, and its devices would count as held by us.
            for (int fd = 3; fd < 1024; ++fd)
                if (fd != release[0] && fd != ready[1])
                    ::close(fd);
            const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            const char ok = (fd >= 0 && (!exclusive || ::ioctl(fd, TIOCEXCL) == 0)) ? 1 : 0;
            [[maybe_unused]] ssize_t n = ::write(ready[1], &ok, 1);
            char c;
            n = ::read(release[0], &c, 1);
            ::_exit(0);
        }
        ::close(release[0]);
        ::close(ready[1]);
        m_release = release[1];
        char ok = 0;
        m_holding = m_pid > 0 && ::read(ready[0], &ok, 1) == 1 && ok == 1;
        ::close(ready[0]);
    }
    ~HeldByChild()
    {
        if (m_release >= 0)
            ::close(m_release);
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
    }
    HeldByChild(const HeldByChild &) = delete;
    HeldByChild &operator=(const HeldByChild &) = delete;

    bool holding() const { return m_holding; }
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    int m_release = -1;
    bool m_holding = false;
};

} // namespace tolvanic::test
