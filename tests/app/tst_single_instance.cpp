// Single instance with the real program: a second start wakes the first and ends without a
// window, a port, a file or a setting; of ten simultaneous starts exactly one stays; a killed
// instance leaves nothing that blocks the next; a runtime folder that takes no lock sends the
// starts to a private folder, and with no lock at all they start with a warning. Also SIGTERM
// and SIGHUP, which must close like the close button does.
#include "app/single_instance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

#include <csignal>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

class TestSingleInstance : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_runtime; // each test run gets its own lock and socket
    std::vector<std::unique_ptr<QTemporaryDir>> m_dirs;
    std::vector<std::unique_ptr<QProcess>> m_processes;

    struct Started {
        QProcess *process;
        QString dir;
    };

    // A start of the program in a working directory of its own, with a settings file there.
    // `extra` overrides the environment; with `keepErrors` stderr is kept for the test to read.
    Started start(const QProcessEnvironment &extra = {}, bool keepErrors = false)
    {
        m_dirs.push_back(std::make_unique<QTemporaryDir>());
        const QString dir = m_dirs.back()->path();
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime->path());
        env.insert(QStringLiteral("TOLVANIC_SETTINGS"), dir + QStringLiteral("/Belwyn.ini"));
        for (int n = 1; n <= 15; ++n) // no machine port is touched
            env.insert(QStringLiteral("TOLVANIC_COM%1").arg(n), QStringLiteral("/nonexistent/com%1").arg(n));
        for (const QString &key : extra.keys())
            env.insert(key, extra.value(key));
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(dir);
        p->setProcessChannelMode(keepErrors ? QProcess::SeparateChannels : QProcess::ForwardedErrorChannel);
        p->start(QStringLiteral(TOLVANIC_APP), {});
        m_processes.push_back(std::move(p));
        return {m_processes.back().get(), dir};
    }
    static bool activated(const QString &dir) { return QFile::exists(dir + QStringLiteral("/GPSDATA.txt")); }
    static QStringList entries(const QString &dir) { return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); }

