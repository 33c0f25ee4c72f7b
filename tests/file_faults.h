#pragma once
// File faults for the tests: a disk that fills up, names taken by things that are not files, and
// a watchdog that turns a system call that would block for ever into a failing one.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvanic::test {

// Writes that would grow a file past `bytes` fail (EFBIG), as writes on a full disk do (ENOSPC),
// without privileges. The whole process is limited while this lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN); // the write fails instead of ending the process
        set(bytes);
    }
    ~FileSizeLimit()
    {
        lift();
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    void set(rlim_t bytes)
    {
        rlimit limit = m_old;
        limit.rlim_cur = std::min(bytes, m_old.rlim_max);
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    void lift() { ::setrlimit(RLIMIT_FSIZE, &m_old); }

private:
    rlimit m_old {};
    void (*m_oldHandler)(int) = SIG_DFL;
};

// A tmpfs of `kib` KiB on a fresh folder: a disk that really fills. Mounting needs privileges;
// whyNot() says what stood in the way.
class SmallTmpfs {
public:
    explicit SmallTmpfs(int kib)
    {
        if (!m_dir.isValid()) {
            m_whyNot = QStringLiteral("no temporary folder");
            return;
        }
        const QByteArray options = "size=" + QByteArray::number(kib) + "k";
        if (::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0, options.constData()) != 0)
            m_whyNot = QStringLiteral("cannot mount a tmpfs here (needs root): ") + QString::fromLocal8Bit(std::strerror(errno));
    }
    ~SmallTmpfs()
    {
        if (m_whyNot.isEmpty())
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    SmallTmpfs(const SmallTmpfs &) = delete;
    SmallTmpfs &operator=(const SmallTmpfs &) = delete;

    bool mounted() const { return m_whyNot.isEmpty(); }
    const QString &whyNot() const { return m_whyNot; }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QString m_whyNot;
};

// A call that blocks longer than `seconds` (open() of a FIFO that nobody reads) is interrupted
// and fails with EINTR, so a hang shows as a failing test instead of a test that never ends.
class HangWatchdog {
public:
    explicit HangWatchdog(unsigned seconds = 20)
    {
        struct sigaction action {};
        action.sa_handler = [](int) {};
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0; // no SA_RESTART: the blocked call returns
        ::sigaction(SIGALRM, &action, &m_old);
        ::alarm(seconds);
    }
    ~HangWatchdog()
    {
        ::alarm(0);
        ::sigaction(SIGALRM, &m_old, nullptr);
    }
    HangWatchdog(const HangWatchdog &) = delete;
    HangWatchdog &operator=(const HangWatchdog &) = delete;

private:
    struct sigaction m_old {};
};

// What can take an output file's name without being a regular file.
enum class NameTaker { FifoWithoutReader, FifoWithReader, DeviceLink };

// Puts a `taker` at `path`. For a FIFO with a reader, `reader` receives the reading end (open,
// non-blocking) so that the test can see that nothing was written into it.
inline bool takeName(const QString &path, NameTaker taker, int &reader)
{
    reader = -1;
    const QByteArray name = QFile::encodeName(path);
    switch (taker) {
    case NameTaker::DeviceLink:
        return QFile::link(QStringLiteral("/dev/null"), path);
    case NameTaker::FifoWithoutReader:
        return ::mkfifo(name.constData(), 0644) == 0;
    case NameTaker::FifoWithReader:
        if (::mkfifo(name.constData(), 0644) != 0)
            return false;
        reader = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        return reader >= 0;
    }
    return false;
}

// Bytes waiting in a FIFO's reading end (-1 when there is no reader).
inline qint64 bytesWaiting(int reader)
{
    if (reader < 0)
        return -1;
    char buffer[4096];
    qint64 total = 0;
    ssize_t n;
    while ((n = ::read(reader, buffer, sizeof buffer)) > 0)
        total += n;
    return total;
}

} // namespace tolvanic::test

Q_DECLARE_METATYPE(tolvanic::test::NameTaker)

namespace tolvanic::test {

// The three kinds of name-taker as rows of a data-driven test, in a column "taker".
inline void addNameTakerRows()
{
    QTest::addColumn<NameTaker>("taker");
    QTest::newRow("FIFO that nobody reads") << NameTaker::FifoWithoutReader;
    QTest::newRow("FIFO with a reader") << NameTaker::FifoWithReader;
    QTest::newRow("link to a device") << NameTaker::DeviceLink;
}

} // namespace tolvanic::test
