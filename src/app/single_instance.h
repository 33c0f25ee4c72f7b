#pragma once
// One running window per program file. The first start holds an exclusive lock (the kernel
// drops it when the process dies, so a crash leaves nothing stale) and listens for later starts,
// which ask it to come forward and end.
#include <QLocalServer>
#include <QObject>
#include <QString>

namespace tolvanic {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // The program file's path with every blank, backslash and slash made an underscore.
    static QString instanceName(const QString &programFile);

    explicit SingleInstance(const QString &programFile, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True for the first instance (it then listens); false when another instance holds the lock.
    bool becomeFirst();
    // For a later start: ask the first instance to come forward. Never fails, never waits long.
    void askFirstToComeForward();

signals:
    void comeForwardRequested();

private:
    QString lockPath() const;
    QString serverName() const;

    QString m_name;
    QString m_runtimeDir;
    int m_lockFd = -1;
    QLocalServer m_server;
};

} // namespace tolvanic
