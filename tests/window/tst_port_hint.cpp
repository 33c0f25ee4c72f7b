// The hint line about the port: what it says at the start, after a name is typed, when a port
// opens or stays silent. The window model with a recording view and port; each COM number maps
// to a path the test owns, a plain file standing for a plugged receiver.
#include "memory_storage.h"
#include "window/window_model.h"
#include "window_fakes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace tolvanic;

namespace {

const std::string kChoose = "Choose the receiver's port under Com Port";
const std::string kNoPorts = "No serial ports found: plug the receiver in, then press ReScan";

std::string absentDevice(int n) { return "/nonexistent/tolvanic-com" + std::to_string(n); }

// The words of a refused opening for a COM number whose device is away.
std::string notThere(int n)
{
    const std::string com = "COM" + std::to_string(n);
    const std::string device = absentDevice(n);
    return com + " (" + device + "): the device is not there (" + com + " maps to " + device +
           ": plug the receiver in, or map " + com + " to its device with [PortMap] or TOLVANIC_" + com + ")";
}

MemoryStorage::Values belwyn(const std::vector<std::pair<std::string, std::string>> &values)
{
    MemoryStorage::Values stored;
    for (const auto &[name, text] : values)
        stored[{"Belwyn", name}] = text;
    return stored;
}

} // namespace

class TestPortHint : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_startDir;

    std::string plugged(int n) const { return m_dir->filePath(QStringLiteral("com%1").arg(n)).toStdString(); }
    void plug(int n) const
    {
        QFile device(QString::fromStdString(plugged(n)));
        QVERIFY(device.open(QIODevice::WriteOnly));
    }

    // A window on `storage`, shown.
    struct Window {
        RecordingView view;
        RecordingPort port;
        FixedClock clock;
        std::unique_ptr<WindowModel> model;
        Window(const TestPortHint &test, MemoryStorage &storage)
        {
            WindowSetup setup;
            setup.storage = &storage;
            setup.portMap = ComPortMap(
                [&test](int n) -> std::optional<std::string> {
                    const std::string device = test.plugged(n);
                    return QFile::exists(QString::fromStdString(device)) ? device : absentDevice(n);
                },
                [](const std::string &) { return std::nullopt; });
            port.deviceOf = [map = setup.portMap](int n) { return map.devicePath(n); };
            setup.caption = "Tolvanic";
            setup.versionText = "1.0.0.0";
            model = std::make_unique<WindowModel>(std::move(setup), view, port, clock);
            model->create();
            model->activate();
        }
        std::string hint() const { return view.hints.empty() ? std::string() : view.hints.back(); }
    };

private slots:
    void initTestCase() { m_startDir = QDir::currentPath(); }
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir::setCurrent(m_dir->path())); // the version and capture files go there
    }
    void cleanup() { QDir::setCurrent(m_startDir); }

    // What the line says once the window is up, and after a name is typed into the list.
    void atTheStart_data()
    {
        QTest::addColumn<QStringList>("stored"); // name=value in [Belwyn]
        QTest::addColumn<QList<int>>("pluggedIn");
        QTest::addColumn<QString>("typed"); // nothing typed when empty
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("open");

        const auto s = [](const std::string &text) { return QString::fromStdString(text); };
        QTest::newRow("first start with ports") << QStringList() << QList<int>{1, 5} << QString() << s(kChoose) << false;
        QTest::newRow("first start without ports") << QStringList() << QList<int>{} << QString() << s(kNoPorts) << false;
        QTest::newRow("stored port present") << QStringList{"TolvanicPort=1"} << QList<int>{1} << QString() << QString()
                                             << true;
        QTest::newRow("stored port away") << QStringList{"TolvanicPort=7", "TolvanicPortNo=COM7"} << QList<int>{1}
                                          << QString() << s(notThere(7)) << false;
        QTest::newRow("stored port away, no ports at all")
            << QStringList{"TolvanicPort=13"} << QList<int>{} << QString() << s(notThere(13)) << false;
        QTest::newRow("typed name of an absent port") << QStringList{"TolvanicPort=1"} << QList<int>{1}
                                                      << QStringLiteral("COM7") << s(notThere(7)) << false;
        QTest::newRow("typed text that is no port")
            << QStringList{"TolvanicPort=1"} << QList<int>{1} << QStringLiteral("gps")
            << QStringLiteral("'gps' names no port: choose the receiver's port from the Com Port list") << false;
        QTest::newRow("typed name of a listed port") << QStringList() << QList<int>{1, 5} << QStringLiteral("COM5")
                                                     << QString() << true;
    }
    void atTheStart()
    {
        QFETCH(QStringList, stored);
        QFETCH(QList<int>, pluggedIn);
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        QFETCH(bool, open);
        std::vector<std::pair<std::string, std::string>> values;
        for (const QString &line : stored)
            values.emplace_back(line.section(u'=', 0, 0).toStdString(), line.section(u'=', 1).toStdString());
        MemoryStorage storage(belwyn(values));
        for (int n : pluggedIn)
            plug(n);
        Window w(*this, storage);
        if (!typed.isEmpty())
            w.model->portTyped(typed.toStdString());
        QCOMPARE(QString::fromStdString(w.hint()), expected);
        QCOMPARE(w.port.isOpen(), open);
        // Whatever the line says, it is the hint line and nothing else: no box opens.
        QCOMPARE(w.view.errors, std::vector<std::string>{});
    }

    // The hint goes as soon as a port opens: found by ReScan, and at the next start too.
    void goesWhenAPortOpens()
    {
        MemoryStorage storage;
        {
            Window w(*this, storage);
            QCOMPARE(w.hint(), kNoPorts);
            plug(5);
            w.model->rescan();
            QVERIFY(w.port.isOpen());
            QCOMPARE(w.port.com, 5);
            QCOMPARE(w.hint(), std::string());
            QCOMPARE(w.view.ports.entries.at(static_cast<std::size_t>(w.view.ports.selectedIndex)), std::string("COM5"));
            w.model->close();
        }
        // A new start with the port stored: the window never asks.
        Window again(*this, storage);
        QVERIFY(again.port.isOpen());
        QCOMPARE(again.hint(), std::string());
    }

    void choosingFromTheListEndsTheQuestion()
    {
        MemoryStorage storage;
        plug(2);
        Window w(*this, storage);
        QCOMPARE(w.hint(), kChoose);
        QCOMPARE(w.view.ports.entries.front(), std::string("COM2"));
        w.model->portPicked(0);
        QVERIFY(w.port.isOpen());
        QCOMPARE(w.port.com, 2);
        QCOMPARE(w.hint(), std::string());
    }

    // A stored port that opens and sends nothing: the line names it and what to check once the
    // hint's wait is over; the first sentence takes it away.
    void silentPortIsSaidUntilItSends()
    {
        MemoryStorage storage(belwyn({{"TolvanicPort", "1"}}));
        plug(1);
        Window w(*this, storage);
        QVERIFY(w.port.isOpen());
        QCOMPARE(w.hint(), std::string());
        w.clock.steady += ReceiverHint::kDefaultHoldMs + 1000;
        w.model->secondTick();
        QCOMPARE(w.hint(), std::string("No data from COM1 since it opened: check the receiver's power and cable, "
                                       "and the COM number"));
        w.model->bytesReceived("$GPGLL,4916.45,N,12311.12,W,225446,A,A*5E\r\n", [] { return true; });
        QCOMPARE(w.hint(), std::string());
    }
};

QTEST_GUILESS_MAIN(TestPortHint)
#include "tst_port_hint.moc"
