// A whole run of the window without a toolkit: the window model with a view that records what it
// is told, a port that records how it is driven, the settings in memory and the files of the run
// in a temporary working folder.
#include "memory_storage.h"
#include "window/window_model.h"
#include "window_fakes.h"
#include "window/window_model_access.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <fstream>
#include <sstream>

using namespace tolvanic;

namespace {

std::string fileText(const QString &path)
{
    std::ifstream in(QFile::encodeName(path).constData(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The sample drive's lines, each with its CR LF.
std::vector<std::string> driveLines()
{
    std::ifstream in(TOLVANIC_SOURCE_DIR "/data/sample-drive.nmea", std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line + '\n');
    return lines;
}

MemoryStorage::Values belwyn(std::initializer_list<std::pair<const char *, const char *>> values)
{
    MemoryStorage::Values stored;
    for (const auto &[name, text] : values)
        stored[{"Belwyn", name}] = text;
    return stored;
}

// Another storage, until it is told to refuse every write.
struct RefusingStorage final : SettingsStorage {
    SettingsStorage &kept;
    bool refuse = false;
    explicit RefusingStorage(SettingsStorage &k) : kept(k) {}
    std::optional<std::string> refusal() override { return kept.refusal(); }
    StoredValue read(const std::string &section, const std::string &name) override { return kept.read(section, name); }
    WriteResult write(const std::string &section, const std::string &name, const std::string &value) override
    {
        return refuse ? WriteResult::ValueRefused : kept.write(section, name, value);
    }
    std::string sectionKey(const std::string &section) const override { return kept.sectionKey(section); }
};

std::string bare(const std::string &line) { return line.substr(0, line.find_first_of("\r\n")); }

// "$" + body + "*" + its checksum + CR LF: Any GNSS sets aside a sentence whose checksum is wrong.
std::string sentence(const std::string &body)
{
    unsigned sum = 0;
    for (const char c : body)
        sum ^= static_cast<unsigned char>(c);
    static const char digits[] = "0123456789ABCDEF";
    return "$" + body + "*" + digits[sum >> 4] + digits[sum & 15] + "\r\n";
}

const std::string kGllValid = "GPGLL,4916.45,N,12311.12,W,225444,A,A";
const std::string kRmcValid = "GPRMC,225446,A,4916.45,N,12311.12,W,000.5,054.7,191194,020.3,E,A";
const std::string kGgaValid = "GPGGA,225446,4916.45,N,12311.12,W,1,08,0.9,545.4,M,46.9,M,,";

} // namespace

class TestWindowModel : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_before;
    // COM1's device: a plain file is there for the port list, and the recorded port never opens it.
    std::string receiver() const { return m_dir.filePath("receiver").toStdString(); }
    WindowSetup setup(SettingsStorage &storage) const
    {
        WindowSetup s;
        s.storage = &storage;
        const std::string device = receiver();
        s.portMap = ComPortMap([](int) { return std::nullopt; },
                               [device](const std::string &name) -> std::optional<std::string> {
                                   if (name == "TOLVANIC_COM1")
                                       return device;
                                   return std::string("/nonexistent/") + name;
                               });
        s.caption = "Tolvanic 1.0.0.0";
        s.versionText = "1.0.0.0";
        return s;
    }

    // A window on COM1, as stored, with the clock in the test's hand.
    struct Run {
        MemoryStorage storage;
        RecordingView view;
        RecordingPort port;
        FixedClock clock;
        std::unique_ptr<WindowModel> model;
        Run(const TestWindowModel &test, bool anyGnss)
            : Run(test, belwyn({{"TolvanicPortNo", "COM1"},
                                {"TolvanicPort", "1"},
                                {"TolvanicBaud", "4800"},
                                {"TolvanicShowData", "1"},
                                {"TolvanicAnyGnss", anyGnss ? "1" : "0"}}))
        {
        }
        // With no values: the first start, nothing stored yet.
        Run(const TestWindowModel &test, MemoryStorage::Values values) : storage(std::move(values))
        {
            model = std::make_unique<WindowModel>(test.setup(storage), view, port, clock);
            model->create();
            model->activate();
        }
        void send(const std::string &bytes) { model->bytesReceived(bytes, [] { return true; }); }
    };

private slots:
    void initTestCase()
    {
        m_before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_dir.path()));
        QFile port(QString::fromStdString(receiver()));
        QVERIFY(port.open(QIODevice::WriteOnly));
    }
    void cleanupTestCase() { QDir::setCurrent(m_before); }

