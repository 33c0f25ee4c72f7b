// The settings' typed rules and their load and save order over a storage held in memory: the
// same rules serve the INI file and the registry, and some of what they must say (a section key
// that cannot be created) no INI file can show.
#include "config/settings_persistence.h"
#include "config/settings_store.h"
#include "config/station_settings.h"

#include <QTest>

#include <map>
#include <utility>
#include <vector>

using namespace tolvanic;

namespace {

// Stands in for the INI file or the registry. Tests fill the map directly, so the written list
// holds just what came through write(), in order. Setting refusalText or answer makes the storage
// refuse altogether or fail its writes.
class MemoryStorage final : public SettingsStorage {
public:
    std::map<std::pair<std::string, std::string>, StoredValue> values;
    std::vector<std::string> written; // "section/name=value", in order
    std::optional<std::string> refusalText;
    WriteResult answer = WriteResult::Written;

    std::optional<std::string> refusal() override { return refusalText; }
    StoredValue read(const std::string &section, const std::string &name) override
    {
        const auto it = values.find({section, name});
        // A value that is not there gives a default StoredValue, as a real storage reports an
        // absent one.
        return it == values.end() ? StoredValue{} : it->second;
    }
    WriteResult write(const std::string &section, const std::string &name, const std::string &value) override
    {
        // A failing write leaves both the map and the list as they were, so a test can tell that
        // nothing was stored.
        if (answer != WriteResult::Written)
            return answer;
        values[{section, name}] = {StoredValue::Kind::Text, value};
        written.push_back(section + "/" + name + "=" + value);
        return answer;
    }
    // This text appears in the message for a section that cannot be created; see refusals().
    std::string sectionKey(const std::string &section) const override { return "Software\\" + section; }

    // These two helpers fill [Belwyn], the section a SettingsStore uses when none is named.
    void text(const std::string &name, const std::string &value) { values[{"Belwyn", name}] = {StoredValue::Kind::Text, value}; }
    void foreign(const std::string &name) { values[{"Belwyn", name}] = {StoredValue::Kind::OtherType, {}}; }
};

// Runs one step and returns the message of the SettingsError it threw, or an empty string if it
// threw none. Other exceptions pass through.
QString errorOf(const std::function<void()> &step)
{
    try {
        step();
    } catch (const SettingsError &e) {
        return QString::fromStdString(e.what());
    }
    return {};
}

} // namespace

// The rules are tested from both ends: what loading makes of values placed in the storage, and
// which texts saving puts there. Reports come through a callback while loading goes on, whereas
// single reads and writes throw.
class TestSettingsRules : public QObject {
    Q_OBJECT

private slots:
    // A value of a foreign kind is reported by name and keeps its default; the values after it
    // still load, so that closing saves them back unchanged.
    void loadReportsEachUnreadableValueAndGoesOn()
    {
        MemoryStorage storage;
        storage.text("TolvanicLeft", "12");
        storage.foreign("TolvanicTop");
        storage.text("TolvanicWidth", "wide"); // not a number: the default, silently
        storage.text("TolvanicPortNo", "COM3");
        storage.foreign("TolvanicBaud");
        storage.text("TolvanicGrid", "JO01AB23CD");
        storage.text("TolvanicAnyGnss", "1");
        SettingsStore store(storage);
        QStringList unreadable;
        // The callback collects messages and returns, and loading continues with the next value.
        const StoredSettings v = LoadSettings(store, [&](const SettingsError &e) { unreadable << QString::fromStdString(e.what()); });
        // The list is in loading order. The width is missing from it: it has the right kind and
        // merely no number in it, which is not reported.
        QCOMPARE(unreadable, (QStringList{"Invalid data type for 'TolvanicTop'", "Invalid data type for 'TolvanicBaud'"}));
        QCOMPARE(v.left, 12);
        // 150, 500 and 4800 are the defaults for the values that could not be used.
        QCOMPARE(v.top, 150);
        QCOMPARE(v.width, 500);
        QCOMPARE(QString::fromStdString(v.portText), QStringLiteral("COM3"));
        QCOMPARE(QString::fromStdString(v.baudText), QStringLiteral("4800"));
        // Ten characters were stored and eight are kept: JO01AB23CD becomes JO01AB23.
        QCOMPARE(QString::fromStdString(v.lastGrid), QStringLiteral("JO01AB23"));
        QVERIFY(v.anyGnss);
        QVERIFY(!v.savePosn);
    }

    void saveWritesTheStoredFormsInOrder()
    {
        MemoryStorage storage;
        SettingsStore store(storage);
        // The fields are given by position, so a field added or moved in StoredSettings shifts the
        // meaning of this list.
        SaveSettings(store, {-5, 20, 470, "COM3", 3, true, "9600", false, "JO01AB23CD", true});
        // Switches are stored as 1 and 0 and numbers as decimal text, and the grid is cut to eight
        // characters on saving as well. The comparison of vectors makes the order part of the
        // test.
        const std::vector<std::string> expected{
            "Belwyn/TolvanicLeft=-5",   "Belwyn/TolvanicTop=20",      "Belwyn/TolvanicWidth=470",
            "Belwyn/TolvanicPortNo=COM3", "Belwyn/TolvanicPort=3",    "Belwyn/TolvanicShowData=1",
            "Belwyn/TolvanicBaud=9600", "Belwyn/TolvanicSavePosn=0",  "Belwyn/TolvanicGrid=JO01AB23",
            "Belwyn/TolvanicAnyGnss=1"};
        QVERIFY(storage.written == expected);
    }

