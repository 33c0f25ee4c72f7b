// The real window on the offscreen platform: creation, activation and closing with their effects
// on files and settings, the display modes, the port lists on pseudo-terminals, the raw view and
// the start-up capture, and the error box.
#include "app/error_box.h"
#include "app/fitted_label.h"
#include "app/form_widgets.h"
#include "app/main_window.h"
#include "window/window_model_access.h"
#include "app/version_info.h"
#include "app/window_placement.h"
#include "core_fixture.h"
#include "file_faults.h"
#include "gpsd_fixture.h"
#include "app/qt_reactor.h"
#include "app/status_light.h"
#include "link/port_link.h"
#include "link/posix/posix_links.h"
#include "serial/serial_test_support.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QHostAddress>
#include <QEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QSettings>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <vector>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tolvanic;
using tolvanic::test::MappedPty;
using tolvanic::test::NameTaker;
using tolvanic::test::sentence;

namespace {

const QStringList kDataControls = {"Memo2",   "Label15", "Label14", "Label8",  "Label10", "Label11",
                                   "Label12", "Label13", "Label16", "Label5",  "Label6"};

const std::string kGll = sentence("GPGLL,4916.45,N,12311.12,W,225444,A,A") + "\r\n";
const std::string kGga = sentence("GPGGA,225444,4916.45,N,12311.12,W,1,08,0.9,545.4,M,46.9,M,,") + "\r\n";
const std::string kGsa = sentence("GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1") + "\r\n";
const std::string kVtg = sentence("GPVTG,054.7,T,034.4,M,005.5,N,010.2,K") + "\r\n";
const std::string kRmc = sentence("GPRMC,225446,A,4916.45,N,12311.12,W,000.5,054.7,191194,020.3,E,A") + "\r\n";
const std::string kBadSats = sentence("GPGGA,225445,4916.45,N,12311.12,W,1,ab,0.9,545.4,M,46.9,M,,") + "\r\n";

QString trimmed(const std::string &line) { return QString::fromStdString(line).trimmed(); }

// Answers the boxes that closing shows (they wait for the user, since the program ends next).
class ModalBoxAnswerer : public QObject {
public:
    QStringList texts;
    ModalBoxAnswerer()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                texts << box->text();
                box->accept();
            }
        });
        m_timer.start(10);
    }

private:
    QTimer m_timer;
};

// A gpsd that takes every connection and never says a word, served by the kernel alone: its
// connections wait in the backlog, so what a client has done is known at any moment, also while
// the test's thread was held up.
class MuteGpsd {
public:
    MuteGpsd()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length) == 0 && ::listen(m_listener, 16) == 0
            && ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~MuteGpsd()
    {
        for (const int fd : m_clients)
            ::close(fd);
        ::close(m_listener);
    }
    quint16 port() const { return m_port; }

    // Takes the connections made so far.
    void acceptAll()
    {
        for (int fd; (fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0;)
            m_clients.push_back(fd);
    }
    // The connections taken that the client has ended (it gave the question up) and the ones
    // still waiting for an answer.
    int ended() { return count(true); }
    int waiting() { return count(false); }

private:
    int count(bool closed)
    {
        int n = 0;
        for (const int fd : m_clients)
            n += isClosed(fd) == closed ? 1 : 0;
        return n;
    }
    static bool isClosed(int fd)
    {
        char buffer[256];
        for (;;) {
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got > 0)
                continue; // the question
            return got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        }
    }

    int m_listener = -1;
    quint16 m_port = 0;
    std::vector<int> m_clients;
};

// The window's own links, except that a connection to `heldHost` waits until the test lets it
// go on to 127.0.0.1: a name server that takes its time over that name.
class HeldLookups final : public link::LinkPlatform {
public:
    explicit HeldLookups(std::string heldHost) : m_held(std::move(heldHost)) {}

    link::Timers &timers() override { return m_reactor; }
    std::unique_ptr<link::DatagramSocket> newDatagramSocket() override { return m_links.newDatagramSocket(); }
    std::unique_ptr<link::SerialHandle> newSerialHandle() override { return m_links.newSerialHandle(); }
    std::unique_ptr<ShareTransport> newShareTransport(link::ShareEvents events) override
    {
        return m_links.newShareTransport(std::move(events));
    }
    std::unique_ptr<link::StreamSocket> newStreamSocket() override { return std::make_unique<Socket>(*this); }

    // The names looked up so far, in order.
    QStringList asked;
    // The lookups under way find 127.0.0.1.
    void answer()
    {
        for (auto [socket, port] : std::exchange(m_waiting, {}))
            socket->m_inner->connect("127.0.0.1", port);
    }

private:
    class Socket final : public link::StreamSocket {
    public:
        explicit Socket(HeldLookups &platform) : m_platform(platform), m_inner(platform.m_links.newStreamSocket())
        {
            m_inner->setEvents({[this] { m_events.connected(); }, [this] { m_events.readable(); },
                                [this] { m_events.writable(); }, [this](const std::string &why) { m_events.closed(why); }});
        }
        ~Socket() override { close(); }
        void connect(const std::string &host, std::uint16_t port) override
        {
            close();
            if (host != m_platform.m_held) {
                m_inner->connect(host, port);
                return;
            }
            m_platform.asked << QString::fromStdString(host);
            m_platform.m_waiting.emplace_back(this, port);
        }
        void close() override
        {
            std::erase_if(m_platform.m_waiting, [this](const auto &w) { return w.first == this; });
            m_inner->close();
        }
        bool isOpen() const override { return waiting() || m_inner->isOpen(); }
        bool isConnected() const override { return m_inner->isConnected(); }
        std::size_t read(char *buffer, std::size_t size) override { return m_inner->read(buffer, size); }
        std::optional<std::size_t> write(std::string_view bytes) override { return m_inner->write(bytes); }
        void watchWritable(bool watch) override { m_inner->watchWritable(watch); }
        void shutdownWrite() override { m_inner->shutdownWrite(); }

    private:
        friend class HeldLookups;
        bool waiting() const
        {
            return std::any_of(m_platform.m_waiting.begin(), m_platform.m_waiting.end(), [this](const auto &w) { return w.first == this; });
        }
        HeldLookups &m_platform;
        std::unique_ptr<link::StreamSocket> m_inner;
    };

    std::string m_held;
    QtReactor m_reactor;
    link::posix::PosixLinks m_links{m_reactor};
    std::vector<std::pair<Socket *, std::uint16_t>> m_waiting;
};

// Whether a widget was ever drawn lit: the receive light is lit for a few tens of milliseconds.
class LitWhenDrawn final : public QObject {
public:
    explicit LitWhenDrawn(StatusLight *light) : m_light(light) { light->installEventFilter(this); }
    bool seen = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_light->isLit())
            seen = true;
        return false;
    }