    void wholeRun()
    {
        QFile old(m_dir.filePath("GPSDATA.txt"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the last start's capture\r\n");
        old.close();

        MemoryStorage storage(belwyn({{"TolvanicLeft", "40"},
                                      {"TolvanicTop", "60"},
                                      {"TolvanicWidth", "470"},
                                      {"TolvanicPortNo", "COM1"},
                                      {"TolvanicShowData", "1"},
                                      {"TolvanicPort", "1"},
                                      {"TolvanicBaud", "9600"},
                                      {"TolvanicGrid", "JO01"},
                                      {"TolvanicSavePosn", "1"},
                                      {"TolvanicLogStart", "1"},
                                      {"TolvanicAnyGnss", "0"}}));
        RecordingView view;
        RecordingPort port;
        SystemClock clock;
        WindowModel model(setup(storage), view, port, clock);
        model.create();
        QCOMPARE(QString::fromStdString(view.caption), QStringLiteral("Tolvanic 1.0.0.0"));
        QVERIFY(view.boxes[WindowBox::ShowData]);
        model.activate();
        QCOMPARE(view.errors, std::vector<std::string>{});

        // Activation: the default place, then the stored one kept on the screens; the stored
        // boxes; the stored port at the stored speed; the version file; the capture file new.
        const std::vector<std::string> placing{"expanded", "place 150,150 470", "collapsed", "limits 130..330",
                                               "place 40,60 470", "expanded", "keep on screen", "expanded"};
        QCOMPARE(view.calls, placing);
        QVERIFY(view.boxes[WindowBox::ShowData] && view.boxes[WindowBox::SavePosn] && view.boxes[WindowBox::StartupCapture]);
        QVERIFY(!view.boxes[WindowBox::AnyGnss]);
        QCOMPARE(QString::fromStdString(view.ports.text), QStringLiteral("COM1"));
        QCOMPARE(QString::fromStdString(view.bauds.text), QStringLiteral("9600"));
        QVERIFY(port.open);
        QCOMPARE(port.com, 1);
        QCOMPARE(port.speed, 9600);
        QCOMPARE(fileText(m_dir.filePath("Tolvanic Version.txt")), std::string("1.0.0.0\r\n"));
        QCOMPARE(fileText(m_dir.filePath("GPSDATA.txt")), std::string());
        QCOMPARE(QString::fromStdString(WindowModelAccess::state(model).LastGrid), QStringLiteral("JO01"));

        // A drive, in reads that cut lines anywhere: the fields, the raw data, the capture and the
        // position log follow it.
        const std::vector<std::string> lines = driveLines();
        std::vector<std::string> shared;
        model.onSentence = [&shared](const std::string &s) { shared.push_back(s); };
        std::string all;
        for (std::size_t i = 0; i < 400; ++i)
            all += lines[i];
        for (std::size_t at = 0; at < all.size(); at += 37)
            model.bytesReceived(std::string_view(all).substr(at, 37), [] { return true; });
        QVERIFY2(view.fields[Field::Locator].starts_with("GRID: JN47"), view.fields[Field::Locator].c_str());
        QVERIFY2(view.fields[Field::Time].starts_with("Time: 10:"), view.fields[Field::Time].c_str());
        QVERIFY(!view.raw.empty());
        QCOMPARE(view.raw.back(), bare(lines[399]));
        const std::string capture = fileText(m_dir.filePath("GPSDATA.txt"));
        QVERIFY(capture.starts_with(bare(lines[0]) + "\r\n"));
        QVERIFY(fileText(m_dir.filePath("PosnLog.txt")).find("JN47") != std::string::npos);

        // A source lost in the middle of a line: its half is dropped, the loss is reported and
        // its box closed when the source is back.
        model.bytesReceived("$GPGGA,1015", [] { return true; });
        model.sourceLost();
        model.lossReported("COM1 is gone");
        model.sourceBack();
        QCOMPARE(view.errors, std::vector<std::string>{"COM1 is gone"});
        QCOMPARE(view.dismissed, std::vector<std::string>{"COM1 is gone"});
        const std::size_t rawBefore = view.raw.size();
        model.bytesReceived(lines[400], [] { return true; });
        QCOMPARE(view.raw.size(), rawBefore + 1);
        QCOMPARE(view.raw.back(), bare(lines[400]));
        // Every whole line went to the share as the decoder got it, the lost half line not.
        QCOMPARE(shared.size(), std::size_t(401));
        for (std::size_t i = 0; i < shared.size(); ++i)
            QCOMPARE(shared[i], bare(lines[i]));

        // Thirty seconds of capture untick its box; unticking is not stored.
        for (int i = 0; i < RawCapture::kCaptureTicks; ++i)
            model.secondTick();
        QVERIFY(!view.boxes[WindowBox::StartupCapture]);
        QCOMPARE(QString::fromStdString(view.fields[Field::CaptureSeconds]), QString::number(RawCapture::kCaptureTicks));

        // "..": the last locator is forgotten, in the run and in the file.
        model.forgetGrid();
        QVERIFY(WindowModelAccess::state(model).LastGrid.empty());
        QCOMPARE(storage.stored("TolvanicGrid"), std::string());

        model.openLog();
        QCOMPARE(QString::fromStdString(view.opened), m_dir.filePath("PosnLog.txt"));

        // The user moves the window and picks another speed; closing stores what it shows.
        view.place = {300, 200, 470};
        model.baudPicked(8); // 57600
        QCOMPARE(port.speed, 57600);
        model.boxToggled(WindowBox::AnyGnss, true);
        model.close();
        QCOMPARE(storage.stored("TolvanicLeft"), std::string("300"));
        QCOMPARE(storage.stored("TolvanicTop"), std::string("200"));
        QCOMPARE(storage.stored("TolvanicPortNo"), std::string("COM1"));
        QCOMPARE(storage.stored("TolvanicPort"), std::string("1"));
        QCOMPARE(storage.stored("TolvanicBaud"), std::string("57600"));
        QCOMPARE(storage.stored("TolvanicLogStart"), std::string("1"));
        QCOMPARE(storage.stored("TolvanicAnyGnss"), std::string("1"));
        QVERIFY(storage.stored("TolvanicGrid").starts_with("JN47") || storage.stored("TolvanicGrid").empty());
        QCOMPARE(view.errors.size(), std::size_t(1));
    }

    // A receiver that falls silent greys the values after three seconds and counts the seconds
    // on the hint line; the next line brings the colours back. The texts never change.
    void silenceGreysTheValuesAndCounts()
    {
        Run run(*this, false);
        WindowModel &model = *run.model;
        RecordingView &view = run.view;
        run.clock.steady = 1000;
        run.send(sentence(kGgaValid) + sentence(kRmcValid) + sentence(kGllValid));
        auto shown = view.fields;
        shown.erase(Field::CaptureSeconds); // the capture's seconds count on every tick
        QVERIFY2(shown.at(Field::Locator).starts_with("GRID: CN89"), shown.at(Field::Locator).c_str());
        QCOMPARE(view.stale, std::vector<bool>{});

        run.clock.steady = 3999;
        model.secondTick();
        QCOMPARE(view.stale, std::vector<bool>{});
        run.clock.steady = 4000;
        model.secondTick();
        QCOMPARE(view.stale, std::vector<bool>{true});
        QCOMPARE(view.hints.back(), std::string("No data from COM1 for 3 s"));
        run.clock.steady = 13000;
        model.secondTick();
        QCOMPARE(view.hints.back(), std::string("No data from COM1 for 12 s"));
        QCOMPARE(view.stale, std::vector<bool>{true});
        for (const auto &[field, text] : shown)
            QCOMPARE(view.fields.at(field), text);

        run.clock.steady = 13500;
        run.send(sentence(kGllValid));
        QCOMPARE(view.stale, (std::vector<bool>{true, false}));
        QCOMPARE(view.hints.back(), std::string());

        // Another port is another receiver: its silence counts from its first line.
        run.clock.steady = 20000;
        model.baudPicked(1);
        model.secondTick();
        QCOMPARE(view.stale, (std::vector<bool>{true, false}));
        model.close();
    }

    // After a loss another device stands at the port: the hint line names it above the silence
    // for as long as it stands there.
    void anotherDeviceAtTheLostPortIsNamed()
    {
        Run run(*this, false);
        RecordingView &view = run.view;
        run.clock.steady = 1000;
        run.send(sentence(kGllValid));
        run.port.open = false;
        run.model->sourceLost();
        run.model->lossReported("Lost /dev/ttyUSB0: the device hung up");
        run.clock.steady = 9000;
        run.model->secondTick();
        QCOMPARE(view.hints.back(), std::string("No data from COM1 for 8 s"));
        const std::string cat = "usb-Silicon_Labs_CP2102_USB_to_UART_Bridge_Controller_IC-7300-if00-port0";
        run.model->otherDeviceAtPort(cat);
        const std::string named = "COM1 is now another device: " + cat + "; choose it under Com Port to use it";
        QCOMPARE(view.hints.back(), named);
        run.clock.steady = 10000;
        run.model->secondTick();
        QCOMPARE(view.hints.back(), named);
        run.model->otherDeviceAtPort({});
        QCOMPARE(view.hints.back(), std::string("No data from COM1 for 9 s"));
        QCOMPARE(view.errors, std::vector<std::string>{"Lost /dev/ttyUSB0: the device hung up"});
        run.model->close();
    }

    void voidFixGreysOnlyWithAnyGnss_data()
    {
        QTest::addColumn<QString>("voidFix");
        QTest::addColumn<bool>("anyGnss");
        QTest::addColumn<QString>("validFix"); // of the same talker: a combined fix outranks GP
        const QString gpValid = QString::fromStdString(kRmcValid);
        QTest::newRow("GLL status V") << "GPGLL,4916.45,N,12311.12,W,225445,V,N" << true << gpValid;
        QTest::newRow("RMC status V") << "GPRMC,225447,V,4916.45,N,12311.12,W,000.5,054.7,191194,020.3,E,N" << true << gpValid;
        QTest::newRow("GGA quality 0") << "GPGGA,225447,4916.45,N,12311.12,W,0,00,,,M,,M,," << true << gpValid;
        QTest::newRow("GN talker RMC V") << "GNRMC,225447,V,4916.45,N,12311.12,W,000.5,054.7,191194,,,N" << true
                                  << "GNRMC,225448,A,4916.45,N,12311.12,W,000.5,054.7,191194,,,A";
        QTest::newRow("RMC status V, Any GNSS off") << "GPRMC,225447,V,4916.45,N,12311.12,W,000.5,054.7,191194,020.3,E,N"
                                                    << false << gpValid;
        QTest::newRow("GGA quality 0, Any GNSS off") << "GPGGA,225447,4916.45,N,12311.12,W,0,00,,,M,,M,," << false
                                                     << gpValid;
    }
    // With Any GNSS a void fix greys the values at once and says the locator is the last known;
    // a valid fix brings the colours back. Without it a void status is no news.
    void voidFixGreysOnlyWithAnyGnss()
    {
        QFETCH(QString, voidFix);
        QFETCH(bool, anyGnss);
        QFETCH(QString, validFix);
        Run run(*this, anyGnss);
        run.clock.steady = 1000;
        run.send(sentence(kGgaValid) + sentence(kRmcValid) + sentence(kGllValid));
        const std::string locator = run.view.fields.at(Field::Locator);
        QVERIFY2(locator.starts_with("GRID: CN89"), locator.c_str());
        run.send(sentence(voidFix.toStdString()));
        if (!anyGnss) {
            QCOMPARE(run.view.stale, std::vector<bool>{});
            return;
        }
        QCOMPARE(run.view.fields.at(Field::Locator), locator);
        QCOMPARE(run.view.stale, std::vector<bool>{true});
        QCOMPARE(run.view.hints.back(), std::string("No fix: the locator is the last known"));
        // Silence outranks the void fix, and a valid fix ends both.
        run.clock.steady = 5000;
        run.model->secondTick();
        QCOMPARE(run.view.hints.back(), std::string("No data from COM1 for 4 s"));
        run.send(sentence(validFix.toStdString()));
        QCOMPARE(run.view.stale, (std::vector<bool>{true, false}));
        QCOMPARE(run.view.hints.back(), std::string());
        run.model->close();
    }

    void silentPortIsSaidUntilBytesCome_data()
    {
        // "<ms> tick", "<ms> send <text>", "<ms> garbage" (bytes of a wrong rate), "<ms> lost", "<ms> back"
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("hint"); // "rate": the rate hint at the port's baud rate
        const QString silent = "No data from COM1 since it opened: check the receiver's power and cable, and the COM number";
        const QString gll = "send " + QString::fromStdString(sentence(kGllValid));
        QTest::newRow("nothing for 4 s") << QStringList{"1000 tick", "2000 tick", "3000 tick", "4000 tick"} << silent;
        QTest::newRow("nothing for less") << QStringList{"1000 tick", "3999 tick"} << "";
        QTest::newRow("a sentence at 3 s") << QStringList{"3000 " + gll, "4000 tick", "5000 tick"} << "";
        QTest::newRow("half a line ends it") << QStringList{"4000 tick", "4500 send $GPG", "5000 tick"} << "";
        QTest::newRow("garbage: the rate hint stays")
            << QStringList{"1000 garbage", "4000 tick", "6000 garbage", "6000 tick"} << "rate";
        QTest::newRow("reopened: counted from its return")
            << QStringList{"2000 lost", "2500 tick", "3000 back", "6999 tick"} << "";
        QTest::newRow("reopened and mute") << QStringList{"2000 lost", "2500 tick", "3000 back", "7000 tick"} << silent;
    }
    // The stored port opens at 0 and sends nothing: after four seconds the hint line names it and
    // what to check; any byte takes that away, and bytes that are no NMEA keep the rate's hint.
    void silentPortIsSaidUntilBytesCome()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, hint);
        Run run(*this, false);
        QVERIFY(run.port.open);
        if (hint == "rate")
            hint = QStringLiteral("No NMEA sentences at %1 baud: check the baud rate (4800 and 9600 are common)")
                       .arg(run.port.speed);
        for (const QString &step : steps) {
            const qsizetype blank = step.indexOf(' ');
            run.clock.steady = step.left(blank).toLongLong();
            const QString what = step.mid(blank + 1);
            if (what == "tick") {
                run.model->secondTick();
            } else if (what == "lost") {
                run.port.open = false;
                run.model->sourceLost();
            } else if (what == "back") {
                run.port.open = true;
                run.model->sourceBack();
            } else if (what == "garbage") {
                run.send("\x80\xfe\x13 \xe0\r\n");
            } else {
                run.send(what.mid(5).toStdString()); // after "send "
            }
        }
        QCOMPARE(QString::fromStdString(run.view.hints.back()), hint);
        run.model->close();
    }

