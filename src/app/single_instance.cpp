#include "app/single_instance.h"

#include <QCryptographicHash>
#include <QFile>
#include <QLocalSocket>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tolvanic {

namespace {
constexpr int kWaitMs = 1000;
// A socket path holds at most 107 bytes; a deep build directory gives a longer name.
constexpr qsizetype kMaxKeyLength = 64;
} // namespace

QString SingleInstance::instanceName(const QString &programFile)
{
    QString name = programFile;
    for (QChar &c : name)
        if (c == u' ' || c == u'\\' || c == u'/')
            c = u'_';
    return name;
}

SingleInstance::SingleInstance(const QString &programFile, QObject *parent)
    : QObject(parent), m_name(instanceName(programFile)),
      m_runtimeDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation))
{
    if (m_name.size() > kMaxKeyLength) {
        const QByteArray hash = QCryptographicHash::hash(m_name.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
        m_name = m_name.right(40) + u'_' + QString::fromLatin1(hash);
    }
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

QString SingleInstance::lockPath() const { return m_runtimeDir + u'/' + m_name + QStringLiteral(".lock"); }
QString SingleInstance::serverName() const { return m_runtimeDir + u'/' + m_name + QStringLiteral(".sock"); }

bool SingleInstance::becomeFirst()
{
    const QByteArray path = QFile::encodeName(lockPath());
    m_lockFd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // Without a runtime directory the lock cannot be had; running beats refusing to run.
    if (m_lockFd < 0)
        return true;
    if (::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
        ::close(m_lockFd);
        m_lockFd = -1;
        return false;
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
