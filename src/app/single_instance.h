#pragma once
// One running window per program file. The first start holds an exclusive lock (the kernel
// drops it when the process dies, so a crash leaves nothing stale) and listens for later starts,
// which ask it to come forward and end.
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace tolvanic {

class InstanceLock;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // The program file's path with every blank, backslash and slash made an underscore.
    static QString instanceName(const QString &programFile);
    // The instance name as the lock and the socket are named: cut short with a hash when a
    // deep path would make the socket's path too long.
    static QString lockName(const QString &programFile);
    // The folder used when the runtime folder will not take the lock: private to this user,
    // under the temporary folder.
    static QString privateFolder();

    explicit SingleInstance(const QString &programFile, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True for the first instance (it then listens); false when another instance holds the lock.
    // When no folder takes a lock at all, says so on stderr and answers true: running beats
    // refusing to run.
    bool becomeFirst();
    // For a later start: ask the first instance to come forward. Never fails, never waits long.
    void askFirstToComeForward();

signals:
    void comeForwardRequested();

private:
    // Opens the lock file in `folder`; on failure, says why in `failures`.
    bool openLock(const QString &folder, QStringList &failures);
    QString serverName() const;

    QString m_name;
    QString m_folder; // where the lock was opened
    std::unique_ptr<InstanceLock> m_lock; // held while this is the first instance
    QLocalServer m_server;
};

} // namespace tolvanic