    // The first start: no settings, no port chosen; the hint line asks for one, and a port
    // that is picked opens and clears it.
    void firstStartAsksForAPort()
    {
        MemoryStorage storage;
        RecordingView view;
        RecordingPort port;
        SystemClock clock;
        WindowModel model(setup(storage), view, port, clock);
        model.create();
        model.activate();
        QCOMPARE(view.calls[1], std::string("place 150,150 470"));
        QVERIFY(!view.hints.empty());
        QCOMPARE(QString::fromStdString(view.hints.back()), QStringLiteral("Choose the receiver's port under Com Port"));
        QVERIFY(!port.open);
        QCOMPARE(view.ports.entries.front(), std::string("COM1"));
        model.portPicked(0);
        QVERIFY(port.open);
        QVERIFY2(port.openings.back().starts_with("COM1 at "), port.openings.back().c_str());
        QVERIFY(view.hints.back().empty() || view.hints.back() != "Choose the receiver's port under Com Port");
        model.close();
        QCOMPARE(storage.stored("TolvanicPortNo"), std::string("COM1"));
        QCOMPARE(storage.stored("TolvanicShowData"), std::string("0"));
    }

    // Closing goes in one order on every platform, and an error on the way waits in a box only
    // for a user who asked to close: a stop signal or the session's end has no one to answer.
    void closingOrderAndItsErrors_data()
    {
        QTest::addColumn<CloseCause>("cause");
        QTest::addColumn<bool>("waits");
        QTest::newRow("the user") << CloseCause::User << true;
        QTest::newRow("the system") << CloseCause::System << false;
    }
    void closingOrderAndItsErrors()
    {
        QFETCH(CloseCause, cause);
        QFETCH(bool, waits);
        Run run(*this, false);
        RefusingStorage refusing(run.storage);
        WindowSetup refusingSetup = setup(run.storage);
        refusingSetup.storage = &refusing;
        WindowModel model(std::move(refusingSetup), run.view, run.port, run.clock);
        model.create();
        model.activate();
        QVERIFY(run.port.open);
        run.view.calls.clear();
        refusing.refuse = true;
        model.close(cause);
        const std::vector<std::string> refused{"Failed to set data for 'TolvanicLeft'"};
        QCOMPARE(run.view.waited, waits ? refused : std::vector<std::string>{});
        QVERIFY(std::find(run.view.errors.begin(), run.view.errors.end(), refused[0]) == run.view.errors.end());
        QCOMPARE(run.view.calls.front(), std::string("timers stopped"));
        QCOMPARE(run.view.calls.back(), std::string("window ended"));
        QVERIFY(!run.port.open);
        // Closed: nothing the view still reports changes the window.
        run.view.calls.clear();
        model.boxToggled(WindowBox::ShowData, false);
        model.close(CloseCause::User);
        QCOMPARE(run.view.calls, std::vector<std::string>{});
    }

