#include "app/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvanic {

namespace {
constexpr int kWaitMs = 1000;
// A socket path holds at most 107 bytes; a deep build directory gives a longer name.
constexpr qsizetype kMaxKeyLength = 64;

QString reason(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// Makes the private folder when it is missing and accepts only a real folder of this user that
// nobody else can enter: a lock that others could remove or replace would not keep anyone out.
bool preparePrivateFolder(const QString &folder, QString &why)
{
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        why = reason(errno);
        return false;
    }
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0) {
        why = reason(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode))
        why = QStringLiteral("not a folder");
    else if (st.st_uid != ::geteuid())
        why = QStringLiteral("owned by another user");
    else if ((st.st_mode & 077) != 0)
        why = QStringLiteral("open to other users");
    return why.isEmpty();
}
} // namespace

QString SingleInstance::instanceName(const QString &programFile)
{
    QString name = programFile;
    for (QChar &c : name)
        if (c == u' ' || c == u'\\' || c == u'/')
            c = u'_';
    return name;
}

QString SingleInstance::lockName(const QString &programFile)
{
    const QString name = instanceName(programFile);
    if (name.size() <= kMaxKeyLength)
        return name;
    const QByteArray hash = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return name.right(40) + u'_' + QString::fromLatin1(hash);
}

QString SingleInstance::privateFolder()
{
    return QDir::tempPath() + QStringLiteral("/tolvanic-") + QString::number(::geteuid());
}

SingleInstance::SingleInstance(const QString &programFile, QObject *parent)
    : QObject(parent), m_name(lockName(programFile))
{
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *s = m_server.nextPendingConnection()) {
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            connect(s, &QLocalSocket::readyRead, this, [this, s] {
                s->readAll();
                emit comeForwardRequested();
            });
        }
    });
}

SingleInstance::~SingleInstance()
{
    m_server.close();
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

QString SingleInstance::serverName() const { return m_folder + u'/' + m_name + QStringLiteral(".sock"); }

bool SingleInstance::openLock(const QString &folder, QStringList &failures)
{
    const QString lock = folder + u'/' + m_name + QStringLiteral(".lock");
    const QByteArray path = QFile::encodeName(lock);
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        failures << lock + QStringLiteral(": ") + reason(errno);
        return false;
    }
    m_lockFd = fd;
    m_folder = folder;
    return true;
}

bool SingleInstance::becomeFirst()
{
    // Every start tries the folders in the same order, so all of them meet at the same lock.
    QStringList failures;
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    bool opened = false;
    if (runtime.isEmpty())
        failures << QStringLiteral("no runtime folder");
    else
        opened = openLock(runtime, failures);
    if (!opened) {
        const QString fallback = privateFolder();
        QString why;
        if (preparePrivateFolder(fallback, why))
            opened = openLock(fallback, failures);
        else
            failures << fallback + QStringLiteral(": ") + why;
    }
    if (opened && ::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(m_lockFd);
        m_lockFd = -1;
        if (err == EWOULDBLOCK)
            return false;
        // A file system without locks: nobody holds this one, so nobody else is kept out either.
        failures << m_folder + QStringLiteral(": ") + reason(err);
        opened = false;
    }
    if (!opened) {
        std::fprintf(stderr, "tolvanic: warning: no single-instance lock (%s); starting anyway\n",
                     failures.join(QStringLiteral("; ")).toLocal8Bit().constData());
        return true;
    }
    // We hold the lock, so a socket file left by a crashed instance is stale.
    QLocalServer::removeServer(serverName());
    m_server.listen(serverName());
    return true;
}

void SingleInstance::askFirstToComeForward()
{
    QLocalSocket socket;
    socket.connectToServer(serverName());
    if (!socket.waitForConnected(kWaitMs))
        return;
    socket.write("raise\n");
    socket.waitForBytesWritten(kWaitMs);
    socket.disconnectFromServer();
}

} // namespace tolvanic
