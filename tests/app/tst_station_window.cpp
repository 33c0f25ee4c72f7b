// The station programs in the window, on the offscreen platform: the [Station] settings, the
// dialog's checks, the dialog reached from the context menu and applied, a stand-in WSJT-X that
// gets the window's grid, and controls that leave the form's layout as it was.
#include "app/form_widgets.h"
#include "app/main_window.h"
#include "window/window_model_access.h"
#include "app/station_dialog.h"
#include "config/station_settings.h"
#include "ini_store.h"
#include "core_fixture.h"
#include "js8call_peer.h"
#include "link/port_link.h"
#include "serial/serial_test_support.h"
#include "link/station_links.h"
#include "wsjtx_peer.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>

using namespace tolvanic;
using tolvanic::test::MappedPty;
using tolvanic::test::sentence;

// Lets a StationConfig travel through the test table as a column, so that QFETCH can take it out
// again by type.
Q_DECLARE_METATYPE(tolvanic::StationConfig)

namespace {

// Port 0 makes the system choose. The probe closes when the function returns, which frees the
// number for the window to listen on.
quint16 freeTcpPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The UDP counterpart for the WSJT-X side, as a free TCP port says nothing about the same UDP
// number.
quint16 freeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

// One second of a receiver in JO22fd (Leiden): a GGA with eight satellites, then the GLL.
std::string secondInJo22og(int second)
{
    // The time is padded to six digits, for seconds 0 to 59: 9 gives 120009 and 10 gives 120010.
    const std::string time = "1200" + std::string(second < 10 ? "0" : "") + std::to_string(second);
    // The locator follows from the position: 4°29' E plus 180 is 184.483, giving J, 2 and f;
    // 52°09.5' N plus 90 is 142.158, giving O, 2 and d. Interleaved that is JO22fd, or JO22 at
    // four characters.
    return sentence("GPGGA," + time + ",5209.50,N,00429.00,E,1,08,0.9,1.0,M,46.9,M,,") + "\r\n" +
           sentence("GPGLL,5209.50,N,00429.00,E," + time + ",A,A") + "\r\n";
}

// Clicks the real button, so the dialog's own checks run before it closes. When they find a
// problem the dialog stays open, and the caller can correct the field and press again.
void pressOk(StationDialog &dialog)
{
    dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
}

} // namespace

// Each test gets a fresh temporary folder with a settings file, and the windows it opens read that
// file. What a window stores is checked in the file, and a second window on the same file shows
// that the values survive a restart.
class TestStationWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // The folder the run started in. Cleanup returns there, so that no test's temporary folder is
    // still the current one when init() replaces and thereby removes it.
    QString m_startDir;

    QString ini() const { return m_dir->filePath(QStringLiteral("Belwyn.ini")); }

    // Writes the whole file anew, dropping what an earlier call wrote. Every COM number is mapped
    // to a path that does not exist, so no port of the machine is opened through the map. The text
    // in `more` follows the [PortMap] entries and must therefore begin with a section header of
    // its own, or its keys would land in that section.
    void writeSettings(const QByteArray &more = {})
    {
        QByteArray text = "[PortMap]\n";
        for (int n = kFirstComNumber; n <= kLastComNumber; ++n)
            text += "COM" + QByteArray::number(n) + "=/nonexistent/tolvanic-com" + QByteArray::number(n) + "\n";
        QFile f(ini());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text + more);
    }
    // The fallback text tells a key that is missing from one stored with an empty value.
    QString stored(const QString &key) const
    {
        return QSettings(ini(), QSettings::IniFormat).value(key, QStringLiteral("<none>")).toString();
    }
    // Opens a window on this test's settings file, with `params` as its command line options. The
    // caller owns it, and the end of the caller's scope destroys it.
    std::unique_ptr<MainWindow> shown(const std::vector<std::string> &params = {})
    {
        auto w = std::make_unique<MainWindow>(WindowStartup{params, ini().toStdString(), QCoreApplication::applicationFilePath()});
        w->show();
        return w;
    }
    static QToolButton *button(MainWindow &w) { return w.findChild<QToolButton *>(QStringLiteral("StationButton")); }
    static QLabel *stateLine(MainWindow &w) { return w.findChild<QLabel *>(QStringLiteral("StationState")); }