    // The station programs' line below the raw data: their states side by side while one is on
    // and the data are shown; the button's tip says when none is. The dialog's OK applies the
    // values, says what keeps them from working, and stores them.
    void stationLineAndDialog()
    {
        Run run(*this, false);
        std::vector<std::string> states;
        std::vector<StationConfig> configured;
        run.model->stationStates = [&states] { return states; };
        run.model->configureStation = [&configured](const StationConfig &c) {
            configured.push_back(c);
            return c.js8call ? std::string("Cannot look up nowhere.invalid") : std::string();
        };
        run.model->stationStateChanged();
        QCOMPARE(run.view.stationLines.back(), (StationLine{{}, "Station programs: none", "", "", false}));

        states = {"WSJT-X: JO22og \u2713", "Share: 2 programs"};
        run.model->stationStateChanged();
        const StationLine on{states, "WSJT-X: JO22og \u2713\nShare: 2 programs", "WSJT-X: JO22og \u2713    Share: 2 programs",
                             "WSJT-X: JO22og \u2713\nShare: 2 programs", true};
        QCOMPARE(run.view.stationLines.back(), on);
        run.model->boxToggled(WindowBox::ShowData, false);
        QVERIFY(!run.view.stationLines.back().shown);
        run.model->boxToggled(WindowBox::ShowData, true);
        QCOMPARE(run.view.stationLines.back(), on);

        StationConfig config;
        config.wsjtx = true;
        config.js8call = true;
        config.js8callAddress = {"nowhere.invalid", kJs8callDefaultPort};
        run.model->stationDialogConfirmed(config);
        QCOMPARE(configured, std::vector<StationConfig>{config});
        QCOMPARE(run.view.errors.back(), std::string("Cannot look up nowhere.invalid"));
        QCOMPARE(run.storage.values[std::make_pair(std::string("Station"), std::string("WsjtxEnabled"))], std::string("1"));
        QCOMPARE(run.storage.values[std::make_pair(std::string("Station"), std::string("Js8callAddress"))],
                 std::string("nowhere.invalid:2442"));
    }

