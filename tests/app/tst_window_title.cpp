// The title a window manager sees: the real program on a real X server (Xvfb), read back with
// xdotool as a panel or a screen reader would.
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// One slot does the whole run in order: the X server reports its display number, the program
// starts in an environment built around that number, and xdotool is asked until it names a window.
// The title is judged last, after both processes were told to stop.
class TestWindowTitle : public QObject {
    Q_OBJECT
private slots:
    void titleIsExactlyTheCaption()
    {
        if (QStandardPaths::findExecutable("Xvfb").isEmpty() || QStandardPaths::findExecutable("xdotool").isEmpty())
            QSKIP("Xvfb and xdotool are needed (scripts/install-deps.sh installs them)");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());

        // With -displayfd 1 the server picks a free display and writes its number to standard
        // output, so only the error channel is forwarded; output "7" becomes DISPLAY ":7".
        QProcess xvfb;
        xvfb.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        xvfb.start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "800x600x24"});
        QVERIFY(xvfb.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(xvfb.canReadLine(), 10000);
        const QString display = ":" + QString::fromLatin1(xvfb.readLine()).trimmed();

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display);
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("TOLVANIC_SETTINGS", dir.filePath("Belwyn.ini"));
        env.insert("XDG_RUNTIME_DIR", dir.path());
        QDir(dir.path()).mkdir("run");
        QProcess app;
        app.setProcessEnvironment(env);
        app.setWorkingDirectory(dir.path());
        app.start(TOLVANIC_APP, {});
        QVERIFY(app.waitForStarted());

        QString title;
        // The window appears some time after the process starts, so an empty answer means ask
        // again, up to 100 times.
        for (int i = 0; i < 100 && title.isEmpty(); ++i) {
            QProcess xdotool;
            xdotool.setProcessEnvironment(env);
            xdotool.start("xdotool", {"search", "--name", "^Tolvanic", "getwindowname", "%@"});
            xdotool.waitForFinished(5000);
            title = QString::fromUtf8(xdotool.readAllStandardOutput()).split('\n').value(0);
            if (title.isEmpty())
                QTest::qWait(100);
        }
        // The program goes first, while its display still exists. QVERIFY2 returns on failure, so
        // stopping must come before it.
        app.terminate();
        app.waitForFinished(5000);
        xvfb.terminate();
        xvfb.waitForFinished(5000);
        // Anchored at both ends, so any extra text fails, as does a title still empty after the
        // last try.
        QVERIFY2(QRegularExpression(QStringLiteral("^Tolvanic 1\\.0\\.0\\.0 \u00A9 \\d\\d:\\d\\d:\\d\\d$"))
                     .match(title)
                     .hasMatch(),
                 qPrintable("title: '" + title + "'"));
    }
};

// The test needs no display of its own, only an event loop for the waits.
QTEST_GUILESS_MAIN(TestWindowTitle)
#include "tst_window_title.moc"
