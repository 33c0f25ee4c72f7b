// The stored window position under a real window manager: the real program on a private X server
// with Openbox, started and closed (Alt+F4, through the window manager) again and again. The
// frame, title bar included, must appear where TolvanicLeft and TolvanicTop say, and closing must
// store that same corner. Where the frame is comes from the X server (xwininfo), not from Qt.
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPoint>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <optional>

#include <sys/prctl.h>

namespace {

// Generous: a start on a loaded two-core machine can take several seconds.
constexpr int kWaitMs = 30000;
// One question to the X server while waiting for the window manager: a stalled one is asked again.
constexpr int kProbeMs = 5000;
constexpr int kStarts = 5;

// A helper program that ends with the test, however the test ends.
std::unique_ptr<QProcess> startTied(const QString &program, const QStringList &args, const QProcessEnvironment &env)
{
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(env);
    p->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    p->start(program, args);
    return p;
}

void stop(std::unique_ptr<QProcess> &p)
{
    if (!p)
        return;
    if (p->state() != QProcess::NotRunning) {
        p->terminate();
        if (!p->waitForFinished(5000)) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
    p.reset();
}

std::optional<int> field(const QString &text, const QString &label)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QRegularExpression::escape(label) + QStringLiteral(":\\s*(-?\\d+)")).match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1).toInt();
}

QString windowId(const QString &text, const QString &label)
{
    return QRegularExpression(QRegularExpression::escape(label) + QStringLiteral("\\W*(0x[0-9a-f]+)"))
        .match(text)
        .captured(1);
}

} // namespace

class TestWindowPlacementWm : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void positionHoldsOverRestarts_data();
    void positionHoldsOverRestarts();

private:
    // Standard output of an X client on the private display; empty when it fails.
    QString x11(const QString &program, const QStringList &args, int waitMs = kWaitMs);
    // Whether openbox has taken the display, waiting for it as long as it runs.
    bool windowManagerAnnounced();
    // The top-left corner of the window manager's frame around the program's window, once the
    // window is visible and framed.
    std::optional<QPoint> framedCorner(qint64 pid, QString &window);
    void closeLikeAUser(QProcess &app, const QString &window);

    QTemporaryDir m_dir;
    QProcessEnvironment m_env;
    std::unique_ptr<QProcess> m_xvfb;
    std::unique_ptr<QProcess> m_wm;
};