    // The receiver's share in [Station]: what a hand-edited value loads as, and a damaged
    // address keeping its default, silently, while a switch that is no word is reported.
    void shareSettingsLoad_data()
    {
        QTest::addColumn<QString>("share");   // empty: absent
        QTest::addColumn<QString>("address"); // empty: absent
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("loaded");
        QTest::addColumn<QString>("unreadable");
        QTest::newRow("absent: off, this machine") << "" << "" << false << "127.0.0.1:10110" << "";
        QTest::newRow("on, every interface") << "1" << "0.0.0.0:10110" << true << "0.0.0.0:10110" << "";
        // A port alone keeps the default host, so 2000 means this machine and not every interface.
        QTest::newRow("true, port alone") << "True" << "2000" << true << "127.0.0.1:2000" << "";
        QTest::newRow("damaged address") << "0" << "0.0.0.0:99999" << false << "127.0.0.1:10110" << "";
        QTest::newRow("a host name is no address") << "1" << "gps.example:10110" << true << "127.0.0.1:10110" << "";
        // The switch that cannot be read stays off, yet the address after it is still loaded.
        QTest::newRow("switch no word") << "yes" << "10111" << false << "127.0.0.1:10111" << "Invalid data type for 'Share'";
    }
    void shareSettingsLoad()
    {
        QFETCH(QString, share);
        QFETCH(QString, address);
        QFETCH(bool, on);
        QFETCH(QString, loaded);
        QFETCH(QString, unreadable);
        MemoryStorage storage;
        // An empty cell leaves the value out of the storage, so the default applies.
        if (!share.isEmpty())
            storage.values[{kStationSection, "Share"}] = {StoredValue::Kind::Text, share.toStdString()};
        if (!address.isEmpty())
            storage.values[{kStationSection, "ShareAddress"}] = {StoredValue::Kind::Text, address.toStdString()};
        SettingsStore store(storage, kStationSection);
        QString said;
        // Messages are joined, so a second report would spoil the comparison as much as a wrong
        // one.
        const StationConfig c = LoadStationSettings(store, [&](const SettingsError &e) { said += QString::fromStdString(e.what()); });
        QCOMPARE(c.share, on);
        QCOMPARE(QString::fromStdString(shareAddressText(c.shareAddress)), loaded);
        QCOMPARE(said, unreadable);
    }

    void shareSettingsSavedAndReloaded()
    {
        MemoryStorage storage;
        SettingsStore store(storage, kStationSection);
        StationConfig c;
        c.share = true;
        c.shareAddress = {"0.0.0.0", 10111};
        SaveStationSettings(store, c);
        // The share is written last. The station values before it are not looked at here, but the
        // reload below compares the whole configuration.
        const std::vector<std::string> tail(storage.written.end() - 2, storage.written.end());
        QVERIFY(tail == (std::vector<std::string>{"Station/Share=1", "Station/ShareAddress=0.0.0.0:10111"}));
        // QFAIL leaves the lambda and not the test, but the failure is recorded all the same.
        QVERIFY(LoadStationSettings(store, [](const SettingsError &) { QFAIL("unreadable"); }) == c);
    }

    // What each refusal says, and that a storage left alone says so once and then stays quiet.
    void refusals()
    {
        MemoryStorage storage;
        SettingsStore store(storage, "Station");
        storage.answer = WriteResult::ValueRefused;
        // The message names the value that was refused. With KeyRefused below it names the
        // section's key instead, as sectionKey() spells it.
        QCOMPARE(errorOf([&] { store.writeBool("WsjtxEnabled", true); }), QStringLiteral("Failed to set data for 'WsjtxEnabled'"));
        storage.answer = WriteResult::KeyRefused;
        QCOMPARE(errorOf([&] { store.writeInteger("WsjtxGridLength", 4); }), QStringLiteral("Failed to create key Software\\Station"));

        MemoryStorage leftAlone;
        leftAlone.refusalText = "Settings not used";
        leftAlone.text("TolvanicLeft", "12");
        SettingsStore refused(leftAlone);
        // The first use of a refused storage throws the refusal's own text.
        QCOMPARE(errorOf([&] { refused.readInteger("TolvanicLeft", 150); }), QStringLiteral("Settings not used"));
        // From then on a read gives the default, 150, although 12 is stored. The inner QCOMPARE
        // records a mismatch itself; the outer one checks that nothing was thrown.
        QCOMPARE(errorOf([&] { QCOMPARE(refused.readInteger("TolvanicLeft", 150), 150); }), QString());
        QCOMPARE(errorOf([&] { refused.writeInteger("TolvanicLeft", 1); }), QString());
        // The quiet write above was dropped and did not reach the storage.
        QVERIFY(leftAlone.written.empty());
    }
};

QTEST_GUILESS_MAIN(TestSettingsRules)
#include "tst_settings_rules.moc"