private slots:
    void init() { m_runtime = std::make_unique<QTemporaryDir>(); }
    void cleanup()
    {
        for (auto &p : m_processes) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
        m_processes.clear();
        m_dirs.clear();
    }

    void instanceName_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "/usr/bin/tolvanic" << "_usr_bin_tolvanic";
        QTest::newRow("blanks and backslashes") << "/opt/My Tools\\x/tolvanic" << "_opt_My_Tools_x_tolvanic";
        QTest::newRow("colon stays") << "C:\\Tools\\Tolvanic.exe" << "C:_Tools_Tolvanic.exe";
    }
    void instanceName()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QCOMPARE(tolvanic::SingleInstance::instanceName(path), name);
    }

    void secondStartEndsAndTouchesNothing()
    {
        const Started first = start();
        QTRY_VERIFY_WITH_TIMEOUT(activated(first.dir), 20000);
        const Started second = start();
        QVERIFY(second.process->waitForFinished(20000));
        QCOMPARE(second.process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.process->exitCode(), 0);
        QCOMPARE(entries(second.dir), QStringList()); // no settings, no version or capture file
        QCOMPARE(first.process->state(), QProcess::Running);
    }

    // A closed terminal or the end of a session (SIGHUP) ends the window as SIGTERM does.
    void stopSignalClosesLikeTheCloseButton_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGHUP") << SIGHUP;
    }
    void stopSignalClosesLikeTheCloseButton()
    {
        QFETCH(int, signal);
        const Started first = start();
        QTRY_VERIFY_WITH_TIMEOUT(activated(first.dir), 20000);
        ::kill(static_cast<pid_t>(first.process->processId()), signal);
        QVERIFY(first.process->waitForFinished(20000));
        QCOMPARE(first.process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.process->exitCode(), 0);
        QSettings saved(first.dir + QStringLiteral("/Belwyn.ini"), QSettings::IniFormat);
        QCOMPARE(saved.value(QStringLiteral("Belwyn/TolvanicLeft")).toString(), QStringLiteral("150"));
        QCOMPARE(saved.value(QStringLiteral("Belwyn/TolvanicBaud")).toString(), QStringLiteral("4800"));

        // The lock went with the process: the next start is a first instance again.
        const Started next = start();
        QTRY_VERIFY_WITH_TIMEOUT(activated(next.dir), 20000);
        ::kill(static_cast<pid_t>(next.process->processId()), SIGINT);
        QVERIFY(next.process->waitForFinished(20000));
        QCOMPARE(next.process->exitCode(), 0);
        QVERIFY(QFile::exists(next.dir + QStringLiteral("/Belwyn.ini")));
    }

    void killedInstanceLeavesNothingStale()
    {
        const Started first = start();
        QTRY_VERIFY_WITH_TIMEOUT(activated(first.dir), 20000);
        first.process->kill();
        QVERIFY(first.process->waitForFinished(20000));
        const Started next = start();
        QTRY_VERIFY_WITH_TIMEOUT(activated(next.dir), 20000);
        const Started third = start();
        QVERIFY(third.process->waitForFinished(20000));
        QCOMPARE(third.process->exitCode(), 0);
        QCOMPARE(next.process->state(), QProcess::Running);
    }

    // A runtime folder where the lock cannot be made (for root as for anyone: its name is taken by
    // a folder) and a temporary folder of this test's own, so that the fallback is private to it.
    QProcessEnvironment blockedRuntime(QTemporaryDir &temp)
    {
        const QString lock = tolvanic::SingleInstance::lockName(QStringLiteral(TOLVANIC_APP)) + QStringLiteral(".lock");
        if (!QDir(m_runtime->path()).mkdir(lock))
            return {};
        QProcessEnvironment env;
        env.insert(QStringLiteral("TMPDIR"), temp.path());
        return env;
    }
    static QString userName()
    {
        const passwd *pw = ::getpwuid(::geteuid());
        return pw ? QString::fromLocal8Bit(pw->pw_name) : QString();
    }

    // The runtime folder takes no lock: the starts meet in the private folder instead.
    void unusableRuntimeFolderFallsBackToAPrivateFolder_data()
    {
        QTest::addColumn<QString>("runtime");
        QTest::newRow("lock name taken in the runtime folder") << "blocked";
        // The runtime folder is a regular file and so is the one the toolkit would choose then.
        QTest::newRow("no runtime folder at all") << "file";
    }
    void unusableRuntimeFolderFallsBackToAPrivateFolder()
    {
        QFETCH(QString, runtime);
        QTemporaryDir temp;
        QProcessEnvironment env = blockedRuntime(temp);
        QVERIFY(!env.isEmpty());
        if (runtime == QStringLiteral("file")) {
            const QString file = temp.filePath(QStringLiteral("not-a-folder"));
            for (const QString &path : {file, temp.filePath(QStringLiteral("runtime-") + userName())}) {
                QFile f(path);
                QVERIFY(f.open(QIODevice::WriteOnly));
            }
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), file);
        }
        const Started first = start(env, true);
        QTRY_VERIFY_WITH_TIMEOUT(activated(first.dir), 20000);
        const Started second = start(env, true);
        QVERIFY(second.process->waitForFinished(20000));
        QCOMPARE(second.process->exitCode(), 0);
        QCOMPARE(entries(second.dir), QStringList());
        QCOMPARE(first.process->state(), QProcess::Running);
        QVERIFY(!second.process->readAllStandardError().contains("no single-instance lock"));

        const QString folder = temp.filePath(QStringLiteral("tolvanic-%1").arg(::geteuid()));
        const QFileInfo info(folder);
        QVERIFY(info.isDir());
        QCOMPARE(info.ownerId(), ::geteuid());
        QCOMPARE(info.permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser |
                                        QFile::WriteUser | QFile::ExeUser),
                 QFile::Permissions());
    }

    // Neither folder takes a lock: every start becomes a window and says why on stderr.
    void noLockAtAllStartsWithAWarning_data()
    {
        QTest::addColumn<QString>("privateFolder");
        QTest::newRow("a regular file") << "file";
        QTest::newRow("a symbolic link to a folder") << "link";
        QTest::newRow("a folder open to other users") << "open";
        QTest::newRow("a folder of another user") << "foreign";
    }
    void noLockAtAllStartsWithAWarning()
    {
        QFETCH(QString, privateFolder);
        QTemporaryDir temp;
        const QProcessEnvironment env = blockedRuntime(temp);
        QVERIFY(!env.isEmpty());
        const QString folder = temp.filePath(QStringLiteral("tolvanic-%1").arg(::geteuid()));
        const QByteArray path = QFile::encodeName(folder);
        if (privateFolder == QStringLiteral("file")) {
            QFile f(folder);
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else if (privateFolder == QStringLiteral("link")) {
            QVERIFY(QDir(temp.path()).mkdir(QStringLiteral("elsewhere")));
            QVERIFY(QFile::link(temp.filePath(QStringLiteral("elsewhere")), folder));
        } else {
            QVERIFY(::mkdir(path.constData(), 0700) == 0);
            if (privateFolder == QStringLiteral("open"))
                QVERIFY(::chmod(path.constData(), 0777) == 0);
            else if (::geteuid() != 0 || ::chown(path.constData(), 65534, 65534) != 0)
                QSKIP("only root can give a folder to another user");
        }
        const Started first = start(env, true);
        const Started second = start(env, true);
        QTRY_VERIFY_WITH_TIMEOUT(activated(first.dir), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(activated(second.dir), 20000);
        for (const Started &s : {first, second}) {
            const QString errors = QString::fromLocal8Bit(s.process->readAllStandardError());
            QVERIFY2(errors.contains(QStringLiteral("tolvanic: warning: no single-instance lock (")), qPrintable(errors));
            QVERIFY2(errors.contains(folder), qPrintable(errors));
        }
        QCOMPARE(QDir(temp.filePath(QStringLiteral("elsewhere"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList());
    }

    void tenAtOnceLeaveOne()
    {
        std::vector<Started> starts;
        for (int i = 0; i < 10; ++i)
            starts.push_back(start());
        const auto finished = [&] {
            int n = 0;
            for (const Started &s : starts)
                n += s.process->state() == QProcess::NotRunning ? 1 : 0;
            return n;
        };
        QTRY_COMPARE_WITH_TIMEOUT(finished(), 9, 60000);
        int survivors = 0;
        for (const Started &s : starts) {
            if (s.process->state() == QProcess::NotRunning) {
                QCOMPARE(s.process->exitStatus(), QProcess::NormalExit);
                QCOMPARE(s.process->exitCode(), 0);
                QCOMPARE(entries(s.dir), QStringList());
            } else {
                ++survivors;
                QTRY_VERIFY_WITH_TIMEOUT(activated(s.dir), 20000);
            }
        }
        QCOMPARE(survivors, 1);
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
