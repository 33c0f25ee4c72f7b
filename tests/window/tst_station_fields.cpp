// The station programs' dialog's OK, as every view of it reads its fields: what the values are,
// which unreadable address is a problem, and the links' own objection made a sentence.
#include "window/station_fields.h"

#include <QTest>

using namespace tolvanic;

namespace {

// The links object to one host only, in the console's lower-case wording.
std::string objection(const StationConfig &c)
{
    return c.wsjtxAddress.host == "10.0.0.255" ? "the WSJT-X address must not be a broadcast address" : "";
}

// Turns all three programs on with addresses that can be read, so a test can spoil one field and
// know that a reported problem comes from it.
StationFields usable()
{
    StationFields f;
    f.wsjtx = true;
    f.wsjtxAddress = "127.0.0.1:2238";
    f.gridLength = 4;
    f.js8call = true;
    f.js8callAddress = "shack";
    f.share = true;
    f.shareAddress = "10110";
    return f;
}

} // namespace

class TestStationFields : public QObject {
    Q_OBJECT
private slots:
    void usableValuesAreTaken()
    {
        const StationFieldsRead read = readStationFields(usable(), StationConfig{}, objection);
        QVERIFY(read.problem.empty());
        QVERIFY(read.config);
        QCOMPARE(read.config->wsjtxAddress, (HostPort{"127.0.0.1", 2238}));
        QCOMPARE(read.config->gridLength, 4);
        QCOMPARE(read.config->js8callAddress, (HostPort{"shack", kJs8callDefaultPort}));
        QVERIFY(read.config->wsjtx && read.config->js8call && read.config->share);
    }

    // Each program has the same unreadable address twice: switched on it is a problem, switched
    // off it is let through with an empty problem.
    void problems_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("problem");
        QTest::newRow("WSJT-X on, no address") << "wsjtx" << true << "WSJT-X needs address:port, such as 127.0.0.1:2237 or 224.0.0.1:2237";
        QTest::newRow("WSJT-X off, no address") << "wsjtx" << false << "";
        QTest::newRow("JS8Call on, no address") << "js8call" << true << "JS8Call needs host:port, such as localhost:2442";
        QTest::newRow("JS8Call off, no address") << "js8call" << false << "";
        QTest::newRow("sharing on, no port") << "share" << true << "Sharing needs [address:]port, such as 10110 or 0.0.0.0:10110";
        QTest::newRow("sharing off, no port") << "share" << false << "";
        QTest::newRow("the links object") << "broadcast" << true << "The WSJT-X address must not be a broadcast address";
    }
    void problems()
    {
        QFETCH(QString, field);
        QFETCH(bool, on);
        QFETCH(QString, problem);
        // These addresses differ from the ones in usable(), so the checks at the end can tell a
        // kept address from one taken from the fields: share port 10111 here, 10110 there.
        StationConfig before;
        before.wsjtxAddress = {"224.0.0.1", 2237};
        before.js8callAddress = {"radio", 2442};
        before.shareAddress = *parseShareAddress("0.0.0.0:10111");
        StationFields f = usable();
        if (field == "wsjtx") {
            f.wsjtx = on;
            // The host is there but nothing follows the colon, so this is no address:port.
            f.wsjtxAddress = "127.0.0.1:";
        } else if (field == "js8call") {
            f.js8call = on;
            f.js8callAddress = "";
        } else if (field == "share") {
            f.share = on;
            f.shareAddress = "port";
        } else {
            // This address can be read, so the problem can only come from objection(). Its
            // lower-case "the WSJT-X address" is expected back with a capital, as a sentence. The
            // row's "on" is not used.
            f.wsjtxAddress = "10.0.0.255:2237";
        }
        const StationFieldsRead read = readStationFields(f, before, objection);
        QCOMPARE(QString::fromStdString(read.problem), problem);
        // A config comes back exactly when there is no problem, so a caller never gets values
        // together with a complaint, nor neither of them.
        QCOMPARE(read.config.has_value(), problem.isEmpty());
        // An address that cannot be read stays as it was while its program is off.
        if (read.config && field == "wsjtx")
            QCOMPARE(read.config->wsjtxAddress, before.wsjtxAddress);
        if (read.config && field == "js8call")
            QCOMPARE(read.config->js8callAddress, before.js8callAddress);
        if (read.config && field == "share")
            QCOMPARE(read.config->shareAddress, before.shareAddress);
    }
};

// The tests need no application object, since they only call functions on plain values.
QTEST_APPLESS_MAIN(TestStationFields)
#include "tst_station_fields.moc"