void TestWindowPlacementWm::initTestCase()
{
    for (const char *tool : {"Xvfb", "openbox", "xdotool", "xwininfo", "xprop"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is needed (scripts/install-deps.sh installs it)").arg(tool)));
    QVERIFY(m_dir.isValid());
    const QString home = m_dir.filePath(QStringLiteral("home"));
    const QString runtime = m_dir.filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkpath(home) && QDir().mkpath(runtime));
    QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    // The X server picks a free display and writes its number, alone on a line, to standard output.
    m_xvfb = startTied(QStringLiteral("Xvfb"), {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1024x768x24"},
                       QProcessEnvironment::systemEnvironment());
    QVERIFY2(m_xvfb->waitForStarted(), qPrintable(m_xvfb->errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(m_xvfb->canReadLine() || m_xvfb->state() == QProcess::NotRunning, kWaitMs);
    bool isNumber = false;
    const QByteArray display = m_xvfb->readLine().trimmed();
    display.toUInt(&isNumber);
    QVERIFY2(isNumber, "Xvfb gave no display: " + display + "; its messages:\n" + m_xvfb->readAllStandardError());

    m_env = QProcessEnvironment::systemEnvironment();
    // Nothing of the user's own configuration, for the window manager or for the program.
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "WAYLAND_DISPLAY",
                             "QT_LOGGING_RULES"})
        m_env.remove(QString::fromLatin1(name));
    m_env.insert(QStringLiteral("HOME"), home);
    m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    m_env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(":" + display));
    m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    m_env.insert(QStringLiteral("TOLVANIC_SETTINGS"), m_dir.filePath(QStringLiteral("Belwyn.ini")));

    // On a loaded machine openbox has been seen to end or stall before it took the display; what
    // is tested here is the program under a window manager, so the manager gets three tries.
    QString why;
    for (int attempt = 0; attempt < 3; ++attempt) {
        stop(m_wm);
        m_wm = startTied(QStringLiteral("openbox"), {}, m_env);
        QVERIFY2(m_wm->waitForStarted(), qPrintable(m_wm->errorString()));
        if (windowManagerAnnounced())
            return;
        why += QStringLiteral("openbox (%1): %2\n")
                   .arg(m_wm->state() == QProcess::NotRunning ? QStringLiteral("ended") : QStringLiteral("running"),
                        QString::fromLocal8Bit(m_wm->readAllStandardError()).trimmed());
    }
    QFAIL(qPrintable(QStringLiteral("openbox did not take over the display:\n") + why));
}

bool TestWindowPlacementWm::windowManagerAnnounced()
{
    // A window manager that follows the EWMH announces itself on the root window once it runs.
    const QDeadlineTimer deadline(kWaitMs);
    while (!deadline.hasExpired() && m_wm->state() != QProcess::NotRunning) {
        if (!windowId(x11(QStringLiteral("xprop"), {"-root", "_NET_SUPPORTING_WM_CHECK"}, kProbeMs),
                      QStringLiteral("window id #"))
                 .isEmpty())
            return true;
        QTest::qWait(100);
    }
    return false;
}

void TestWindowPlacementWm::cleanupTestCase()
{
    stop(m_wm);
    stop(m_xvfb);
}

QString TestWindowPlacementWm::x11(const QString &program, const QStringList &args, int waitMs)
{
    QProcess p;
    p.setProcessEnvironment(m_env);
    p.start(program, args);
    if (!p.waitForFinished(waitMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

std::optional<QPoint> TestWindowPlacementWm::framedCorner(qint64 pid, QString &window)
{
    const QDeadlineTimer deadline(kWaitMs);
    while (!deadline.hasExpired()) {
        // Visible means mapped, and under a reparenting window manager that is inside its frame.
        window = x11(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--pid", QString::number(pid)})
                     .section(u'\n', 0, 0)
                     .trimmed();
        if (!window.isEmpty()) {
            // The frame is the window's ancestor that is a child of the root window.
            QString top = window;
            for (int depth = 0; depth < 10; ++depth) {
                const QString tree = x11(QStringLiteral("xwininfo"), {"-tree", "-id", top});
                const QString root = windowId(tree, QStringLiteral("Root window id"));
                const QString parent = windowId(tree, QStringLiteral("Parent window id"));
                if (root.isEmpty() || parent.isEmpty() || parent == root)
                    break;
                top = parent;
            }
            if (top != window) {
                const QString info = x11(QStringLiteral("xwininfo"), {"-id", top});
                const auto x = field(info, QStringLiteral("Absolute upper-left X"));
                const auto y = field(info, QStringLiteral("Absolute upper-left Y"));
                if (x && y)
                    return QPoint(*x, *y);
            }
        }
        QTest::qWait(100);
    }
    return std::nullopt;
}

// Alt+F4 goes to the window manager, which asks the window to close as its close button does.
// Asked again while the program runs, in case the first key press came before the focus.
void TestWindowPlacementWm::closeLikeAUser(QProcess &app, const QString &window)
{
    const QDeadlineTimer deadline(kWaitMs);
    while (app.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        x11(QStringLiteral("xdotool"), {"windowactivate", "--sync", window});
        x11(QStringLiteral("xdotool"), {"key", "--clearmodifiers", "alt+F4"});
        app.waitForFinished(3000);
    }
}

void TestWindowPlacementWm::positionHoldsOverRestarts_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QPoint>("corner");
    QTest::newRow("collapsed") << QByteArray("TolvanicLeft=150\nTolvanicTop=150\nTolvanicShowData=0\n") << QPoint(150, 150);
    // The window grows to show the data before it is mapped.
    QTest::newRow("showing the data") << QByteArray("TolvanicLeft=300\nTolvanicTop=200\nTolvanicShowData=1\n")
                                      << QPoint(300, 200);
}

void TestWindowPlacementWm::positionHoldsOverRestarts()
{
    QFETCH(QByteArray, settings);
    QFETCH(QPoint, corner);
    const QString ini = m_env.value(QStringLiteral("TOLVANIC_SETTINGS"));
    QFile::remove(ini);
    QFile file(ini);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[Belwyn]\n" + settings);
    file.close();

    for (int start = 1; start <= kStarts; ++start) {
        const QByteArray which = "start " + QByteArray::number(start) + ": ";
        QProcess app;
        app.setProcessEnvironment(m_env);
        app.setWorkingDirectory(m_dir.path());
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        app.start(QStringLiteral(TOLVANIC_APP), {});
        QVERIFY2(app.waitForStarted(), qPrintable(which + app.errorString()));
        QString window;
        const std::optional<QPoint> frame = framedCorner(app.processId(), window);
        if (!frame) {
            app.kill();
            app.waitForFinished();
            QFAIL((which + "no framed window appeared").constData());
        }
        closeLikeAUser(app, window);
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished();
            QFAIL((which + "the window did not close on Alt+F4").constData());
        }
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);

        QSettings stored(ini, QSettings::IniFormat);
        stored.beginGroup(QStringLiteral("Belwyn"));
        const QPoint saved(stored.value(QStringLiteral("TolvanicLeft")).toString().toInt(),
                           stored.value(QStringLiteral("TolvanicTop")).toString().toInt());
        QVERIFY2(*frame == corner && saved == corner,
                 qPrintable(QStringLiteral("%1frame at %2,%3, stored %4,%5, expected %6,%7")
                                .arg(QString::fromLatin1(which))
                                .arg(frame->x())
                                .arg(frame->y())
                                .arg(saved.x())
                                .arg(saved.y())
                                .arg(corner.x())
                                .arg(corner.y())));
    }
}

QTEST_GUILESS_MAIN(TestWindowPlacementWm)
#include "tst_window_placement_wm.moc"
