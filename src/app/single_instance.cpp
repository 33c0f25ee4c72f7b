/*
 * Decides whether this start is the first for its program file, using a lock file, and lets later
 * starts reach the first one over a local socket beside that lock. becomeFirst picks the folder,
 * takes the lock and listens. When it answers false, the folder it found is remembered, and
 * askFirstToComeForward uses it to find the socket, so becomeFirst must run before it.
 */
#include "app/single_instance.h"

#include "platform/instance_lock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QStandardPaths>

#include <cstdio>

namespace tolvanic {

namespace {
// Applies to the connect and to the write separately, so a later start waits about two seconds at
// most.
constexpr int kWaitMs = 1000;
// A socket path holds at most 107 bytes; a deep build directory gives a longer name.
constexpr qsizetype kMaxKeyLength = 64;

} // namespace

// The result holds no slash and can serve as a single file name: "/opt/my app/prog" becomes
// "_opt_my_app_prog".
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
    // The hash covers the whole name, so two long paths with the same last 40 characters still
    // differ. The result has 40 + 1 + 16 = 57 characters, within the limit of 64.
    const QByteArray hash = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return name.right(40) + u'_' + QString::fromLatin1(hash);
}

QString SingleInstance::privateFolder()
{
    // The user id in the name gives each user a folder of their own under the shared temporary
    // folder.
    return QDir::tempPath() + QStringLiteral("/tolvanic-") + QString::number(::geteuid());
}

SingleInstance::SingleInstance(const QString &programFile, QObject *parent)
    : QObject(parent), m_name(lockName(programFile))
{
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *s = m_server.nextPendingConnection()) {
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            connect(s, &QLocalSocket::readyRead, this, [this, s] {
                // The bytes are dropped unread: whatever arrives counts as the request.
                s->readAll();
                emit comeForwardRequested();
            });
        }
    });
}

SingleInstance::~SingleInstance()
{
    // Closed while the lock is still held. Were the lock released first, a new instance could
    // already have made its socket under this name, and closing would remove it.
    m_server.close();
}

QString SingleInstance::serverName() const { return m_folder + u'/' + m_name + QStringLiteral(".sock"); }

bool SingleInstance::openLock(const QString &folder, QStringList &failures)
{
    const QString lock = folder + u'/' + m_name + QStringLiteral(".lock");
    auto opened = std::make_unique<InstanceLock>();
    const std::string why = opened->open(QFile::encodeName(lock).toStdString());
    if (!why.empty()) {
        failures << lock + QStringLiteral(": ") + QString::fromLocal8Bit(why);
        return false;
    }
    // Lock and folder are set together and only on success, so serverName points to the folder
    // whose lock was opened.
    m_lock = std::move(opened);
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
    // The private folder is tried only when the lock file could not be opened in the runtime
    // folder, not when another instance holds it.
    if (!opened) {
        const QString fallback = privateFolder();
        const std::string why = preparePrivateFolder(QFile::encodeName(fallback).toStdString());
        if (why.empty())
            opened = openLock(fallback, failures);
        else
            failures << fallback + QStringLiteral(": ") + QString::fromLocal8Bit(why);
    }
    if (opened) {
        std::string why;
        switch (m_lock->take(why)) {
        case InstanceLock::Taken::Yes:
            break;
        case InstanceLock::Taken::HeldByAnother:
            m_lock.reset();
            // Returns at once: trying the other folder could give this start a free lock there and
            // so a second window. m_folder stays set for askFirstToComeForward.
            return false;
        case InstanceLock::Taken::NotPossible:
            // A file system without locks: nobody holds this one, so nobody else is kept out either.
            m_lock.reset();
            failures << m_folder + QStringLiteral(": ") + QString::fromLocal8Bit(why);
            opened = false;
            break;
        }
    }
    if (!opened) {
        std::fprintf(stderr, "tolvanic: warning: no single-instance lock (%s); starting anyway\n",
                     failures.join(QStringLiteral("; ")).toLocal8Bit().constData());
        // Without a lock this instance does not listen either, so later starts cannot call it
        // forward.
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
    // write only buffers the text, and no event loop runs here to send it before the socket goes
    // out of scope.
    socket.waitForBytesWritten(kWaitMs);
    socket.disconnectFromServer();
}

} // namespace tolvanic