    // Every text reaches the view in UTF-8, whatever form it had in the core: the degree sign of
    // the values and the raw data, a list typed into beyond ASCII, a system's Latin-1 message.
    void textsReachTheViewInUtf8()
    {
        Run run(*this, false);
        run.send("$GPGLL,4916.45,N,12311.12,W,225444,A,A*" + std::string("\xB0") + "\r\n");
        QCOMPARE(run.view.raw.back(), std::string("$GPGLL,4916.45,N,12311.12,W,225444,A,A*\xC2\xB0"));
        run.send(sentence(kGllValid));
        QVERIFY2(run.view.fields[Field::Decimal].find("\xC2\xB0") != std::string::npos, run.view.fields[Field::Decimal].c_str());
        run.model->portTyped("COM\xC3\xA9");
        QCOMPARE(run.view.ports.text, std::string("COM\xC3\xA9"));
        run.model->portTyped("COM\xE2\x82\xAC"); // beyond what a list keeps
        QCOMPARE(run.view.ports.text, std::string("COM?"));
        run.model->lossReported("Caf\xE9 port is gone");
        run.model->sourceBack();
        QCOMPARE(run.view.errors.back(), std::string("Caf\xC3\xA9 port is gone"));
        QCOMPARE(run.view.dismissed.back(), run.view.errors.back());
    }

    // A view that lays its controls out anew (another screen's dpi) is told again all that
    // depends on their places: the hint and its room, the limits, the display mode, the fields.
    void viewLaidOutIsToldAgain()
    {
        Run run(*this, MemoryStorage::Values{});
        RecordingView &view = run.view;
        WindowModel &model = *run.model;
        const std::string hint = "Choose the receiver's port under Com Port";
        QCOMPARE(view.hints.back(), hint);
        QCOMPARE(view.hintRooms.back(), kHintRoom);
        view.calls.clear();
        view.fields.clear();
        model.viewLaidOut();
        QCOMPARE(view.hints.back(), hint);
        QCOMPARE(view.hintRooms.back(), kHintRoom);
        QCOMPARE(view.calls, (std::vector<std::string>{"limits 130..330", "collapsed"}));
        QCOMPARE(view.fields.size(), kFieldCount);
        QCOMPARE(view.fields[Field::Time], std::string("...."));
        // The port chosen, the hint goes and its room with it.
        model.portPicked(0);
        QCOMPARE(view.hintRooms.back(), view.hints.back().empty() ? 0 : kHintRoom);
    }
};

QTEST_GUILESS_MAIN(TestWindowModel)
#include "tst_window_model.moc"
