// The window's start as a new user meets it, run as a real process: from the desktop menu's
// entry (whose working directory is the home folder), from a terminal, and without a display.
#include "app/display_check.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The order matters: filesGoWhereTheStartSays polls for the first name while the window runs, and
// looks for the second only after the window has ended.
const QStringList kWindowFiles{QStringLiteral("Tolvanic Version.txt"), QStringLiteral("GPSDATA.txt")};

// The arguments of the desktop entry's Exec line, after the program's name.
QStringList desktopEntryArguments()
{
    // An empty list would look just like a start from a terminal, so each problem is returned as a
    // single argument that says what is wrong.
    QFile f(QStringLiteral(TOLVANIC_SOURCE_DIR "/src/app/tolvanic.desktop"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {QStringLiteral("unreadable desktop entry")};
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        // The first Exec line decides; any later one, such as that of a desktop action, is not
        // read.
        if (!line.startsWith(QStringLiteral("Exec=")))
            continue;
        // Dropping the five characters of "Exec=" and splitting at blanks turns "Exec=tolvanic /R"
        // into tolvanic and /R, of which /R is returned. Quotes and field codes are not
        // interpreted, so an entry that used them would need more than this.
        QStringList words = line.mid(5).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // value(0) gives an empty string for an empty list, so a bare "Exec=" also ends in this
        // message.
        if (words.value(0) != QStringLiteral("tolvanic"))
            return {QStringLiteral("Exec does not start tolvanic: ") + line};
        words.removeFirst();
        return words;
    }
    return {QStringLiteral("no Exec line")};
}

// Builds on the environment of the test run and redirects what could differ between machines. It
// stores paths only: the caller creates the run folder and keeps root alive while the window runs.
QProcessEnvironment windowEnvironment(const QTemporaryDir &root)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TOLVANIC_SETTINGS"), root.filePath(QStringLiteral("Belwyn.ini")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("run")));
    // The names TOLVANIC_COM1 to TOLVANIC_COM15 get paths that no test creates, whatever the
    // surrounding environment had set for them.
    for (int n = 1; n <= 15; ++n)
        env.insert(QStringLiteral("TOLVANIC_COM%1").arg(n), root.filePath(QStringLiteral("no-com%1").arg(n)));
    // Rows that want the variable unset rely on this; the others insert their own value
    // afterwards.
    env.remove(QStringLiteral("XDG_DATA_HOME"));
    return env;
}

} // namespace

