// Single instance with the real program: a second start wakes the first and ends without a
// window, a port, a file or a setting; of ten simultaneous starts exactly one stays; a killed
// instance leaves nothing that blocks the next. Also SIGTERM, which must close like the close
// button does.
#include "app/single_instance.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

#include <csignal>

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
    Started start()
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
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(dir);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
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

    void sigtermClosesLikeTheCloseButton()
    {
        const Started first = start();
        QTRY_VERIFY_WITH_TIMEOUT(activated(first.dir), 20000);
        first.process->terminate(); // SIGTERM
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