private:
    StatusLight *m_light;
};

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_startDir;

    QString ini() const { return m_dir->filePath(QStringLiteral("Belwyn.ini")); }
    QString inDir(const QString &name) const { return m_dir->filePath(name); }

    // Every COM number points nowhere unless a test plugs a pseudo-terminal in.
    void writeSettings(const QByteArray &belwyn = {})
    {
        QByteArray text = "[PortMap]\n";
        for (int n = kFirstComNumber; n <= kLastComNumber; ++n)
            text += "COM" + QByteArray::number(n) + "=/nonexistent/tolvanic-com" + QByteArray::number(n) + "\n";
        if (!belwyn.isEmpty())
            text += "[Belwyn]\n" + belwyn;
        QFile f(ini());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    QString stored(const QString &key) const
    {
        return QSettings(ini(), QSettings::IniFormat).value(QStringLiteral("Belwyn/") + key, QStringLiteral("<none>")).toString();
    }
    QByteArray fileBytes(const QString &name) const
    {
        QFile f(inDir(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    std::unique_ptr<MainWindow> create(const std::vector<std::string> &params = {})
    {
        return std::make_unique<MainWindow>(WindowStartup{params, ini().toStdString(), QCoreApplication::applicationFilePath()});
    }
    std::unique_ptr<MainWindow> shown(const std::vector<std::string> &params = {})
    {
        auto w = create(params);
        w->show();
        return w;
    }
    // The receiver hint speaks on the first evidence, so that no test waits for it.
    std::unique_ptr<MainWindow> shownWithPromptHint(const std::vector<std::string> &params = {})
    {
        WindowStartup startup{params, ini().toStdString(), QCoreApplication::applicationFilePath()};
        startup.hintHoldMs = 0;
        auto w = std::make_unique<MainWindow>(std::move(startup));
        w->show();
        return w;
    }
    static QLabel *hintLabel(MainWindow &w) { return w.form().Label17; }
    static QString label(MainWindow &w, const char *name) { return w.findChild<QLabel *>(QString::fromLatin1(name))->text(); }
    static QStringList errorTexts(MainWindow &w)
    {
        QStringList texts;
        for (QMessageBox *b : w.findChildren<QMessageBox *>())
            if (b->isVisible())
                texts << b->text();
        return texts;
    }
    static void verifyDataControls(MainWindow &w, bool visible)
    {
        for (const QString &name : kDataControls)
            QVERIFY2(w.findChild<QWidget *>(name)->isVisibleTo(&w) == visible, qPrintable(name));
    }
    // Every value label shows its whole text or a start of it cut with "…" and the whole text in
    // its tool-tip; it is wide enough for what it shows, inside the window, and over no other
    // control. Returns the texts that were cut.
    static QStringList verifyValuesFit(MainWindow &w, const QString &where)
    {
        QStringList cut;
        const QString ellipsis(QChar(0x2026));
        QList<QWidget *> shown;
        for (QWidget *c : w.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (c->isVisibleTo(&w))
                shown << c;
        for (std::size_t i = 0; i < kFieldCount; ++i) {
            const auto field = static_cast<Field>(i);
            const QString name = QString::fromLatin1(fieldName(field).data(), static_cast<qsizetype>(fieldName(field).size()));
            QLabel *label = w.findChild<QLabel *>(name);
            if (!label->isVisibleTo(&w))
                continue;
            const QString whole = QString::fromLatin1(WindowModelAccess::state(w.model()).display.get(field));
            const QString at = where + QStringLiteral(": ") + name + QStringLiteral(" '") + whole + QStringLiteral("'");
            auto *fitted = dynamic_cast<FittedLabel *>(label);
            const QString drawn = fitted ? fitted->shownText() : label->text();
            if (label->text() != whole || !fitted) {
                QTest::qFail(qPrintable(at + QStringLiteral(" holds '") + label->text() + "'"), __FILE__, __LINE__);
                return cut;
            }
            if (drawn != whole) {
                if (!drawn.endsWith(ellipsis) || !whole.startsWith(drawn.chopped(1).trimmed()) || !label->toolTip().startsWith(whole)) {
                    QTest::qFail(qPrintable(at + QStringLiteral(" drawn as '") + drawn + "', tip '" + label->toolTip() + "'"),
                                 __FILE__, __LINE__);
                    return cut;
                }
                cut << whole;
            }
            const QRect box = label->geometry();
            // Blanks at the end are drawn as nothing and may fall off.
            QString seen = drawn;
            while (seen.endsWith(u' '))
                seen.chop(1);
            const int needed = label->fontMetrics().boundingRect(QRect(), Qt::TextSingleLine, seen).width();
            if (needed > box.width() || box.right() >= w.width()) {
                QTest::qFail(qPrintable(at + QStringLiteral(" does not fit its box")), __FILE__, __LINE__);
                return cut;
            }
            // The form's check boxes reach a pixel into the next row (more at a larger text
            // size); that empty edge is not drawn over.
            const int edge = (std::max(qRound(w.screen()->logicalDotsPerInch()), 96) + 48) / 96;
            for (QWidget *other : shown)
                if (other != label && other->geometry().adjusted(edge, edge, -edge, -edge).intersects(box)) {
                    QTest::qFail(qPrintable(at + QStringLiteral(" is drawn over ") + other->objectName()), __FILE__, __LINE__);
                    return cut;
                }
        }
        return cut;
    }
    static QStringList memoLines(MainWindow &w)
    {
        const QString text = w.form().Memo2->toPlainText();
        return text.isEmpty() ? QStringList() : text.split(u'\n');
    }

private:
    // A settings path below a plain file: every write is refused.
    std::unique_ptr<MainWindow> windowWithUnwritableSettings()
    {
        QFile blocker(inDir(QStringLiteral("plain-file")));
        if (!blocker.open(QIODevice::WriteOnly))
            return nullptr;
        blocker.close();
        auto w = std::make_unique<MainWindow>(
            WindowStartup{{}, inDir(QStringLiteral("plain-file/Belwyn.ini")).toStdString(), QCoreApplication::applicationFilePath()});
        w->show();
        return w;
    }

private slots:
    void initTestCase() { m_startDir = QDir::currentPath(); }
    void init()
    {
        test::unplugAll();
        // No gpsd of the machine's own may join the port lists: port 1 refuses at once.
        qputenv("TOLVANIC_GPSD", "127.0.0.1:1");
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir::setCurrent(m_dir->path()));
        writeSettings();
    }
    void cleanup()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox *>(w))
                w->close();
        QDir::setCurrent(m_startDir);
        test::unplugAll();
    }

    void creation()
    {
        MappedPty com2(2);
        auto w = create({"/xg", "/av", "/x g"});
        FormWidgets &ui = w->form();
        QCOMPARE(WindowModelAccess::state(w->model()).options.cmdOptions, std::string(" /XG /AV /X G"));
        QVERIFY(WindowModelAccess::state(w->model()).options.extendedGrid() && WindowModelAccess::state(w->model()).options.average() && !WindowModelAccess::state(w->model()).options.noSettings());
        QVERIFY2(QRegularExpression(QStringLiteral("^Tolvanic 1\\.0\\.0\\.0 \u00A9 \\S.*\\d$")).match(w->windowTitle()).hasMatch(),
                 qPrintable(w->windowTitle()));
        QCOMPARE(ui.ComboBox1->count(), 1);
        QCOMPARE(ui.ComboBox1->currentText(), QStringLiteral("COM2"));
        QCOMPARE(ui.ComboBox1->itemData(0, Qt::ToolTipRole).toString(), QString::fromLatin1(com2.path()));
        QCOMPARE(ui.ComboBox2->count(), 10);
        QCOMPARE(ui.ComboBox2->currentText(), QStringLiteral("9600"));
        QVERIFY(w->serial()->isOpen());
        QCOMPARE(w->serial()->comNumber(), 2);
        QVERIFY(ui.CheckBox1->isChecked());
        QCOMPARE(w->height(), kExpandedHeight);
        verifyDataControls(*w, true);
        QCOMPARE(ui.Memo2->toPlainText(), QString());
        QVERIFY(!ui.Label3->isVisibleTo(w.get()));
        QCOMPARE(label(*w, "Label7"), QStringLiteral("...."));
        // Nothing is written before the window is shown.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{QStringLiteral("Belwyn.ini")});
    }

    // The program file's time, seconds cut to even, in the locale's long format without the zone.
    void caption_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QTime>("written");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("odd second cut") << "de_DE" << QTime(14, 5, 37) << QStringLiteral("^Tolvanic 9\\.8\\.7\\.6 \u00A9 14:05:36$");
        QTest::newRow("even second kept") << "de_DE" << QTime(9, 0, 58) << QStringLiteral("^Tolvanic 9\\.8\\.7\\.6 \u00A9 09:00:58$");
        // Locale data differ on the blank before PM.
        QTest::newRow("twelve-hour clock") << "en_US" << QTime(14, 5, 37)
                                           << QStringLiteral("^Tolvanic 9\\.8\\.7\\.6 \u00A9 2:05:36[ \u202F]?PM$");
    }
    void caption()
    {
        QFETCH(QString, locale);
        QFETCH(QTime, written);
        QFETCH(QString, pattern);
        const QString got = windowCaption(QStringLiteral("9.8.7.6"), QDateTime(QDate(2024, 1, 15), written), QLocale(locale));
        QVERIFY2(QRegularExpression(pattern).match(got).hasMatch(), qPrintable(got));
    }

    void firstStartWithoutStoredSettings()
    {
        QFile::remove(ini());
        MappedPty com1(1);
        auto w = shown();
        FormWidgets &ui = w->form();
        QCOMPARE(w->pos(), QPoint(150, 150));
        QCOMPARE(w->size(), QSize(kWindowWidth, kCollapsedHeight));
        QCOMPARE(w->heightLimits().minimum, kCollapsedHeight);
        QCOMPARE(w->heightLimits().maximum, kCollapsedHeight);
        verifyDataControls(*w, false);
        QVERIFY(!ui.CheckBox1->isChecked() && !ui.CheckBox2->isChecked() && !ui.CheckBox3->isChecked());
        QCOMPARE(ui.ComboBox1->currentText(), QString());
        QCOMPARE(ui.ComboBox2->currentText(), QStringLiteral("4800"));
        QCOMPARE(w->serial()->baud(), 9600); // the text alone changes no speed
        // No stored port: the one opened at creation is closed again.
        QVERIFY(!w->serial()->isOpen());
        QCOMPARE(w->serial()->comNumber(), 0);
        QCOMPARE(fileBytes(QStringLiteral("Tolvanic Version.txt")), QByteArray("1.0.0.0\r\n"));
        QCOMPARE(fileBytes(QStringLiteral("GPSDATA.txt")), QByteArray());
        QCOMPARE(w->appDir(), m_dir->path().toStdString() + '/');
        QVERIFY(errorTexts(*w).isEmpty());
    }

    void storedSettings_data()
    {
        QTest::addColumn<QByteArray>("belwyn");
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<bool>("showData");
        QTest::addColumn<bool>("savePosn");
        QTest::addColumn<bool>("logStart");
        QTest::addColumn<QString>("portText");
        QTest::addColumn<QString>("baudText");
        QTest::addColumn<QString>("grid");
        QTest::newRow("nothing stored") << QByteArray() << QPoint(150, 150) << false << false << false << QString()
                                        << QStringLiteral("4800") << QString();
        // The port text is loaded, but a stored port that names no present port empties it again.
        QTest::newRow("everything stored")
            << QByteArray("TolvanicLeft=40\nTolvanicTop=-30\nTolvanicWidth=900\nTolvanicPortNo=COM9\nTolvanicShowData=1\n"
                          "TolvanicBaud=19200\nTolvanicGrid=JO01AB\nTolvanicSavePosn=1\n")
            << QPoint(40, -30) << true << true << false << QString() << QStringLiteral("19200")
            << QStringLiteral("JO01AB");
        QTest::newRow("numbers that are not numbers give defaults")
            << QByteArray("TolvanicLeft=abc\nTolvanicTop=\nTolvanicShowData=yes\nTolvanicSavePosn=2\n") << QPoint(150, 150)
            << false << true << false << QString() << QStringLiteral("4800") << QString();
        QTest::newRow("empty texts stay empty") << QByteArray("TolvanicBaud=\nTolvanicPortNo=\n") << QPoint(150, 150) << false
                                                << false << false << QString() << QString() << QString();
        QTest::newRow("locator cut to eight") << QByteArray("TolvanicGrid=JO01AB23CD\n") << QPoint(150, 150) << false << false
                                              << false << QString() << QStringLiteral("4800") << QStringLiteral("JO01AB23");
        QTest::newRow("start-up capture remembered") << QByteArray("TolvanicLogStart=1\n") << QPoint(150, 150) << false << false
                                                     << true << QString() << QStringLiteral("4800") << QString();
    }
    void storedSettings()
    {
        QFETCH(QByteArray, belwyn);
        QFETCH(QPoint, pos);
        QFETCH(bool, showData);
        QFETCH(bool, savePosn);
        QFETCH(bool, logStart);
        QFETCH(QString, portText);
        QFETCH(QString, baudText);
        QFETCH(QString, grid);
        writeSettings(belwyn);
        auto w = shown();
        FormWidgets &ui = w->form();
        QCOMPARE(w->pos(), pos);
        QCOMPARE(w->width(), kWindowWidth);
        QCOMPARE(w->height(), showData ? kExpandedHeight : kCollapsedHeight);
        verifyDataControls(*w, showData);
        QCOMPARE(ui.CheckBox1->isChecked(), showData);
        QCOMPARE(ui.CheckBox2->isChecked(), savePosn);
        QCOMPARE(ui.CheckBox3->isChecked(), logStart);
        QCOMPARE(ui.ComboBox1->currentText(), portText);
        QCOMPARE(ui.ComboBox2->currentText(), baudText);
        QCOMPARE(QString::fromStdString(WindowModelAccess::state(w->model()).LastGrid), grid);
        QVERIFY(errorTexts(*w).isEmpty());

        // Closing writes back what the window shows, every value a string.
        w->close();
        QCOMPARE(stored(QStringLiteral("TolvanicLeft")), QString::number(pos.x()));
        QCOMPARE(stored(QStringLiteral("TolvanicTop")), QString::number(pos.y()));
        QCOMPARE(stored(QStringLiteral("TolvanicWidth")), QStringLiteral("470"));
        QCOMPARE(stored(QStringLiteral("TolvanicShowData")), QString::fromLatin1(showData ? "1" : "0"));
        QCOMPARE(stored(QStringLiteral("TolvanicSavePosn")), QString::fromLatin1(savePosn ? "1" : "0"));
        QCOMPARE(stored(QStringLiteral("TolvanicPortNo")), portText);
        QCOMPARE(stored(QStringLiteral("TolvanicBaud")), baudText);
        QCOMPARE(stored(QStringLiteral("TolvanicGrid")), grid);
        QCOMPARE(stored(QStringLiteral("TolvanicPort")), QStringLiteral("0"));
        QCOMPARE(stored(QStringLiteral("TolvanicLogStart")), QString::fromLatin1(logStart ? "1" : "<none>"));
    }

    // A value of a foreign kind is reported and keeps its default; every other value still
    // loads, and closing saves them back unchanged.
    void unreadableStoredValue_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("list in TolvanicTop") << "TolvanicTop" << QVariant(QStringList{"1", "2"});
        QTest::newRow("byte array in TolvanicPortNo") << "TolvanicPortNo" << QVariant(QByteArray("\x01", 1));
        QTest::newRow("variant in TolvanicGrid") << "TolvanicGrid" << QVariant(QDate(2024, 1, 15));
    }
    void unreadableStoredValue()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        writeSettings("TolvanicLeft=10\nTolvanicTop=20\nTolvanicShowData=1\nTolvanicSavePosn=1\nTolvanicBaud=19200\n"
                      "TolvanicGrid=JO01AB\n");
        {
            QSettings raw(ini(), QSettings::IniFormat);
            raw.setValue(QStringLiteral("Belwyn/") + key, value);
        }
        const QString grid = key == QStringLiteral("TolvanicGrid") ? QString() : QStringLiteral("JO01AB");
        auto w = shown();
        QCOMPARE(errorTexts(*w), QStringList{QStringLiteral("Invalid data type for '%1'").arg(key)});
        QCOMPARE(w->x(), 10);
        QCOMPARE(w->y(), key == QStringLiteral("TolvanicTop") ? 150 : 20);
        QVERIFY(w->form().CheckBox1->isChecked());
        QVERIFY(w->form().CheckBox2->isChecked());
        QCOMPARE(w->height(), kExpandedHeight);
        QCOMPARE(w->form().ComboBox2->currentText(), QStringLiteral("19200"));
        QCOMPARE(QString::fromStdString(WindowModelAccess::state(w->model()).LastGrid), grid);
        QCOMPARE(fileBytes(QStringLiteral("GPSDATA.txt")), QByteArray());

        ModalBoxAnswerer answerer;
        w->close();
        QCOMPARE(answerer.texts, QStringList());
        QCOMPARE(stored(QStringLiteral("TolvanicBaud")), QStringLiteral("19200"));
        QCOMPARE(stored(QStringLiteral("TolvanicSavePosn")), QStringLiteral("1"));
        QCOMPARE(stored(QStringLiteral("TolvanicShowData")), QStringLiteral("1"));
        QCOMPARE(stored(QStringLiteral("TolvanicGrid")), grid);
    }

    // A damaged line is a problem of reading: closing saves every value and reports nothing.
    void damagedSettingsFileIsSavedWithoutError_data()
    {
        QTest::addColumn<QByteArray>("damage");
        QTest::newRow("section without its bracket") << QByteArray("[Belwyn\n");
        QTest::newRow("NUL bytes in a section line") << QByteArray("[\0\0\0\n", 5);
    }
    void damagedSettingsFileIsSavedWithoutError()
    {
        QFETCH(QByteArray, damage);
        {
            QFile f(ini());
            QVERIFY(f.open(QIODevice::Append));
            f.write(damage + "[Belwyn]\nTolvanicLeft=33\nTolvanicGrid=JO01AB\n");
        }
        auto w = shown();
        QVERIFY(errorTexts(*w).isEmpty());
        QCOMPARE(w->x(), 33);
        w->form().ComboBox2->setCurrentText(QStringLiteral("38400"));
        ModalBoxAnswerer answerer;
        w->close();
        QCOMPARE(answerer.texts, QStringList());
        QCOMPARE(stored(QStringLiteral("TolvanicLeft")), QStringLiteral("33"));
        QCOMPARE(stored(QStringLiteral("TolvanicBaud")), QStringLiteral("38400"));
        QCOMPARE(stored(QStringLiteral("TolvanicGrid")), QStringLiteral("JO01AB"));
    }

    // A FIFO in place of the settings file would block the window before it appears. It is left
    // alone: one error, the defaults, and closing neither blocks nor reports again.
    void settingsFileThatIsAFifo()
    {
        QVERIFY(QFile::remove(ini()));
        QVERIFY(::mkfifo(QFile::encodeName(ini()).constData(), 0600) == 0);
        auto w = shown();
        const QStringList errors = errorTexts(*w);
        QCOMPARE(errors, QStringList{QStringLiteral("Settings not used: \"%1\" is not a regular file").arg(ini())});
        QCOMPARE(w->pos(), QPoint(150, 150));
        QCOMPARE(w->form().ComboBox2->currentText(), QStringLiteral("4800"));
        w->form().CheckBox3->click(); // a write the user asks for: already reported
        QCOMPARE(errorTexts(*w), errors);
        ModalBoxAnswerer answerer;
        w->close();
        QCOMPARE(answerer.texts, QStringList());
        QVERIFY(!QFileInfo(ini()).isFile());
    }

    // A settings file far past any real size is neither read nor overwritten with the defaults at
    // closing: the user's file stays as it is, and one error says so.
    void oversizedSettingsFileIsKept()
    {
        QByteArray body = "[Belwyn]\nTolvanicLeft=33\nTolvanicBaud=38400\n";
        body += "[Padding]\nJunk=" + QByteArray(2 * 1024 * 1024, 'x') + '\n';
        {
            QFile f(ini());
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(body);
        }
        auto w = shown();
        const QStringList errors = errorTexts(*w);
        QCOMPARE(errors, QStringList{QStringLiteral("Settings not used: \"%1\" is larger than 1 MiB, far past any settings file; it is left as it is")
                                         .arg(ini())});
        QCOMPARE(w->pos(), QPoint(150, 150));
        QCOMPARE(w->form().ComboBox2->currentText(), QStringLiteral("4800"));
        w->form().CheckBox3->click();
        ModalBoxAnswerer answerer;
        w->close();
        QCOMPARE(answerer.texts, QStringList());
        QCOMPARE(errorTexts(*w), errors);
        QFile after(ini());
        QVERIFY(after.open(QIODevice::ReadOnly));
        QVERIFY(after.readAll() == body);
    }

    // A baud text of a hundred thousand characters is refused with the others loaded; closing
    // stores the speed in use.
    void overlongStoredValueGivesItsDefault()
    {
        writeSettings("TolvanicLeft=33\nTolvanicBaud=" + QByteArray(100000, '9') + "\n");
        auto w = shown();
        QCOMPARE(errorTexts(*w), QStringList{QStringLiteral("Value too long for 'TolvanicBaud' (over 1 KiB): the default is used")});
        QCOMPARE(w->x(), 33);
        QCOMPARE(w->form().ComboBox2->currentText(), QStringLiteral("4800"));
        w->close();
        QCOMPARE(stored(QStringLiteral("TolvanicBaud")), QStringLiteral("4800"));
    }

    // The offscreen platform has one screen; a stored position off it comes back onto it.
    void storedPositionOffEveryScreen_data()
    {
        QTest::addColumn<QPoint>("storedPos");
        QTest::addColumn<QString>("expected"); // l, r, t, b: against that edge; else the stored coordinate
        QTest::newRow("on the screen") << QPoint(40, 60) << "";
        QTest::newRow("partly on the screen") << QPoint(-100, -20) << "";
        QTest::newRow("far right") << QPoint(5000, 60) << "r";
        QTest::newRow("far above") << QPoint(40, -3000) << "t";
        QTest::newRow("below and left") << QPoint(-2000, 4000) << "lb";
        QTest::newRow("largest numbers") << QPoint(2147483647, 2147483647) << "rb";
        QTest::newRow("smallest numbers") << QPoint(-2147483647 - 1, -2147483647 - 1) << "lt";
    }
    void storedPositionOffEveryScreen()
    {
        QFETCH(QPoint, storedPos);
        QFETCH(QString, expected);
        writeSettings(QStringLiteral("TolvanicLeft=%1\nTolvanicTop=%2\n").arg(storedPos.x()).arg(storedPos.y()).toLatin1());
        auto w = shown();
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        const QSize frame = w->frameSize();
        QPoint want = storedPos;
        if (expected.contains(u'l'))
            want.setX(area.left());
        if (expected.contains(u'r'))
            want.setX(area.x() + area.width() - frame.width());
        if (expected.contains(u't'))
            want.setY(area.top());
        if (expected.contains(u'b'))
            want.setY(area.y() + area.height() - frame.height());
        QCOMPARE(w->pos(), want);
        QVERIFY(w->frameGeometry().intersects(area));
        w->close();
        QCOMPARE(stored(QStringLiteral("TolvanicLeft")), QString::number(want.x()));
    }

    // Two screens side by side with a gap below the smaller one.
    void placementPicksTheNearestScreen_data()
    {
        QTest::addColumn<QPoint>("topLeft");
        QTest::addColumn<QPoint>("placed");
        QTest::newRow("overlapping the second stays") << QPoint(1900, 100) << QPoint(1900, 100);
        QTest::newRow("below the first, nearer to it") << QPoint(100, 2000) << QPoint(100, 1080 - 130);
        QTest::newRow("below the second, nearer to it") << QPoint(2500, 2000) << QPoint(2500, 1440 - 130);
        QTest::newRow("right of the second") << QPoint(9000, 500) << QPoint(1920 + 2560 - 470, 500);
        QTest::newRow("left of the first") << QPoint(-900, -50) << QPoint(0, 0);
    }
    void placementPicksTheNearestScreen()
    {
        QFETCH(QPoint, topLeft);
        QFETCH(QPoint, placed);
        const QList<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 2560, 1440)};
        QCOMPARE(placedOnScreens(topLeft, QSize(470, 130), screens), placed);
        QCOMPARE(placedOnScreens(topLeft, QSize(470, 130), {}), topLeft);
    }

    void optionRSkipsTheStoredSettings()
    {
        MappedPty com1(1);
        writeSettings("TolvanicLeft=10\nTolvanicTop=20\nTolvanicShowData=1\nTolvanicPort=1\nTolvanicSavePosn=1\n"
                      "TolvanicGrid=JO01AB\nTolvanicLogStart=1\n");
        auto w = shown({"x/r"});
        QCOMPARE(w->pos(), QPoint(150, 150));
        QCOMPARE(w->height(), kCollapsedHeight);
        QVERIFY(!w->form().CheckBox1->isChecked() && !w->form().CheckBox2->isChecked() && !w->form().CheckBox3->isChecked());
        QVERIFY(!w->serial()->isOpen()); // a stored port 1 was not read
        w->close();
        QCOMPARE(stored(QStringLiteral("TolvanicLeft")), QStringLiteral("150"));
        QCOMPARE(stored(QStringLiteral("TolvanicShowData")), QStringLiteral("0"));
        QCOMPARE(stored(QStringLiteral("TolvanicGrid")), QString());
        QCOMPARE(stored(QStringLiteral("TolvanicLogStart")), QStringLiteral("1")); // never saved, so kept
    }

    void storedPortStaysOpenButTextAndNumberDiffer()
    {
        MappedPty com1(1), com3(3);
        writeSettings("TolvanicPort=3\nTolvanicPortNo=COM3\n");
        auto w = shown();
        QVERIFY(w->serial()->isOpen());
        QCOMPARE(w->serial()->comNumber(), 1);
        QCOMPARE(w->form().ComboBox1->currentText(), QStringLiteral("COM3"));
        w->close();
        QVERIFY(!w->serial()); // released with the window
        QCOMPARE(stored(QStringLiteral("TolvanicPortNo")), QStringLiteral("COM3"));
        QCOMPARE(stored(QStringLiteral("TolvanicPort")), QStringLiteral("1"));
    }

    // Stored as "1" or "0"; anything else reads as not ticked, like the other boxes. /GN ticks
    // it whatever was stored.
    void anyGnssSetting_data()
    {
        QTest::addColumn<QByteArray>("belwyn");
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<bool>("ticked");
        QTest::newRow("nothing stored") << QByteArray() << QStringList{} << false;
        QTest::newRow("stored ticked") << QByteArray("TolvanicAnyGnss=1\n") << QStringList{} << true;
        QTest::newRow("stored unticked") << QByteArray("TolvanicAnyGnss=0\n") << QStringList{} << false;
        QTest::newRow("not a number") << QByteArray("TolvanicAnyGnss=yes\n") << QStringList{} << false;
        QTest::newRow("/GN over stored unticked") << QByteArray("TolvanicAnyGnss=0\n") << QStringList{"/GN"} << true;
        QTest::newRow("/gn without settings") << QByteArray() << QStringList{"/gn"} << true;
    }
    void anyGnssSetting()
    {
        QFETCH(QByteArray, belwyn);
        QFETCH(QStringList, params);
        QFETCH(bool, ticked);
        writeSettings(belwyn);
        std::vector<std::string> words;
        for (const QString &p : params)
            words.push_back(p.toStdString());
        auto w = shown(words);
        QCOMPARE(w->form().CheckBox4->isChecked(), ticked);
        QCOMPARE(WindowModelAccess::state(w->model()).options.anyGnss, ticked);
        QVERIFY(errorTexts(*w).isEmpty());
        w->close();
        QCOMPARE(stored(QStringLiteral("TolvanicAnyGnss")), QString::fromLatin1(ticked ? "1" : "0"));
    }

    void anyGnssCanBeUnticked()
    {
        writeSettings("TolvanicAnyGnss=1\n");
        auto w = shown();
        w->form().CheckBox4->click();
        QVERIFY(!WindowModelAccess::state(w->model()).options.anyGnss);
        w->close();
        QCOMPARE(stored(QStringLiteral("TolvanicAnyGnss")), QStringLiteral("0"));
    }

    // One line in the upper area says why a receiver shows nothing; it never opens a box.
    void hintLine_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("hint");
        const std::string gnRmc = sentence("GNRMC,225446.00,A,4916.45,N,12311.12,W,000.5,054.7,191194,,,A") + "\r\n";
        const std::string gnGga = sentence("GNGGA,225446.00,4916.45,N,12311.12,W,1,19,0.9,545.4,M,46.9,M,,") + "\r\n";
        QTest::newRow("$GN receiver") << QByteArray::fromStdString(gnRmc + gnGga)
                                      << "This receiver sends $GNGGA: tick Any GNSS to use it";
        QTest::newRow("$GP receiver without GLL") << QByteArray::fromStdString(kGga + kRmc)
                                                  << "This receiver sends $GPRMC: tick Any GNSS to use it";
        QTest::newRow("$GP receiver with GLL") << QByteArray::fromStdString(kGll + kRmc + kGga) << QString();
        QTest::newRow("wrong baud rate") << QByteArray("\xe0\x1c\xfe\r\n\x80\x80\r\n") << "No NMEA sentences at %1 baud: "
                                                                                    "check the baud rate (4800 and 9600 are common)";
        std::string crOnly;
        while (crOnly.size() <= LineAssembly::kCrOnlyAfterBytes)
            crOnly += sentence("GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1") + "\r";
        QTest::newRow("lines end in CR only") << QByteArray::fromStdString(crOnly)
                                              << "Lines end in CR only: no line feed received";
    }
    void hintLine()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, hint);
        MappedPty com1(1);
        writeSettings("TolvanicPort=1\nTolvanicBaud=9600\n");
        auto w = shownWithPromptHint();
        QVERIFY(w->serial()->isOpen());
        QVERIFY(!hintLabel(*w)->isVisibleTo(w.get()));
        QVERIFY(com1.write(bytes.toStdString()));
        if (hint.isEmpty()) {
            QTRY_VERIFY(label(*w, "Label13") != QStringLiteral("....")); // the last line is in
        } else {
            hint = hint.contains(u'%') ? hint.arg(w->serial()->baud()) : hint;
            QTRY_COMPARE(hintLabel(*w)->text(), hint);
        }
        QCOMPARE(hintLabel(*w)->text(), hint);
        QCOMPARE(hintLabel(*w)->isVisibleTo(w.get()), !hint.isEmpty());
        QCOMPARE(errorTexts(*w), QStringList());
        // Between the time and the data area, the whole text in its box: it covers nothing,
        // expanded or not. Without a hint the controls keep their usual places.
        if (hint.isEmpty())
            return;
        w->form().CheckBox1->setChecked(true);
        const QRect line = hintLabel(*w)->geometry();
        QVERIFY(line.right() < w->width());
        QVERIFY(hintLabel(*w)->heightForWidth(line.width()) <= line.height());
        for (QWidget *other : w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (other != hintLabel(*w) && other->isVisibleTo(w.get()))
                QVERIFY2(!other->geometry().intersects(line), qPrintable(other->objectName()));
    }

    // Ticking answers the hint, and the next lines give the locator without a GLL; what is
    // shown is not reset. Another port forgets the combined talker.
    void tickingAnyGnssAnswersTheHint()
    {
        MappedPty com1(1), com2(2);
        writeSettings("TolvanicPort=1\nTolvanicBaud=9600\n");
        auto w = shownWithPromptHint();
        const QPoint usualPlace = w->form().Memo2->pos();
        const std::string gnRmc = sentence("GNRMC,225446.00,A,4916.45,N,12311.12,W,000.5,054.7,191194,,,A") + "\r\n";
        const std::string gnGga = sentence("GNGGA,225447.00,4916.45,N,12311.12,W,1,19,0.9,545.4,M,46.9,M,,") + "\r\n";
        QVERIFY(com1.write(gnRmc));
        QTRY_COMPARE(hintLabel(*w)->text(), QStringLiteral("This receiver sends $GNRMC: tick Any GNSS to use it"));
        QCOMPARE(label(*w, "Label2"), QStringLiteral("...."));

        QVERIFY(w->form().Memo2->y() > usualPlace.y()); // room made for the hint
        w->form().CheckBox4->click();
        QVERIFY(WindowModelAccess::state(w->model()).options.anyGnss);
        QVERIFY(!hintLabel(*w)->isVisibleTo(w.get()));
        QCOMPARE(w->form().Memo2->pos(), usualPlace); // and every control back in its place
        QVERIFY(com1.write(gnRmc + gnGga));
        QTRY_COMPARE(label(*w, "Label7"), QStringLiteral("GRID: CN89JG75"));
        QVERIFY(WindowModelAccess::state(w->model()).combinedTalkerSeen);
        QVERIFY(!hintLabel(*w)->isVisibleTo(w.get()));
        const QString date = label(*w, "Label2");
        QVERIFY(date != QStringLiteral("...."));

        w->form().CheckBox4->click();
        QVERIFY(!WindowModelAccess::state(w->model()).options.anyGnss);
        QCOMPARE(label(*w, "Label7"), QStringLiteral("GRID: CN89JG75"));
        QCOMPARE(label(*w, "Label2"), date);

        w->form().Button3->click(); // lists the ports anew and opens the first
        QVERIFY(!WindowModelAccess::state(w->model()).combinedTalkerSeen);
        QCOMPARE(errorTexts(*w), QStringList());
    }

    void gpGllTakesTheHintAway()
    {
        MappedPty com1(1);
        writeSettings("TolvanicPort=1\n");
        auto w = shownWithPromptHint();
        QVERIFY(com1.write(kRmc));
        QTRY_VERIFY(hintLabel(*w)->isVisibleTo(w.get()));
        QVERIFY(com1.write(kGll));
        QTRY_VERIFY(!hintLabel(*w)->isVisibleTo(w.get()));
        QCOMPARE(hintLabel(*w)->text(), QString());
    }

    void displayModes()
    {
        auto w = shown();
        FormWidgets &ui = w->form();
        ui.CheckBox1->click();
        QCOMPARE(w->height(), kExpandedHeight);
        verifyDataControls(*w, true);
        w->resize(600, 200); // the user drags within the expanded limits; the width never moves
        QCOMPARE(w->size(), QSize(kWindowWidth, 200));
        w->resize(kWindowWidth, 50);
        QCOMPARE(w->height(), kCollapsedHeight);
        w->resize(kWindowWidth, 500);
        QCOMPARE(w->height(), kExpandedHeight);
        ui.CheckBox1->click();
        QCOMPARE(w->height(), kCollapsedHeight);
        verifyDataControls(*w, false);
        QVERIFY(ui.CheckBox3->isVisibleTo(w.get())); // kept, only below the window's bottom
        QVERIFY(ui.CheckBox3->y() >= w->height());
        w->resize(kWindowWidth, 300);
        QCOMPARE(w->height(), kCollapsedHeight);
    }

    // A failed step reports its own error and the later steps still run, so the stored settings
    // are loaded and closing does not save the defaults over them.
    void failedActivationStepStillLoadsSettings()
    {
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("Tolvanic Version.txt")));
        writeSettings("TolvanicLeft=33\nTolvanicShowData=1\nTolvanicGrid=JO01AB\n");
        auto w = shown();
        const QStringList errors = errorTexts(*w);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].contains(QStringLiteral("Tolvanic Version.txt")), qPrintable(errors[0]));
        QCOMPARE(w->x(), 33);
        QCOMPARE(w->height(), kExpandedHeight);
        QCOMPARE(fileBytes(QStringLiteral("GPSDATA.txt")), QByteArray());
        w->close();
        QCOMPARE(stored(QStringLiteral("TolvanicLeft")), QStringLiteral("33"));
        QCOMPARE(stored(QStringLiteral("TolvanicGrid")), QStringLiteral("JO01AB"));
    }

    void captureFileThatCannotBeCreated()
    {
        MappedPty com1(1);
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("GPSDATA.txt")));
        writeSettings("TolvanicPort=1\nTolvanicShowData=1\nTolvanicLogStart=1\n");
        auto w = shown();
        QCOMPARE(errorTexts(*w).size(), 1);
        QVERIFY(errorTexts(*w)[0].contains(QStringLiteral("GPSDATA.txt")));
        QVERIFY(com1.write(kGll));
        QTRY_COMPARE(memoLines(*w).size(), 1);
        QCOMPARE(errorTexts(*w).size(), 1); // nothing written, nothing more to report
        w->close();
        QCOMPARE(stored(QStringLiteral("TolvanicShowData")), QStringLiteral("1"));
    }

    // A FIFO or a device named like an output file is not opened for writing: the window comes
    // up, says once that the name is not a file, loads its settings and receives.
    void outputNameThatIsNotAFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<NameTaker>("taker");
        for (const char *name : {"GPSDATA.txt", "Tolvanic Version.txt"}) {
            QTest::addRow("%s, FIFO that nobody reads", name) << name << NameTaker::FifoWithoutReader;
            QTest::addRow("%s, FIFO with a reader", name) << name << NameTaker::FifoWithReader;
            QTest::addRow("%s, link to a device", name) << name << NameTaker::DeviceLink;
        }
    }
    // A symbolic link at the name of a file that the window empties or rewrites would hand it
    // the link's target, any file the user can write: the link and its target are left as they
    // are, one error says why, and the window goes on.
    void outputNameThatIsALink_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("targetThere");
        for (const char *name : {"GPSDATA.txt", "Tolvanic Version.txt"}) {
            QTest::addRow("%s, link to a file", name) << name << true;
            QTest::addRow("%s, link to no file yet", name) << name << false;
        }
    }
    void outputNameThatIsALink()
    {
        QFETCH(QString, name);
        QFETCH(bool, targetThere);
        MappedPty com1(1);
        QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath(QStringLiteral("notes.txt"));
        const QByteArray content = "the user's own notes\n";
        if (targetThere) {
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        QVERIFY(QFile::link(target, inDir(name)));
        writeSettings("TolvanicPort=1\nTolvanicShowData=1\n");
        auto w = shown();
        QCOMPARE(errorTexts(*w),
                 QStringList{QStringLiteral("Cannot write \"%1\": Is a symbolic link; what it points to is left as it is").arg(name)});
        w->form().CheckBox3->click();
        QVERIFY(com1.write(kGll));
        QTRY_VERIFY(label(*w, "Label1") != QStringLiteral("...."));
        w->close();
        QCOMPARE(QFileInfo(inDir(name)).symLinkTarget(), target);
        QFile after(target);
        if (targetThere) {
            QVERIFY(after.open(QIODevice::ReadOnly));
            QCOMPARE(after.readAll(), content);
        } else {
            QVERIFY(!after.exists());
        }
    }

    void outputNameThatIsNotAFile()
    {
        QFETCH(QString, name);
        QFETCH(NameTaker, taker);
        MappedPty com1(1);
        int reader = -1;
        QVERIFY(test::takeName(inDir(name), taker, reader));
        // Not ticked at the start, which would delete the capture file before it is opened.
        writeSettings("TolvanicPort=1\nTolvanicShowData=1\n");
        std::unique_ptr<MainWindow> w;
        {
            test::HangWatchdog watchdog;
            w = shown();
        }
        QCOMPARE(errorTexts(*w), QStringList{QStringLiteral("Cannot write \"%1\": Not a regular file").arg(name)});
        QVERIFY(w->serial()->isOpen());
        w->form().CheckBox3->click();
        QVERIFY(com1.write(kGll));
        QTRY_COMPARE(memoLines(*w).size(), 1);
        QTRY_VERIFY(label(*w, "Label1") != QStringLiteral("...."));
        QCOMPARE(errorTexts(*w).size(), 1);
        if (reader >= 0) {
            QCOMPARE(test::bytesWaiting(reader), qint64(0));
            ::close(reader);
        }
        if (name != QStringLiteral("GPSDATA.txt"))
            QCOMPARE(fileBytes(QStringLiteral("GPSDATA.txt")), (trimmed(kGll) + "\r\n").toLatin1());
    }

    void refusedSaveStillEndsTheWindow()
    {
        auto w = windowWithUnwritableSettings();
        QVERIFY(w);
        ModalBoxAnswerer answerer;
        QVERIFY(w->serial());
        w->close();
        QCOMPARE(answerer.texts, QStringList{QStringLiteral("Failed to set data for 'TolvanicLeft'")});
        QVERIFY(!w->serial()); // the port is released
        QVERIFY(!w->isVisible());
    }

    // SIGTERM and SIGINT arrive here: the same closing, but nothing waits for a user.
    void signalCloseNeverWaitsForTheUser()
    {
        auto w = windowWithUnwritableSettings();
        QVERIFY(w);
        ModalBoxAnswerer answerer;
        w->closeBySignal();
        QCOMPARE(answerer.texts, QStringList());
        QVERIFY(!w->isVisible());
        QVERIFY(!w->serial());
    }

    void receptionShowsAndCaptures()
    {
        MappedPty com1(1);
        writeSettings("TolvanicPort=1\nTolvanicShowData=1\nTolvanicLogStart=1\n");
        QFile old(inDir(QStringLiteral("GPSDATA.txt")));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("last run\r\n");
        old.close();
        auto w = shown();
        FormWidgets &ui = w->form();
        QVERIFY(ui.CheckBox3->isChecked());
        QCOMPARE(stored(QStringLiteral("TolvanicLogStart")), QStringLiteral("1"));
        QCOMPARE(fileBytes(QStringLiteral("GPSDATA.txt")), QByteArray()); // deleted, then made anew

        QVERIFY(com1.write(kGll + kGga + kGsa + kVtg + kRmc));
        QTRY_COMPARE(memoLines(*w), (QStringList{trimmed(kVtg), trimmed(kRmc)}));
        const QByteArray captured = (trimmed(kGll) + "\r\n" + trimmed(kGga) + "\r\n" + trimmed(kGsa) + "\r\n" +
                                     trimmed(kVtg) + "\r\n" + trimmed(kRmc) + "\r\n").toLatin1();
        QTRY_COMPARE(fileBytes(QStringLiteral("GPSDATA.txt")), captured);
        // Every display field on the window is the core's text, the degree sign included.
        for (Field f : {Field::Time, Field::Date, Field::Decimal, Field::Dms, Field::Locator, Field::RawLatitude,
                        Field::Satellites, Field::Altitude, Field::Mode, Field::FixStatus, Field::GeoidHeight}) {
            const std::string &text = WindowModelAccess::state(w->model()).display.get(f);
            QVERIFY2(text != kNoValue, fieldName(f).data());
            QCOMPARE(label(*w, fieldName(f).data()), QString::fromLatin1(text));
        }
        QVERIFY(label(*w, "Label6").contains(QChar(0xB0)) || label(*w, "Label5").contains(QChar(0xB0)));
        // Timer2 keeps its two seconds here, so that each colour lasts long enough to be seen.
        QTRY_COMPARE_WITH_TIMEOUT(ui.ComboBox1->palette().color(QPalette::Base), QColor(0, 255, 64), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(ui.ComboBox1->palette().color(QPalette::Base), QPalette().color(QPalette::Base), 6000);

        ui.CheckBox3->click(); // the user stops the capture
        QVERIFY(com1.write(kGll));
        QTRY_COMPARE(memoLines(*w).size(), 3);
        QCOMPARE(fileBytes(QStringLiteral("GPSDATA.txt")), captured);
        QCOMPARE(stored(QStringLiteral("TolvanicLogStart")), QStringLiteral("1"));

        w->Clear1Click();
        QCOMPARE(ui.Memo2->toPlainText(), QString());
        ui.CheckBox1->click(); // view hidden: nothing shown
        QVERIFY(com1.write(kGll));
        QTRY_COMPARE(WindowModelAccess::lines(w->model()).CurrentSentence(), trimmed(kGll).toStdString());
        QCOMPARE(ui.Memo2->toPlainText(), QString());
    }

    // Text from the receiver is never rich text: markup stays visible as typed and styles nothing.
    void receiverTextIsPlain()
    {
        MappedPty com1(1);
        writeSettings("TolvanicPort=1\nTolvanicShowData=1\n");
        auto w = shown();
        QVERIFY(com1.write(sentence("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,<font size=6>BIG</font>,M,"
                                    "<img src=\"/etc/hostname\">,M,,") + "\r\n"));
        QTRY_COMPARE(label(*w, "Label13"), QStringLiteral("Alt: <font size=6>BIG</font> M "));
        for (QLabel *l : w->findChildren<QLabel *>())
            QVERIFY2(l->textFormat() == Qt::PlainText, qPrintable(l->objectName()));
        QCOMPARE(label(*w, "Label16"), QStringLiteral("GeoID Ht: <img src=\"/etc/hostname\"> M"));
    }

    void receiveLightFollowsTheReads()
    {
        MappedPty com1(1);
        writeSettings("TolvanicPort=1\n");
        auto w = shown();
        LitWhenDrawn light(w->form().ApdStatusLight2);
        QVERIFY(com1.write(kGll));
        QTRY_VERIFY(light.seen);
        QTRY_VERIFY(!w->form().ApdStatusLight2->isLit());
        QCOMPARE(w->form().ApdStatusLight2->size(), QSize(13, 13));
    }

    void unpluggedReceiverIsReportedOnce()
    {
        MappedPty com1(1);
        writeSettings("TolvanicPort=1\n");
        auto w = shown();
        QVERIFY(com1.write(kGll));
        QTRY_VERIFY(label(*w, "Label1") != QStringLiteral("...."));
        com1.unplug();
        QTRY_COMPARE(errorTexts(*w).size(), 1);
        QVERIFY(!w->serial()->isOpen());
        QTRY_VERIFY(!w->form().ApdStatusLight2->isLit());
        // The window stays usable: the port list still works on what is left.
        QTest::mouseClick(w->form().Button3, Qt::LeftButton);
        QCOMPARE(errorTexts(*w).size(), 1);
    }

    // The receiver comes back under its name: reception resumes with no click and the report of
    // the loss goes away. Another device at its name is never opened: the hint line names it
    // until the user chooses it under Com Port. The mapped name is a link, as udev makes them.
    void onlyTheLostReceiverIsFollowedBack()
    {
        MappedPty com1(1);
        QVERIFY2(com1.ok(), com1.error().c_str());
        writeSettings("TolvanicPortNo=COM1\nTolvanicPort=1\n");
        auto w = shown();
        w->deviceWatch().setInterval(50);
        QVERIFY(com1.write(kGll));
        QTRY_COMPARE(label(*w, "Label1"), QStringLiteral("Time: 22:54:44 UTC "));

        if (!com1.pullOut())
            QSKIP("hanging up a terminal needs CAP_SYS_ADMIN");
        QTRY_COMPARE(errorTexts(*w).size(), 1);
        QTRY_COMPARE(w->form().ComboBox1->count(), 0); // the list follows the device away

        PseudoTerminal other;
        QVERIFY(com1.pointAt(other.slavePath()));
        const QString otherHint = QStringLiteral("COM1 is now another device: %1; choose it under Com Port to use it")
                                      .arg(QString::fromStdString(other.slavePath()));
        QTRY_COMPARE_WITH_TIMEOUT(hintLabel(*w)->text(), otherHint, 5000);
        QTRY_COMPARE(w->form().ComboBox1->currentText(), QStringLiteral("COM1"));
        QTest::qWait(2 * ReopenOnLoss::kRetryIntervalMs + 200); // two more retries
        QVERIFY(!w->serial()->isOpen());
        QCOMPARE(errorTexts(*w).size(), 1);
        QVERIFY(hintLabel(*w)->isVisibleTo(w.get()));

        QVERIFY(com1.pointAt(com1.pty().slavePath()));
        QTRY_VERIFY_WITH_TIMEOUT(w->serial()->isOpen(), 5000);
        QVERIFY(com1.write(sentence("GPGLL,4916.45,N,12311.12,W,225500,A,A") + "\r\n"));
        QTRY_COMPARE(label(*w, "Label1"), QStringLiteral("Time: 22:55:00 UTC "));
        QTRY_COMPARE(errorTexts(*w), QStringList());
        QVERIFY(hintLabel(*w)->text() != otherHint);
        QTRY_COMPARE(w->form().ComboBox1->currentText(), QStringLiteral("COM1"));
        QCOMPARE(w->form().ComboBox1->currentIndex(), 0);

        // Pulled out again, and the other device is the one the user wants: chosen, it is read.
        QVERIFY(com1.pullOut());
        QTRY_COMPARE(errorTexts(*w).size(), 1);
        QVERIFY(com1.pointAt(other.slavePath()));
        QTRY_COMPARE_WITH_TIMEOUT(hintLabel(*w)->text(), otherHint, 5000);
        QTRY_COMPARE(w->form().ComboBox1->count(), 1);
        emit w->form().ComboBox1->activated(0);
        QVERIFY(w->serial()->isOpen());
        QVERIFY(other.write(sentence("GPGLL,4916.45,N,12311.12,W,225510,A,A") + "\r\n"));
        QTRY_COMPARE(label(*w, "Label1"), QStringLiteral("Time: 22:55:10 UTC "));
        QCOMPARE(errorTexts(*w), QStringList());
        QVERIFY(hintLabel(*w)->text() != otherHint);
    }

    // gpsd in the port list, after the COM ports, stored and checked like a COM port.
    void gpsdEntry()
    {
        if (test::gpsdProgram().isEmpty())
            QSKIP("gpsd is not installed (scripts/install-deps.sh installs it)");
        const QString recording = QStringLiteral(TOLVANIC_SHARED_NMEA "/GPSmap-76S.log");
        if (!QFile::exists(recording))
            QSKIP("the receiver recordings are not beside the project");
        test::ReplayedReceiver receiver(QStringLiteral(NMEA_REPLAY_PATH), recording, {QStringLiteral("--rate-hz"), QStringLiteral("5")});
        QVERIFY(!receiver.device().isEmpty());
        test::RunningGpsd gpsd(receiver.device(), test::freeTcpPort());
        QVERIFY2(gpsdDevices("127.0.0.1", gpsd.port(), 1000), qPrintable(gpsd.output()));
        qputenv("TOLVANIC_GPSD", gpsd.endpoint().toLatin1());
        MappedPty com2(2);
        writeSettings("TolvanicPortNo=gpsd\nTolvanicPort=0\n");
        auto w = shown();
        FormWidgets &ui = w->form();
        // The window does not wait for gpsd: its entry comes with gpsd's answer.
        QTRY_COMPARE(ui.ComboBox1->count(), 2);
        QCOMPARE(ui.ComboBox1->itemText(1), QStringLiteral("gpsd"));
        QCOMPARE(ui.ComboBox1->itemData(1, Qt::ToolTipRole).toString(), QStringLiteral("gpsd at ") + gpsd.endpoint());
        // Accepted as a present stored port: the first port found stays open, as for COM ports.
        QCOMPARE(w->serial()->comNumber(), 2);
        QVERIFY(ui.ComboBox2->isEnabled());

        ui.ComboBox1->setCurrentIndex(1);
        emit ui.ComboBox1->activated(1);
        QVERIFY(!ui.ComboBox2->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(label(*w, "Label7"), QStringLiteral("GRID: FM18GV78"), 20000);
        // gpsd's own JSON reports never reach the line assembly.
        QVERIFY(QByteArray::fromStdString(WindowModelAccess::lines(w->model()).CurrentSentence()).startsWith('$'));

        w->close();
        QCOMPARE(stored(QStringLiteral("TolvanicPortNo")), QStringLiteral("gpsd"));
        QCOMPARE(stored(QStringLiteral("TolvanicPort")), QStringLiteral("0"));

        // Without a gpsd the stored gpsd is rejected like a missing COM port.
        gpsd.stop();
        auto again = shown();
        QCOMPARE(again->form().ComboBox1->count(), 1);
        QTRY_COMPARE(again->form().ComboBox1->currentIndex(), -1);
        QVERIFY(!again->serial()->isOpen());
        QCOMPARE(again->form().ComboBox1->count(), 1);
    }

    // A station where gpsd owns the receiver and no COM port is there: the stored gpsd is the
    // only entry once gpsd answers, and it opens then, as a stored port found first does.
    void storedGpsdAloneOpensWhenItAnswers()
    {
        if (test::gpsdProgram().isEmpty())
            QSKIP("gpsd is not installed (scripts/install-deps.sh installs it)");
        const QString recording = QStringLiteral(TOLVANIC_SHARED_NMEA "/GPSmap-76S.log");
        if (!QFile::exists(recording))
            QSKIP("the receiver recordings are not beside the project");
        test::ReplayedReceiver receiver(QStringLiteral(NMEA_REPLAY_PATH), recording, {QStringLiteral("--rate-hz"), QStringLiteral("5")});
        QVERIFY(!receiver.device().isEmpty());
        test::RunningGpsd gpsd(receiver.device(), test::freeTcpPort());
        QVERIFY2(gpsdDevices("127.0.0.1", gpsd.port(), 1000), qPrintable(gpsd.output()));
        qputenv("TOLVANIC_GPSD", gpsd.endpoint().toLatin1());
        writeSettings("TolvanicPortNo=gpsd\nTolvanicPort=0\n");
        auto w = shown();
        FormWidgets &ui = w->form();
        QTRY_COMPARE(ui.ComboBox1->count(), 1);
        QCOMPARE(ui.ComboBox1->currentText(), QStringLiteral("gpsd"));
        QTRY_VERIFY(w->serial()->isOpen());
        QVERIFY(w->serial()->usesGpsd());
        QVERIFY(!ui.ComboBox2->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(label(*w, "Label7"), QStringLiteral("GRID: FM18GV78"), 20000);
        QCOMPARE(errorTexts(*w), QStringList());
        w->close();
        QCOMPARE(stored(QStringLiteral("TolvanicPortNo")), QStringLiteral("gpsd"));
    }

    // gpsd named by a host name whose lookup does not end: the window starts and rescans
    // without waiting for it, and the late answer brings gpsd into the list.
    void gpsdHostNameIsLookedUpInTheBackground()
    {
        if (test::gpsdProgram().isEmpty())
            QSKIP("gpsd is not installed (scripts/install-deps.sh installs it)");
        test::RunningGpsd gpsd({}, test::freeTcpPort());
        QVERIFY2(gpsdDevices("127.0.0.1", gpsd.port(), 1000), qPrintable(gpsd.output()));
        const QString endpoint = QStringLiteral("gpsd.example:%1").arg(gpsd.port());
        qputenv("TOLVANIC_GPSD", endpoint.toLatin1());
        MappedPty com2(2);
        HeldLookups links("gpsd.example");
        WindowStartup startup{{}, ini().toStdString(), QCoreApplication::applicationFilePath()};
        startup.links = &links;
        MainWindow w(std::move(startup));
        w.show();
        FormWidgets &ui = w.form();
        QCOMPARE(ui.ComboBox1->count(), 1);
        QTest::mouseClick(ui.Button3, Qt::LeftButton);
        QCOMPARE(ui.ComboBox1->count(), 1);
        QCOMPARE(links.asked, QStringList{QStringLiteral("gpsd.example")});

        links.answer();
        QTRY_COMPARE(ui.ComboBox1->count(), 2);
        QCOMPARE(ui.ComboBox1->itemText(1), QStringLiteral("gpsd"));
        QCOMPARE(ui.ComboBox1->itemData(1, Qt::ToolTipRole).toString(), QStringLiteral("gpsd at ") + endpoint);
        // The port in use stays chosen.
        QCOMPARE(ui.ComboBox1->currentText(), QStringLiteral("COM2"));
        QVERIFY(w.serial()->isOpen());
        QCOMPARE(w.serial()->comNumber(), 2);
    }

    // A gpsd that takes the connection and never answers: ReScan returns while the question is
    // still open, and the question is given up later on its own, the list as it is without
    // gpsd. (A question on the window's thread would have been given up before ReScan returned.)
    void rescanDoesNotWaitForAMuteGpsd()
    {
        MuteGpsd gpsd;
        QVERIFY(gpsd.port() != 0);
        qputenv("TOLVANIC_GPSD", "127.0.0.1:" + QByteArray::number(gpsd.port()));
        MappedPty com2(2);
        writeSettings("TolvanicPort=2\n");
        auto w = shown();
        FormWidgets &ui = w->form();
        // The question of the start ends without an answer.
        QTRY_VERIFY((gpsd.acceptAll(), gpsd.ended() == 1));
        QCOMPARE(gpsd.waiting(), 0);

        QTest::mouseClick(ui.Button3, Qt::LeftButton);
        gpsd.acceptAll();
        QCOMPARE(gpsd.ended(), 1);
        QCOMPARE(ui.ComboBox1->count(), 1);
        QCOMPARE(ui.ComboBox1->currentText(), QStringLiteral("COM2"));
        QVERIFY(w->serial()->isOpen());
        QTRY_VERIFY((gpsd.acceptAll(), gpsd.waiting() == 1));
        QTRY_COMPARE(gpsd.ended(), 2);
        QCOMPARE(gpsd.waiting(), 0);
        QCOMPARE(ui.ComboBox1->count(), 1);
        QCOMPARE(ui.ComboBox1->currentText(), QStringLiteral("COM2"));
        QVERIFY(w->serial()->isOpen());
    }

    // With the system's resolver and a gpsd host name that it cannot resolve, the window keeps
    // its pace through rescans and a device that comes.
    void windowKeepsTurningWhileGpsdIsLookedUp()
    {
        qputenv("TOLVANIC_GPSD", "gpsd.example:2947");
        auto w = shown();
        w->deviceWatch().setInterval(50);
        QElapsedTimer clock;
        qint64 last = 0;
        qint64 longestGap = 0;
        QTimer pace;
        pace.setInterval(50);
        connect(&pace, &QTimer::timeout, this, [&] {
            longestGap = std::max(longestGap, clock.elapsed() - last);
            last = clock.elapsed();
        });
        clock.start();
        pace.start();
        for (int i = 0; i < 3; ++i) {
            QTest::mouseClick(w->form().Button3, Qt::LeftButton);
            QTest::qWait(100);
        }
        MappedPty com4(4);
        QTRY_COMPARE(w->form().ComboBox1->count(), 1);
        QTest::qWait(200);
        QVERIFY2(longestGap < 500, qPrintable(QStringLiteral("the window stood still for %1 ms").arg(longestGap)));
    }

    void captureWindowAndLabel3()
    {
        writeSettings("TolvanicShowData=1\nTolvanicLogStart=1\n");
        auto w = shown();
        FormWidgets &ui = w->form();
        QVERIFY(ui.CheckBox3->isChecked());
        int secondsAtUntick = -1;
        connect(ui.CheckBox3, &QCheckBox::toggled, this, [&](bool on) {
            if (!on)
                secondsAtUntick = WindowModelAccess::capture(w->model()).seconds();
        });
        QSignalSpy ticks(&w->timer1(), &QTimer::timeout);
        w->timer1().setInterval(5);
        QTRY_VERIFY(!ui.CheckBox3->isChecked());
        QCOMPARE(secondsAtUntick, 30);
        QTRY_COMPARE(ui.Label3->text(), QStringLiteral("100"));
        const qsizetype before = ticks.size();
        QTRY_VERIFY(ticks.size() > before + 3);
        QCOMPARE(ui.Label3->text(), QStringLiteral("100"));
        QVERIFY(!ui.Label3->isVisibleTo(w.get()));

        // Ticked again late: remembered once more, undone by the next tick.
        QSettings(ini(), QSettings::IniFormat).remove(QStringLiteral("Belwyn/TolvanicLogStart"));
        ui.CheckBox3->click();
        QCOMPARE(stored(QStringLiteral("TolvanicLogStart")), QStringLiteral("1"));
        QTRY_VERIFY(!ui.CheckBox3->isChecked());
        QCOMPARE(stored(QStringLiteral("TolvanicLogStart")), QStringLiteral("1"));
    }

    // A sentence whose capture write fails is still decoded; the error is shown once while its
    // box is open.
    void failedCaptureWriteStillDecodes()
    {
        MappedPty com1(1);
        writeSettings("TolvanicPort=1\nTolvanicShowData=1\n");
        auto w = shown();
        QVERIFY(errorTexts(*w).isEmpty());
        w->form().CheckBox3->click();
        test::FileSizeLimit fullDisk(0);
        QVERIFY(com1.write(kGll));
        QTRY_COMPARE(errorTexts(*w).size(), 1);
        QVERIFY(errorTexts(*w)[0].contains(QStringLiteral("GPSDATA.txt")));
        QTRY_VERIFY(label(*w, "Label1") != QStringLiteral("...."));
        QVERIFY(com1.write(kRmc));
        QTRY_VERIFY(label(*w, "Label2") != QStringLiteral("...."));
        QCOMPARE(errorTexts(*w).size(), 1);
    }

    void errorBoxRules()
    {
        MappedPty com1(1);
        writeSettings("TolvanicPort=1\n");
        auto w = shown();
        QVERIFY(com1.write(kGll + kBadSats));
        QTRY_COMPARE(errorTexts(*w).size(), 1);
        const QString first = errorTexts(*w)[0];
        QVERIFY2(first.contains(QStringLiteral("ab")), qPrintable(first));
        QVERIFY(com1.write(kBadSats + kBadSats));
        QVERIFY(com1.write(kRmc)); // reception and decoding go on behind the box
        QTRY_VERIFY(label(*w, "Label2") != QStringLiteral("...."));
        QCOMPARE(errorTexts(*w), QStringList{first});
        for (QMessageBox *b : w->findChildren<QMessageBox *>())
            b->accept();
        QTRY_VERIFY(errorTexts(*w).isEmpty());
        QVERIFY(com1.write(kBadSats));
        QTRY_COMPARE(errorTexts(*w), QStringList{first});

        // Different errors each get a box, but only up to a handful at once.
        for (int i = 0; i < 20; ++i)
            w->errors().show(QStringLiteral("error %1").arg(i));
        QCOMPARE(w->errors().openBoxes(), ErrorBox::kMaxOpenBoxes);
    }

    void portAndBaudSelection()
    {
        MappedPty com3(3), com12(12);
        writeSettings("TolvanicPort=3\n");
        auto w = shown();
        FormWidgets &ui = w->form();
        QCOMPARE(ui.ComboBox1->count(), 2);
        QCOMPARE(w->serial()->comNumber(), 3);
        QVERIFY(com3.write(kGll));
        QTRY_VERIFY(label(*w, "Label1") != QStringLiteral("...."));

        QTest::keyClick(ui.ComboBox1, Qt::Key_Down); // the user picks COM12
        QCOMPARE(ui.ComboBox1->currentText(), QStringLiteral("COM12"));
        QVERIFY(w->serial()->isOpen());
        QCOMPARE(w->serial()->comNumber(), 12);
        QCOMPARE(label(*w, "Label1"), QStringLiteral("...."));
        QVERIFY(com12.write(kGll));
        QTRY_VERIFY(label(*w, "Label1") != QStringLiteral("...."));

        QTest::keyClick(ui.ComboBox2, Qt::Key_Up); // 9600 -> 4800, at once on the open port
        QCOMPARE(ui.ComboBox2->currentText(), QStringLiteral("4800"));
        QCOMPARE(w->serial()->baud(), 4800);
        QVERIFY(w->serial()->isOpen());

        QTest::mouseClick(ui.Button3, Qt::LeftButton); // ReScan moves the link to the first port
        QCOMPARE(ui.ComboBox1->count(), 2);
        QCOMPARE(ui.ComboBox1->currentText(), QStringLiteral("COM3"));
        QCOMPARE(w->serial()->comNumber(), 3);
        QVERIFY(w->serial()->isOpen());
        QCOMPARE(w->serial()->baud(), 4800);

        // Typing a text that names no entry closes the port, silently.
        ui.ComboBox1->lineEdit()->selectAll();
        QTest::keyClicks(ui.ComboBox1->lineEdit(), QStringLiteral("xy"));
        QVERIFY(!w->serial()->isOpen());
        QVERIFY(errorTexts(*w).isEmpty());
    }

    // Each COM entry's tool-tip names its device and, when it has one, its stable name; a port
    // that will not open says why in the hint line until another port opens.
    void portNamesAndRefusals()
    {
        MappedPty com3(3), com12(12);
        QTemporaryDir byId;
        const QString gpsName = QStringLiteral("usb-u-blox_AG_-_www.u-blox.com_u-blox_GNSS_receiver-if00");
        QVERIFY(QFile::link(QString::fromLatin1(com12.path()), byId.filePath(gpsName)));
        QTcpServer noGpsd;
        QVERIFY(noGpsd.listen(QHostAddress::LocalHost));
        qputenv("TOLVANIC_GPSD", "127.0.0.1:" + QByteArray::number(noGpsd.serverPort()));
        noGpsd.close();
        QSerialPort other(QString::fromLatin1(com12.path()));
        QVERIFY(other.open(QIODevice::ReadWrite)); // another program holds COM12
        writeSettings("TolvanicPort=3\n");
        WindowStartup startup{{}, ini().toStdString(), QCoreApplication::applicationFilePath()};
        startup.byIdFolder = byId.path().toStdString();
        MainWindow w(std::move(startup));
        w.show();
        FormWidgets &ui = w.form();
        QCOMPARE(ui.ComboBox1->itemData(0, Qt::ToolTipRole).toString(), QString::fromLatin1(com3.path()));
        QCOMPARE(ui.ComboBox1->itemData(1, Qt::ToolTipRole).toString(), QString::fromLatin1(com12.path()) + "\n" + gpsName);
        QVERIFY(w.serial()->isOpen());
        QVERIFY(!hintLabel(w)->isVisible());
        const int memoY = ui.Memo2->y();

        QTest::keyClick(ui.ComboBox1, Qt::Key_Down); // the user picks COM12
        QVERIFY(!w.serial()->isOpen());
        QVERIFY(hintLabel(w)->isVisible());
        QCOMPARE(hintLabel(w)->text(), "COM12 (" + QString::fromLatin1(com12.path()) + ") is in use by another program");
        QVERIFY(errorTexts(w).isEmpty());
        QVERIFY(ui.Memo2->y() > memoY); // the controls below make room for it

        QTest::keyClick(ui.ComboBox1, Qt::Key_Up); // back to COM3, which opens
        QVERIFY(w.serial()->isOpen());
        QVERIFY(!hintLabel(w)->isVisible());
        QCOMPARE(ui.Memo2->y(), memoY);
        qunsetenv("TOLVANIC_GPSD");
    }

    void rescanWithoutPortsKeepsTheLink()
    {
        auto com1 = std::make_unique<MappedPty>(1);
        writeSettings("TolvanicPort=1\n");
        auto w = shown();
        QVERIFY(w->serial()->isOpen());
        // Unplugging the mapping (not the device) empties the list; the open port stays open.
        test::unplugAll();
        QTest::mouseClick(w->form().Button3, Qt::LeftButton);
        QCOMPARE(w->form().ComboBox1->count(), 0);
        QVERIFY(w->serial()->isOpen());
        QCOMPARE(label(*w, "Label7"), QStringLiteral("...."));
    }

    void buttons()
    {
        auto w = shown();
        QList<QUrl> opened;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "openUrl");
        m_opened = &opened;
        QTest::mouseClick(w->form().Button1, Qt::LeftButton);
        QVERIFY(opened.isEmpty()); // no log yet: nothing happens
        QFile log(inDir(QStringLiteral("PosnLog.txt")));
        QVERIFY(log.open(QIODevice::WriteOnly));
        log.close();
        QTest::mouseClick(w->form().Button1, Qt::LeftButton);
        QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(inDir(QStringLiteral("PosnLog.txt")))});
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

        WindowModelAccess::state(w->model()).LastGrid = "JO01AB23";
        QTest::mouseClick(w->form().Button2, Qt::LeftButton);
        QCOMPARE(WindowModelAccess::state(w->model()).LastGrid, std::string());
        QCOMPARE(stored(QStringLiteral("TolvanicGrid")), QString());
    }

    // The form is laid out at the screen's text size: every place and size at dpi / 96, the
    // fonts with them; at 96 dpi that is the table itself. (ctest runs this at 120 dpi as well.)
    void formFollowsTheScreensDpi()
    {
        MappedPty com1(1); // a port open and quiet: no hint moves the data area
        writeSettings("TolvanicPort=1\n");
        auto w = shown();
        QVERIFY(!hintLabel(*w)->isVisibleTo(w.get()));
        const int dpi = qRound(w->screen()->logicalDotsPerInch());
        const auto at = [dpi](int design) { return (design * std::max(dpi, 96) + 48) / 96; };
        QCOMPARE(w->minimumWidth(), at(mainForm().minimumWidth));
        QCOMPARE(w->width(), at(mainForm().width));
        for (const FormControl &c : mainForm().controls) {
            QWidget *control = w->findChild<QWidget *>(QString::fromLatin1(c.name.data(), static_cast<qsizetype>(c.name.size())));
            QVERIFY(control);
            QCOMPARE(control->pos(), QPoint(at(c.x), at(c.y)));
            if (c.kind != ControlKind::Label) // labels take the width of their text
                QCOMPARE(control->size(), QSize(at(c.x + c.width) - at(c.x), at(c.y + c.height) - at(c.y)));
        }
        // 12 points are 16 pixels at 96 dpi, and grow with it.
        QCOMPARE(QFontInfo(w->form().Label7->font()).pixelSize(), (12 * std::max(dpi, 96) + 36) / 72);
        qInfo() << "dpi" << dpi;
    }

    // Moved to a screen with another text size, the form is laid out at its dpi; where the
    // window is stays in that screen's pixels. (ctest runs this on two offscreen screens.)
    void formFollowsAnotherScreen()
    {
        const QList<QScreen *> screens = QGuiApplication::screens();
        const auto other = std::find_if(screens.begin(), screens.end(), [](QScreen *s) {
            return qRound(s->logicalDotsPerInch()) != qRound(QGuiApplication::primaryScreen()->logicalDotsPerInch());
        });
        if (other == screens.end())
            QSKIP("needs two screens of different dpi (ctest's tst_main_window_two_screens)");
        MappedPty com1(1);
        writeSettings("TolvanicPort=1\nTolvanicShowData=1\n");
        auto w = shown();
        QVERIFY(com1.write(kGga + kGll));
        QTRY_VERIFY(label(*w, "Label7") != QStringLiteral("...."));
        QCOMPARE(w->height(), kExpandedHeight);
        const QString locator = label(*w, "Label7");
        w->windowHandle()->setScreen(*other);
        const int dpi = qRound((*other)->logicalDotsPerInch());
        const auto at = [dpi](int design) { return (design * dpi + 48) / 96; };
        QTRY_COMPARE(w->width(), at(mainForm().width));
        QCOMPARE(w->form().Memo2->geometry(), QRect(at(8), at(184), at(8 + 433) - at(8), at(184 + 105) - at(184)));
        QCOMPARE(QFontInfo(w->form().Label7->font()).pixelSize(), (12 * dpi + 36) / 72);
        QCOMPARE(label(*w, "Label7"), locator);
        QTRY_COMPARE(w->height(), at(kExpandedHeight)); // the data area shown, at the new scale
        QVERIFY(w->form().Label7->width() <= at(470) - at(256));
        w->form().CheckBox1->click();
        QTRY_COMPARE(w->height(), at(kCollapsedHeight));
    }

    // A receiver that stops: three seconds on, time, date and locator are grey with their texts
    // unchanged and the hint counts; the next line gives the colours back.
    void silentReceiverGreysTheValues()
    {
        MappedPty com1(1);
        writeSettings("TolvanicPort=1\n");
        auto w = shown();
        QVERIFY(com1.write(kGga + kGll));
        QTRY_VERIFY(label(*w, "Label7") != QStringLiteral("...."));
        const QString locator = label(*w, "Label7");
        const QString red = QColor(0xff, 0, 0).name();
        QVERIFY2(w->form().Label7->styleSheet().contains(red), qPrintable(w->form().Label7->styleSheet()));
        QTRY_COMPARE_WITH_TIMEOUT(hintLabel(*w)->text(), QStringLiteral("No data from COM1 for 3 s"), 6000);
        for (QLabel *l : {w->form().Label1, w->form().Label2, w->form().Label7})
            QVERIFY2(l->styleSheet().contains(QColor(0x80, 0x80, 0x80).name()), qPrintable(l->objectName()));
        QCOMPARE(label(*w, "Label7"), locator);
        QVERIFY(com1.write(kGll));
        QTRY_VERIFY(w->form().Label7->styleSheet().contains(red));
        QVERIFY(!hintLabel(*w)->isVisibleTo(w.get()));

        // Unplugged: the loss has its box, and the values go grey all the same; with no port
        // left the hint says what to do, which outranks the silence.
        com1.unplug();
        QTRY_COMPARE(errorTexts(*w).size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!w->form().Label7->styleSheet().contains(red), 6000);
        QCOMPARE(label(*w, "Label7"), locator);
    }

    void recordedValuesFitOrAreCut_data()
    {
        QTest::addColumn<QString>("recording");
        QTest::addColumn<bool>("anyGnss");
        const QDir dir(QStringLiteral(TOLVANIC_SHARED_NMEA));
        for (const QString &name : dir.entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name)) {
            QTest::newRow(qPrintable(name)) << dir.filePath(name) << false;
            QTest::newRow(qPrintable(name + QStringLiteral(", Any GNSS"))) << dir.filePath(name) << true;
        }
        // Without the recordings beside the project one row says so, rather than no row at all.
        if (dir.entryList({QStringLiteral("*.log")}, QDir::Files).isEmpty())
            QTest::newRow("no recordings") << dir.filePath(QStringLiteral("absent.log")) << false;
    }
    // Every text of every recording, at every line of it, in the real window with its fonts.
    void recordedValuesFitOrAreCut()
    {
        QFETCH(QString, recording);
        QFETCH(bool, anyGnss);
        if (!QFile::exists(recording))
            QSKIP("the receiver recordings are not beside the project");
        writeSettings(QByteArray("TolvanicShowData=1\nTolvanicAnyGnss=") + (anyGnss ? "1" : "0") + "\n");
        auto w = shown();
        QVERIFY(w->form().CheckBox1->isChecked());
        QFile file(recording);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QSet<QString> cut;
        int number = 0;
        while (!file.atEnd()) {
            const QByteArray line = file.readLine();
            ++number;
            w->model().bytesReceived(std::string_view(line.constData(), static_cast<std::size_t>(line.size())), [] { return true; });
            for (const QString &text : verifyValuesFit(*w, QStringLiteral("line %1").arg(number)))
                cut.insert(text);
            if (QTest::currentTestFailed())
                return;
        }
        if (!cut.isEmpty())
            qInfo().noquote() << "cut:" << QStringList(cut.begin(), cut.end()).join(QStringLiteral(" | "));
    }

    void comeForwardRestoresAMinimisedWindow()
    {
        auto w = shown();
        w->showMinimized();
        QTRY_VERIFY(w->isMinimized());
        w->comeForward();
        QTRY_VERIFY(!w->isMinimized());
        QCOMPARE(w->height(), kCollapsedHeight); // no second activation
        QCOMPARE(fileBytes(QStringLiteral("GPSDATA.txt")), QByteArray());
    }

public slots:
    void openUrl(const QUrl &url) { m_opened->append(url); }

private:
    QList<QUrl> *m_opened = nullptr;
};

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