// The first two tests run the real program in a scratch folder, taking windowEnvironment and then
// applying the variables of their row. The last calls tolvanic::displayMissing directly, which
// lets it cover many environments without starting a process.
class TestFirstStart : public QObject {
    Q_OBJECT
private slots:
    // Started from the menu the window's files go to a folder of their own; from a terminal
    // they go to the working directory, as they always have.
    void filesGoWhereTheStartSays_data()
    {
        QTest::addColumn<bool>("fromMenu");
        QTest::addColumn<QString>("dataHome");    // XDG_DATA_HOME, "@" for the scratch root; empty: unset
        QTest::addColumn<QString>("expected");    // where the files go, below the scratch root
        QTest::addColumn<QByteArray>("errPart"); // what standard error says, if anything
        QTest::newRow("menu, XDG_DATA_HOME set") << true << "@/data" << "data/tolvanic" << QByteArray();
        QTest::newRow("menu, XDG_DATA_HOME unset")
            << true << QString() << "home/.local/share/tolvanic" << QByteArray();
        // Taken relative to the working directory, "data" would mean home/data; the row expects
        // the same default folder as when the variable is unset.
        QTest::newRow("menu, XDG_DATA_HOME relative, so not used")
            << true << "data" << "home/.local/share/tolvanic" << QByteArray();
        // a-file is an ordinary file, so no folder can be made below it. The window must then fall
        // back to its working directory, say so, and still end with status 0.
        QTest::newRow("menu, the folder cannot be made")
            << true << "@/a-file" << "home" << QByteArray("tolvanic: cannot use the data folder: ");
        // The variable is set here on purpose: without the menu entry's arguments it must have no
        // effect.
        QTest::newRow("terminal") << false << "@/data" << "home" << QByteArray();
    }
    void filesGoWhereTheStartSays()
    {
        QFETCH(bool, fromMenu);
        QFETCH(QString, dataHome);
        QFETCH(QString, expected);
        QFETCH(QByteArray, errPart);

        // Declared before the QProcess and so destroyed after it: the process is gone by the time
        // its folder is removed.
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QDir top(root.path());
        QVERIFY(top.mkdir(QStringLiteral("home")) && top.mkdir(QStringLiteral("run")));
        // The XDG base directory rules want the runtime folder open to its owner alone, and Qt
        // warns about other permissions.
        QVERIFY(QFile::setPermissions(root.filePath(QStringLiteral("run")),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QFile aFile(root.filePath(QStringLiteral("a-file")));
        QVERIFY(aFile.open(QIODevice::WriteOnly));
        aFile.close();
        const QString home = root.filePath(QStringLiteral("home"));

        QProcessEnvironment env = windowEnvironment(root);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The default data folder lies below HOME, so this keeps the rows without XDG_DATA_HOME
        // inside the scratch root.
        env.insert(QStringLiteral("HOME"), home);
        // replace() works in place, hence the copy. With the root at /tmp/x, "@/data" becomes
        // /tmp/x/data, while "data" has no @ and stays relative.
        if (!dataHome.isEmpty())
            env.insert(QStringLiteral("XDG_DATA_HOME"), QString(dataHome).replace(QLatin1Char('@'), root.path()));
        QProcess window;
        window.setProcessEnvironment(env);
        window.setWorkingDirectory(home);
        window.start(QStringLiteral(TOLVANIC_APP), fromMenu ? desktopEntryArguments() : QStringList());
        QVERIFY(window.waitForStarted());

        const QDir folder(root.filePath(expected));
        // Waits for the first file, or stops early if the window has ended. In that case
        // waitForFinished below returns false, since nothing is running, and the row fails without
        // using up the 30 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(folder.exists(kWindowFiles[0]) || window.state() == QProcess::NotRunning, 30000);
        // On Unix this sends SIGTERM. Dying from the signal would count as CrashExit, so the
        // checks below require the window to catch it and shut down with status 0.
        window.terminate();
        QVERIFY(window.waitForFinished(30000));
        const QByteArray err = window.readAllStandardError();
        QCOMPARE(window.exitStatus(), QProcess::NormalExit);
        QCOMPARE(window.exitCode(), 0);
        // Only the program's own prefix is ruled out, so warnings from Qt do not fail a row.
        if (errPart.isEmpty())
            QVERIFY2(!err.contains("tolvanic:"), err.constData());
        else
            QVERIFY2(err.contains(errPart), err.constData());
        for (const QString &name : kWindowFiles) {
            QVERIFY2(folder.exists(name), qPrintable(name + " not in " + expected));
            // Where the working directory is itself the expected place, the files belong there and
            // this check is skipped.
            if (folder.path() != home)
                QVERIFY2(!QDir(home).exists(name), qPrintable(name + " loose in the working directory"));
        }
        // For a terminal start, even an empty data folder would be wrong.
        if (!fromMenu)
            QVERIFY(!QDir(root.filePath(QStringLiteral("data"))).exists());
    }

    // Without a display the window says so and what to use, and ends with status 1, where Qt
    // alone would abort; nothing is written.
    void withoutDisplayItSaysSo_data()
    {
        QTest::addColumn<QString>("platform"); // QT_QPA_PLATFORM; empty: unset
        QTest::addColumn<QString>("display");  // DISPLAY, "@" for the scratch root; empty: unset
        QTest::addColumn<QByteArray>("errEnd");
        // The text is compared with the end of standard error, so lines that Qt prints earlier are
        // allowed.
        const QByteArray advice("; without a display, use tolvanic-cli (see tolvanic-cli --help)\n");
        QTest::newRow("Qt's own choice, no display variable")
            << QString() << QString()
            << "tolvanic: cannot open the display: neither DISPLAY nor WAYLAND_DISPLAY is set" + advice;
        QTest::newRow("xcb, DISPLAY unset")
            << "xcb" << QString() << "tolvanic: cannot open the display: DISPLAY is not set" + advice;
        // DISPLAY has a value here, so the check for a missing variable does not apply and the
        // failure comes from the connection itself. That is why the reason differs from the row
        // above.
        QTest::newRow("xcb, a display that nobody serves")
            << "xcb" << "@/no-server" << "tolvanic: cannot open the display: the window system did not start" + advice;
    }
    void withoutDisplayItSaysSo()
    {
        QFETCH(QString, platform);
        QFETCH(QString, display);
        QFETCH(QByteArray, errEnd);

        QTemporaryDir root;
        QVERIFY(root.isValid());
        QVERIFY(QDir(root.path()).mkdir(QStringLiteral("run")) && QDir(root.path()).mkdir(QStringLiteral("work")));
        QProcessEnvironment env = windowEnvironment(root);
        // The desktop running the test may have set these three. They are cleared first, so that
        // only the row's values reach the window.
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        if (!platform.isEmpty())
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        if (!display.isEmpty())
            env.insert(QStringLiteral("DISPLAY"), QString(display).replace(QLatin1Char('@'), root.path()));
        QProcess window;
        window.setProcessEnvironment(env);
        window.setWorkingDirectory(root.filePath(QStringLiteral("work")));
        window.start(QStringLiteral(TOLVANIC_APP), {});
        if (!window.waitForFinished(30000))
            window.kill();
        // An abort inside Qt ends the process by a signal and is reported as CrashExit, which sets
        // it apart from an orderly refusal with status 1.
        QCOMPARE(window.exitStatus(), QProcess::NormalExit);
        QCOMPARE(window.exitCode(), 1);
        const QByteArray err = window.readAllStandardError();
        QVERIFY2(err.endsWith(errEnd), err.constData());
        const QDir work(root.filePath(QStringLiteral("work")));
        // Only work is listed, because the run folder beside it was made by the test.
        QCOMPARE(work.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    // Which environments are refused before Qt is asked: only those where xcb, the one platform
    // that can be tried, has no DISPLAY. Anything Qt might reach is left to Qt.
    void displayRule_data()
    {
        // Unset needs a mark of its own, because an empty string is also tested as a value: the
        // row "empty values" sets all three to "" and expects the same reason as unset ones.
        QTest::addColumn<QString>("platform"); // "-" for unset
        QTest::addColumn<QString>("display");  // "-" for unset
        QTest::addColumn<QString>("wayland");  // "-" for unset
        QTest::addColumn<bool>("platformArgument");
        QTest::addColumn<QString>("reason");
        const QString none = QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY is set");
        const QString noX = QStringLiteral("DISPLAY is not set");
        QTest::newRow("nothing set") << "-" << "-" << "-" << false << none;
        QTest::newRow("empty values") << "" << "" << "" << false << none;
        QTest::newRow("X display") << "-" << ":0" << "-" << false << "";
        QTest::newRow("Wayland display") << "-" << "-" << "wayland-0" << false << "";
        // A Wayland display does not help when xcb is demanded by name, so the reason speaks of
        // DISPLAY alone.
        QTest::newRow("xcb without DISPLAY") << "xcb" << "-" << "wayland-0" << false << noX;
        QTest::newRow("xcb with options, without DISPLAY") << "xcb:nodpi" << "-" << "-" << false << noX;
        QTest::newRow("xcb with DISPLAY") << "xcb" << ":1" << "-" << false << "";
        QTest::newRow("offscreen") << "offscreen" << "-" << "-" << false << "";
        QTest::newRow("wayland finds its own") << "wayland" << "-" << "-" << false << "";
        // The semicolon separates platforms to try in turn; offscreen needs no display, so the
        // start is not refused.
        QTest::newRow("xcb, then offscreen") << "xcb;offscreen" << "-" << "-" << false << "";
        // The same variables as in "nothing set", but a platform given as an argument leaves the
        // choice to Qt.
        QTest::newRow("-platform given") << "-" << "-" << "-" << true << "";
    }
    void displayRule()
    {
        QFETCH(QString, platform);
        QFETCH(QString, display);
        QFETCH(QString, wayland);
        QFETCH(bool, platformArgument);
        QFETCH(QString, reason);
        // These must be named variables: the pointers handed to displayMissing lead into them and
        // have to stay valid through the call.
        const QByteArray p = platform.toUtf8(), d = display.toUtf8(), w = wayland.toUtf8();
        // Maps "-" to a null pointer, as getenv reports an unset variable, and "" to a pointer to
        // an empty string.
        const auto value = [](const QByteArray &v) { return v == "-" ? nullptr : v.constData(); };
        // An empty reason means that the start is not refused.
        QCOMPARE(QString::fromStdString(tolvanic::displayMissing(value(p), value(d), value(w), platformArgument)), reason);
    }
};

// The test process itself must run where no display exists, so it uses a QCoreApplication; display
// settings go only to the windows it starts.
QTEST_GUILESS_MAIN(TestFirstStart)
#include "tst_first_start.moc"