private slots:
    void initTestCase() { m_startDir = QDir::currentPath(); }
    void init()
    {
        test::unplugAll();
        m_dir = std::make_unique<QTemporaryDir>();
        // Files that a window writes under a relative name land in the temporary folder, not where
        // the test was started.
        QVERIFY(QDir::setCurrent(m_dir->path()));
        writeSettings();
    }
    void cleanup()
    {
        QDir::setCurrent(m_startDir);
        test::unplugAll();
    }

    void loadedSettings_data()
    {
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<StationConfig>("expected");
        const StationConfig defaults;
        QTest::newRow("no section") << QByteArray() << defaults;
        // The values go by position: WSJT-X switch, address and grid length, then JS8Call switch
        // and address, then sharing switch and address. Each differs from the default the other
        // rows rely on, so a key that is not read shows up.
        StationConfig all{true, {"224.0.0.1", 2238}, 4, true, {"shack-pc", 2443}, true, {"0.0.0.0", 10111}};
        QTest::newRow("every value") << QByteArray("[Station]\nWsjtxEnabled=1\nWsjtxAddress=224.0.0.1:2238\n"
                                                   "WsjtxGridLength=4\nJs8callEnabled=1\nJs8callAddress=shack-pc:2443\n"
                                                   "Share=1\nShareAddress=0.0.0.0:10111\n")
                                     << all;
        // The brackets separate an IPv6 address from its port: [::1]:2237 becomes host ::1 and
        // port 2237. A bare js8 has no port and takes JS8Call's default.
        StationConfig v6 = defaults;
        v6.wsjtxAddress = {"::1", 2237};
        v6.js8callAddress = {"js8", kJs8callDefaultPort};
        QTest::newRow("IPv6, and a port left out") << QByteArray("[Station]\nWsjtxAddress=\"[::1]:2237\"\nJs8callAddress=js8\n")
                                                    << v6;
        // Port 99999 is above 65535, a grid length of 5 is not accepted, and "[::1" lacks its
        // closing bracket. Each falls back to its default without a report, since the test also
        // expects the list of unreadable values to be empty.
        QTest::newRow("damaged values keep their defaults")
            << QByteArray("[Station]\nWsjtxAddress=127.0.0.1:99999\nWsjtxGridLength=5\n"
                          "Js8callAddress=\"[::1\"\n")
            << defaults;
        StationConfig both = defaults;
        both.wsjtx = both.js8call = true;
        QTest::newRow("true and false as words") << QByteArray("[Station]\nWsjtxEnabled=true\nJs8callEnabled=True\n") << both;
        QTest::newRow("false as a word") << QByteArray("[Station]\nWsjtxEnabled=false\nJs8callEnabled=0\n") << defaults;
    }
    void loadedSettings()
    {
        QFETCH(QByteArray, section);
        QFETCH(StationConfig, expected);
        writeSettings(section);
        IniStore settings(ini(), kStationSection);
        SettingsStore &store = settings.store;
        QStringList unreadable;
        const StationConfig loaded =
            LoadStationSettings(store, [&](const SettingsError &e) { unreadable << QString::fromStdString(e.what()); });
        QCOMPARE(unreadable, QStringList());
        QVERIFY(loaded == expected);
    }

    // A switch that is neither a number nor true/false is reported by name, and the values
    // after it are still read.
    void unreadableSwitchIsReported()
    {
        writeSettings("[Station]\nWsjtxEnabled=yes\nJs8callEnabled=true\n");
        IniStore settings(ini(), kStationSection);
        SettingsStore &store = settings.store;
        QStringList unreadable;
        const StationConfig loaded =
            LoadStationSettings(store, [&](const SettingsError &e) { unreadable << QString::fromStdString(e.what()); });
        // Exactly one report: the word true on the next key is readable and must not add a second.
        QCOMPARE(unreadable, QStringList{"Invalid data type for 'WsjtxEnabled'"});
        QVERIFY(!loaded.wsjtx);
        QVERIFY(loaded.js8call);
    }

    void savedSettingsReadBack()
    {
        writeSettings("[Belwyn]\nTolvanicBaud=4800\n");
        const StationConfig config{true, {"224.0.0.1", 2237}, 4, true, {"::1", 2442}, true, {"localhost", 2000}};
        {
            // The inner scope ends this store before the file is looked at, so the checks below go
            // through readers of their own.
            IniStore settings(ini(), kStationSection);
        SettingsStore &store = settings.store;
            SaveStationSettings(store, config);
        }
        QCOMPARE(stored("Station/WsjtxEnabled"), QString("1"));
        QCOMPARE(stored("Station/WsjtxAddress"), QString("224.0.0.1:2237"));
        QCOMPARE(stored("Station/WsjtxGridLength"), QString("4"));
        QCOMPARE(stored("Station/Js8callEnabled"), QString("1"));
        // An IPv6 host is stored in brackets, without which its last colon could not be told from
        // the one before the port.
        QCOMPARE(stored("Station/Js8callAddress"), QString("[::1]:2442"));
        QCOMPARE(stored("Station/Share"), QString("1"));
        QCOMPARE(stored("Station/ShareAddress"), QString("localhost:2000"));
        // Saving the station values must leave the other sections of the shared settings file as
        // they were.
        QCOMPARE(stored("Belwyn/TolvanicBaud"), QString("4800"));
        IniStore settings(ini(), kStationSection);
        SettingsStore &store = settings.store;
        QVERIFY(LoadStationSettings(store, [](const SettingsError &) {}) == config);
    }

    // What the dialog takes: `problem` empty means OK closes it with those values.
    void dialogChecks_data()
    {
        QTest::addColumn<bool>("wsjtx");
        QTest::addColumn<QString>("wsjtxAddress");
        QTest::addColumn<bool>("js8call");
        QTest::addColumn<QString>("js8callAddress");
        QTest::addColumn<QString>("problem");
        QTest::newRow("both on") << true << "224.0.0.1:2237" << true << "localhost:2442" << "";
        QTest::newRow("port left out") << true << " 127.0.0.1 " << false << "localhost:2442" << "";
        // The two programs differ here: WSJT-X takes only an IP address, while JS8Call accepts a
        // host name such as localhost in the rows above.
        QTest::newRow("WSJT-X at a host name") << true << "shack:2237" << false << "localhost:2442"
                                               << "The WSJT-X address must be an IP address (127.0.0.1, 224.0.0.1 ...), not 'shack'";
        QTest::newRow("WSJT-X without a port number") << true << "127.0.0.1:x" << false << ""
                                                      << "WSJT-X needs address:port, such as 127.0.0.1:2237 or 224.0.0.1:2237";
        QTest::newRow("JS8Call empty") << false << "127.0.0.1:2237" << true << ""
                                       << "JS8Call needs host:port, such as localhost:2442";
        QTest::newRow("an address that is off is not checked") << false << "nonsense:0" << true << "localhost" << "";
    }
    void dialogChecks()
    {
        QFETCH(bool, wsjtx);
        QFETCH(QString, wsjtxAddress);
        QFETCH(bool, js8call);
        QFETCH(QString, js8callAddress);
        QFETCH(QString, problem);
        StationDialog dialog(StationConfig{});
        // The dialog has to be shown, as a label inside a hidden dialog counts as not visible and
        // no problem text would ever be seen.
        dialog.show();
        dialog.findChild<QCheckBox *>("WsjtxEnabled")->setChecked(wsjtx);
        dialog.findChild<QLineEdit *>("WsjtxAddress")->setText(wsjtxAddress);
        dialog.findChild<QCheckBox *>("Js8callEnabled")->setChecked(js8call);
        dialog.findChild<QLineEdit *>("Js8callAddress")->setText(js8callAddress);
        QCOMPARE(dialog.findChild<QLineEdit *>("WsjtxAddress")->isEnabled(), wsjtx);
        QCOMPARE(dialog.findChild<QLineEdit *>("Js8callAddress")->isEnabled(), js8call);
        QCOMPARE(dialog.findChild<QComboBox *>("WsjtxGridLength")->isEnabled(), wsjtx); // WSJT-X's alone
        pressOk(dialog);
        QLabel *shown = dialog.findChild<QLabel *>("StationProblem");
        // After a successful OK the dialog is hidden and the label with it, so the comparison is
        // with an empty text. The same expression thus serves both outcomes.
        QCOMPARE(shown->isVisible() ? shown->text() : QString(), problem);
        QCOMPARE(dialog.result() == QDialog::Accepted, problem.isEmpty());
        QCOMPARE(dialog.isVisible(), !problem.isEmpty());
        if (problem.isEmpty()) {
            QCOMPARE(dialog.config().wsjtx, wsjtx);
            QCOMPARE(dialog.config().js8call, js8call);
            // A field that is off and cannot be read keeps the value it had.
            if (!wsjtx && !parseHostPort(wsjtxAddress.toStdString(), 2237))
                QVERIFY(dialog.config().wsjtxAddress == StationConfig{}.wsjtxAddress);
        }
    }

    // From the context menu to a stand-in WSJT-X: the values are applied and stored, a new
    // window starts with them, and the grid of the received fixes reaches the instance once it
    // has held for ten seconds.
    void dialogAppliesStoresAndTheGridGoesOut()
    {
        MappedPty com1(1);
        writeSettings("[Belwyn]\nTolvanicPort=1\nTolvanicShowData=1\n");
        const quint16 port = freeUdpPort();
        {
            // The scope destroys this window before the next one opens, as both use the same UDP
            // port and settings file.
            auto w = shown();
            // With this policy Qt builds the context menu from the widget's actions. Finding the
            // action in that list and triggering it therefore stands for choosing it, without a
            // popup that would block the test.
            QCOMPARE(w->contextMenuPolicy(), Qt::ActionsContextMenu);
            QCOMPARE(button(*w)->toolTip(), QString("Station programs: none"));
            QVERIFY(!stateLine(*w)->isVisible());
            QAction *action = w->findChild<QAction *>(QStringLiteral("StationAction"));
            QVERIFY(w->actions().contains(action));
            QCOMPARE(action->text(), QString("Station programs..."));
            action->trigger();
            // A QPointer turns null when the dialog is deleted, which the check after OK uses to
            // see that it is really gone and not just hidden.
            QPointer<StationDialog> dialog = w->findChild<StationDialog *>(QStringLiteral("StationDialog"));
            QVERIFY(dialog && dialog->isVisible());
            QCOMPARE(w->openStationDialog(), dialog.data()); // one at a time
            dialog->findChild<QCheckBox *>("WsjtxEnabled")->setChecked(true);
            dialog->findChild<QLineEdit *>("WsjtxAddress")->setText(QString("127.0.0.1:%1").arg(port));
            dialog->findChild<QComboBox *>("WsjtxGridLength")->setCurrentText("4");
            pressOk(*dialog);
            QCOMPARE(w->station().config().wsjtxAddress.port, port);
            QCOMPARE(w->station().config().gridLength, 4);
            QCOMPARE(stored("Station/WsjtxEnabled"), QString("1"));
            QCOMPARE(stored("Station/WsjtxAddress"), QString("127.0.0.1:%1").arg(port));
            QCOMPARE(stored("Station/WsjtxGridLength"), QString("4"));
            QCOMPARE(stored("Station/Js8callEnabled"), QString("0"));
            QCOMPARE(button(*w)->toolTip(), QString("WSJT-X: waiting"));
            QVERIFY(stateLine(*w)->isVisible());
            QCOMPARE(stateLine(*w)->text(), QString("WSJT-X: waiting"));
            QTRY_VERIFY(!dialog); // gone once closed
            // The button opens the dialog again, showing the state.
            button(*w)->click();
            dialog = w->findChild<StationDialog *>(QStringLiteral("StationDialog"));
            QVERIFY(dialog && dialog->isVisible());
            QCOMPARE(dialog->findChild<QLabel *>("StationStates")->text(), QString("WSJT-X: waiting"));
            dialog->reject();
            w->close();
        }

        // No dialog is opened in this window: its WSJT-X settings come from the file alone.
        auto w = shown();
        QVERIFY(w->station().config().wsjtx);
        WsjtxPeer peer("WSJT-X");
        peer.sendTo(QHostAddress::LocalHost, port);
        peer.heartbeat();
        QTRY_COMPARE(button(*w)->toolTip(), QString("WSJT-X: no grid yet"));
        std::string seconds;
        // Ten fixes, but from 120000 to 120009 they span only nine seconds, one short of the time
        // a grid must hold.
        for (int s = 0; s <= 9; ++s)
            seconds += secondInJo22og(s);
        QVERIFY(com1.write(seconds));
        // Waits until the last fix has been taken in; otherwise the empty list below would prove
        // nothing. The extra 300 ms give a grid sent too early time to arrive.
        QTRY_COMPARE(QString::fromStdString(WindowModelAccess::state(w->model()).fix.FixTime), QString("120009"));
        QTest::qWait(300);
        QVERIFY(peer.grids().isEmpty()); // nine seconds
        QVERIFY(com1.write(secondInJo22og(10)));
        // The fix at 120010 completes the ten seconds. Four characters arrive because that length
        // was chosen in the dialog and read back from the file.
        QTRY_COMPARE(peer.grids(), QStringList{"JO22"});
        peer.status("JO22");
        QTRY_COMPARE(stateLine(*w)->text(), QString("WSJT-X: JO22 \u2713"));
        QCOMPARE(button(*w)->toolTip(), QString("WSJT-X: JO22 \u2713"));
        w->close();
    }

    // JS8Call gets six characters whatever WSJT-X's length; its state is whole in the
    // tool-tips and on the state line as far as the line goes.
    void js8callStateInTheWindow()
    {
        MappedPty com1(1);
        Js8callPeer js8;
        js8.autoGrid = false;
        QVERIFY(js8.listen());
        // The WSJT-X length is set to 4 on purpose: the request checked below must still carry all
        // six characters, JO22fd.
        writeSettings("[Belwyn]\nTolvanicPort=1\nTolvanicShowData=1\n[Station]\nWsjtxGridLength=4\nJs8callEnabled=1\n"
                      "Js8callAddress=127.0.0.1:" + QByteArray::number(js8.port()) + "\n");
        auto w = shown();
        QCOMPARE(button(*w)->toolTip(), QString("JS8Call: no grid yet"));
        QCOMPARE(stateLine(*w)->text(), QString("JS8Call: no grid yet"));
        std::string seconds;
        // Eleven fixes, 120000 to 120010, so the grid has held for the full ten seconds by the
        // last one.
        for (int s = 0; s <= 10; ++s)
            seconds += secondInJo22og(s);
        QVERIFY(com1.write(seconds));
        const QString state = "JS8Call: JO22fd not accepted: in JS8Call tick \"Allow setting station information "
                              "(Grid, Info, Status, etc) from the APIs\" (File, Settings, Reporting)";
        QTRY_COMPARE(button(*w)->toolTip(), state);
        QCOMPARE(stateLine(*w)->toolTip(), state);
        const QString shown = stateLine(*w)->text();
        // The line is cut to the label's width and ends in an ellipsis, but its beginning, with
        // the grid and the refusal, must survive. The next check measures the cut text in the
        // label's own font.
        QVERIFY2(shown.startsWith("JS8Call: JO22fd not accepted: ") && shown.endsWith(u'\u2026'), qPrintable(shown));
        QVERIFY(stateLine(*w)->fontMetrics().horizontalAdvance(shown) <= stateLine(*w)->width());
        // The refusal has been shown by now, and the request has been sent just once.
        QCOMPARE(js8.requests().size(), 1);
        QVERIFY2(js8.requests().first().contains("\"value\":\"JO22fd\""), js8.requests().first().constData());
        w->close();
    }

    // Sharing switched on in the dialog: applied at once and stored, the state line counts the
    // programs connected, a program gets the received lines with CR LF, and a new window starts
    // sharing again. An address taken by another program is said on the state line, and the
    // window reads on.
    void shareFromTheDialog()
    {
        MappedPty com1(1);
        writeSettings("[Belwyn]\nTolvanicPort=1\nTolvanicShowData=1\n");
        const quint16 port = freeTcpPort();
        const QString address = QString("127.0.0.1:%1").arg(port);
        {
            auto w = shown();
            StationDialog *dialog = w->openStationDialog();
            QVERIFY(!dialog->findChild<QCheckBox *>("ShareEnabled")->isChecked());
            QVERIFY(!dialog->findChild<QLineEdit *>("ShareAddress")->isEnabled());
            QCOMPARE(dialog->findChild<QLineEdit *>("ShareAddress")->text(), QString("127.0.0.1:10110"));
            dialog->findChild<QCheckBox *>("ShareEnabled")->setChecked(true);
            // The bad port keeps the dialog open with a message, and the same dialog then takes
            // the corrected address. The blanks around that one are trimmed before it is stored.
            dialog->findChild<QLineEdit *>("ShareAddress")->setText("localhost:x");
            pressOk(*dialog);
            QCOMPARE(dialog->findChild<QLabel *>("StationProblem")->text(),
                     QString("Sharing needs [address:]port, such as 10110 or 0.0.0.0:10110"));
            dialog->findChild<QLineEdit *>("ShareAddress")->setText(" " + address + " ");
            pressOk(*dialog);
            QCOMPARE(stored("Station/Share"), QString("1"));
            QCOMPARE(stored("Station/ShareAddress"), address);
            QCOMPARE(stateLine(*w)->text(), "Shared on " + address + ": no program connected");
            QTcpSocket client;
            client.connectToHost(QHostAddress::LocalHost, port);
            QVERIFY(client.waitForConnected(5000));
            QTRY_COMPARE(stateLine(*w)->text(), "Shared on " + address + ": 1 program connected");
            dialog = w->openStationDialog();
            QCOMPARE(dialog->findChild<QLabel *>("StationStates")->text(), "Shared on " + address + ": 1 program connected");
            QVERIFY(com1.write(secondInJo22og(0)));
            // Waits for the full byte count before reading, as TCP may deliver the two lines in
            // pieces. The comparison after it covers the checksums and both CR LF.
            QTRY_COMPARE(client.bytesAvailable(), qint64(secondInJo22og(0).size()));
            QCOMPARE(client.readAll().toStdString(), secondInJo22og(0));
            // Drops the connection at once. The dialog is still open, so its state text has to
            // follow the change without being opened again.
            client.abort();
            QTRY_COMPARE(dialog->findChild<QLabel *>("StationStates")->text(), "Shared on " + address + ": no program connected");
            dialog->reject();
            w->close();
        }
        {
            // Nothing is switched on here: sharing must start from the stored values, on the port
            // the first window gave up when it was destroyed.
            auto w = shown();
            QVERIFY(w->station().config().share);
            QCOMPARE(stateLine(*w)->text(), "Shared on " + address + ": no program connected");
            QTcpSocket client;
            client.connectToHost(QHostAddress::LocalHost, port);
            QVERIFY(client.waitForConnected(5000));
            QTRY_COMPARE(stateLine(*w)->text(), "Shared on " + address + ": 1 program connected");
            w->close();
        }
        // Holds the port before the window starts and, being declared first, outlives it, so the
        // window cannot get the address at any point of the test.
        QTcpServer taken;
        QVERIFY(taken.listen(QHostAddress::LocalHost, port));
        auto w = shown();
        // Read from the tool-tip because the visible line may be shortened. Only the beginning is
        // compared, as the reason after it comes from the system.
        const QString line = stateLine(*w)->toolTip();
        QVERIFY2(line.startsWith("cannot share the receiver on " + address + ": "), qPrintable(line));
        QVERIFY(com1.write(secondInJo22og(1)));
        QTRY_COMPARE(QString::fromStdString(WindowModelAccess::state(w->model()).fix.FixTime), QString("120001"));
        w->close();
    }

    // The file switches WSJT-X on, yet with /R the window's station has it off and reports no
    // states at all.
    void optionRLeavesTheStationOff()
    {
        writeSettings("[Station]\nWsjtxEnabled=1\nWsjtxAddress=127.0.0.1:1\n");
        auto w = shown({"/R"});
        QVERIFY(!w->station().config().wsjtx);
        QVERIFY(w->station().states().empty());
        w->close();
    }

    // Addresses and paths from the settings file are shown as the characters they are: an error
    // box or a port's tool-tip never renders them as HTML (an image, a page of markup).
    void textsFromTheSettingsFileStayPlain()
    {
        QTemporaryDir links;
        const QString markup = QStringLiteral("<img src=x width=4000>");
        MappedPty com5(5);
        QVERIFY(QFile::link(QString::fromLatin1(com5.path()), links.filePath(markup)));
        // The settings file maps COM5 to a path that does not exist, while the tool-tip must show
        // this link, so the variable has to win over the file. It is set before the window is
        // built.
        qputenv("TOLVANIC_COM5", QFile::encodeName(links.filePath(markup)));
        // The markup stands where an IP address is required, so the window refuses it and quotes
        // it in the error box. That brings text from the file into the message.
        writeSettings("[Station]\nWsjtxEnabled=1\nWsjtxAddress=\"<h1>big</h1>:2237\"\n");
        auto w = shown();
        QTRY_VERIFY(w->findChild<QMessageBox *>(QStringLiteral("ErrorBox")));
        const QMessageBox *box = w->findChild<QMessageBox *>(QStringLiteral("ErrorBox"));
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QVERIFY2(box->text().contains("not '<h1>big</h1>'"), qPrintable(box->text()));

        QComboBox *ports = w->form().ComboBox1;
        const int entry = ports->findText(QStringLiteral("COM5"));
        QVERIFY(entry >= 0);
        // What the tool-tip shows, read back as the user sees it.
        QTextDocument shownTip;
        // Parsing the tool-tip as rich text and reading it back gives the path only if its markup
        // was escaped. An unescaped img tag would become an image, and its characters would be
        // missing from the result.
        shownTip.setHtml(ports->itemData(entry, Qt::ToolTipRole).toString());
        QCOMPARE(shownTip.toPlainText(), links.filePath(markup));
        w->close();
    }

    // The button takes a corner that no control uses, even with the longest locator and the
    // hint shown, and every control of the form stays where the form puts it.
    void buttonLeavesTheLayoutAlone()
    {
        // A receiver on its stored port, so that the hint line (which moves the controls below
        // it while it speaks) has nothing to ask.
        test::MappedPty com1(1);
        writeSettings("[Belwyn]\nTolvanicPort=1\n");
        auto w = shown();
        QVERIFY(w->serial()->isOpen());
        FormWidgets &ui = w->form();
        QWidget blank;
        // A bare copy of the form from the same description serves as the reference. The loop goes
        // over its children, not the window's, so widgets the window adds, such as the button,
        // need no counterpart.
        buildForm(&blank, mainForm());
        for (QWidget *c : blank.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (c->objectName() == "Label17")
                continue; // the hint moves with its text, as it always has
            QWidget *mine = w->findChild<QWidget *>(c->objectName(), Qt::FindDirectChildrenOnly);
            QVERIFY2(mine && mine->pos() == c->pos(), qPrintable(c->objectName()));
        }
        // Long texts for the locator and the clock error, so that the labels take up their space
        // when the corner is checked.
        WindowModelAccess::state(w->model()).display.set(Field::Locator, "GRID: JN47GJ02AB");
        WindowModelAccess::state(w->model()).display.set(Field::ClockError, "PC clock error (M:S): -59:59.999");
        // Both states of the check box are tried, clicking only when it is not yet in the wanted
        // one. The button must lie inside the window and clear of the other controls each time.
        for (bool expanded : {true, false}) {
            if (ui.CheckBox1->isChecked() != expanded)
                ui.CheckBox1->click();
            const QRect corner = button(*w)->geometry();
            QVERIFY(w->rect().contains(corner));
            // Hidden controls are left out, as they may share the corner without covering
            // anything.
            for (QWidget *c : w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                if (c != button(*w) && c->isVisibleTo(w.get()))
                    QVERIFY2(!c->geometry().intersects(corner), qPrintable(c->objectName()));
        }
        w->close();
    }
};

// Widgets need a QApplication, which this macro creates; the guiless variant would provide only a
// QCoreApplication.
QTEST_MAIN(TestStationWindow)
#include "tst_station_window.moc"
