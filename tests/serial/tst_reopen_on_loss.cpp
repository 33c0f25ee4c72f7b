// The retry after a loss on its own, without an event loop: the front end's ticks and the
// source's loss and return drive it, and a source that stays away, comes back, is still
// connecting or was replaced by someone's choice meanwhile.
#include "core/errors.h"
#include "serial/reopen_on_loss.h"

#include <QTest>

#include <optional>
#include <string>
#include <vector>

using namespace tolvanic;

namespace {

// A source that refuses to open until it is back.
struct AwaySource {
    bool open = false;
    bool back = false;
    std::optional<DeviceIdentity> standing; // what stands at the source's path
    bool explaining = true;
    std::uint64_t requests = 0;
    int attempts = 0;
    std::vector<bool> explainingAtAttempt;
    ReopenOnLoss retry{{[this] { return open; }, [this] { return requests; }, [this](bool on) { explaining = on; },
                        [] { return std::string("/dev/ttyUSB0"); },
                        [this] {
                            ++requests;
                            ++attempts;
                            explainingAtAttempt.push_back(explaining);
                            if (!back)
                                throw SerialError("Cannot open /dev/ttyUSB0");
                            open = true;
                            retry.sourceReady();
                        },
                        [this] { return standing; }}};
    std::vector<std::string> said;

    AwaySource()
    {
        retry.onLost = [this](const std::string &m) { said.push_back("lost: " + m); };
        retry.onBack = [this](const std::string &m) { said.push_back("back: " + m); };
        retry.onOtherDevice = [this](const std::string &m) { said.push_back("other: " + m); };
    }
    void lose(const std::string &message)
    {
        open = false;
        retry.sourceLost(message);
    }
};

} // namespace

class TestReopenOnLoss : public QObject {
    Q_OBJECT

private slots:
    void awayThenBack()
    {
        AwaySource s;
        QVERIFY(!s.retry.retrying());
        s.lose("Lost /dev/ttyUSB0: the device hung up");
        QVERIFY(s.retry.retrying());
        for (int i = 0; i < 3; ++i)
            s.retry.tick();
        QCOMPARE(s.attempts, 3);
        // Quietly: a refusal once a second explains nothing, and the next choice explains again.
        QCOMPARE(s.explainingAtAttempt, (std::vector<bool>{false, false, false}));
        QVERIFY(s.explaining);
        s.back = true;
        s.retry.tick();
        QVERIFY(!s.retry.retrying());
        QCOMPARE(s.said, (std::vector<std::string>{"lost: Lost /dev/ttyUSB0: the device hung up", "back: /dev/ttyUSB0"}));
        // A tick after the return does nothing.
        s.retry.tick();
        QCOMPARE(s.attempts, 4);
    }

    // gpsd is lost again at each retry: said once all the same; while it connects, no retry.
    void repeatedLossIsSaidOnceAndAConnectingSourceIsLeftAlone()
    {
        AwaySource s;
        s.lose("gpsd at localhost:2947 does not answer");
        s.retry.tick();
        s.lose("gpsd at localhost:2947 does not answer");
        s.open = true; // connecting in the background
        s.retry.tick();
        QCOMPARE(s.attempts, 1);
        QVERIFY(s.retry.retrying());
        QCOMPARE(s.said.size(), std::size_t(1));
        s.retry.sourceReady();
        QCOMPARE(s.said.back(), std::string("back: /dev/ttyUSB0"));
    }

    // Someone chose another port, or closed this one, between two ticks: the retries end, and
    // the return of the old source is no news.
    void anotherChoiceEndsTheRetries()
    {
        AwaySource s;
        s.lose("Lost /dev/ttyUSB0");
        ++s.requests;
        s.retry.tick();
        QVERIFY(!s.retry.retrying());
        QCOMPARE(s.attempts, 0);
        s.retry.sourceReady();
        QCOMPARE(s.said.size(), std::size_t(1));
    }

    // After a loss only the device that was lost is opened again. Another one at its path is
    // said once, and never opened, however willing; gone, it is said to be gone. A device the
    // user chose is the one waited for after the next loss.
    void onlyTheLostDeviceIsOpenedAgain()
    {
        DeviceIdentity gps;
        gps.byIdName = "usb-u-blox_GNSS_receiver-if00";
        DeviceIdentity radio;
        radio.byIdName = "usb-Silicon_Labs_CP2102_CAT-if00-port0";
        AwaySource s;
        s.standing = gps;
        s.open = true;
        s.retry.sourceReady();

        s.standing.reset();
        s.lose("Lost /dev/ttyUSB0: the device hung up");
        s.retry.tick();
        QCOMPARE(s.attempts, 0); // nothing there: nothing to open
        s.standing = radio;
        s.back = true;
        s.retry.tick();
        s.retry.tick();
        QCOMPARE(s.attempts, 0);
        QVERIFY(!s.open);
        s.standing.reset();
        s.retry.tick();
        s.standing = gps;
        s.retry.tick();
        QCOMPARE(s.attempts, 1);
        QVERIFY(s.open);
        QCOMPARE(s.said, (std::vector<std::string>{"lost: Lost /dev/ttyUSB0: the device hung up",
                                                   "other: usb-Silicon_Labs_CP2102_CAT-if00-port0", "other: ",
                                                   "back: /dev/ttyUSB0"}));

        // Lost again, and the radio's interface stands there: the user chooses it.
        s.said.clear();
        s.standing = radio;
        s.lose("Lost /dev/ttyUSB0");
        s.retry.tick();
        ++s.requests;
        s.open = true;
        s.retry.sourceReady();
        QCOMPARE(s.said, (std::vector<std::string>{"lost: Lost /dev/ttyUSB0", "other: usb-Silicon_Labs_CP2102_CAT-if00-port0",
                                                   "other: ", "back: /dev/ttyUSB0"}));
        s.said.clear();
        s.lose("Lost /dev/ttyUSB0");
        s.standing = gps;
        s.retry.tick();
        QCOMPARE(s.said, (std::vector<std::string>{"lost: Lost /dev/ttyUSB0", "other: usb-u-blox_GNSS_receiver-if00"}));
        QCOMPARE(s.attempts, 1);
    }

    // A device read at an opening judges nothing once another source was chosen since: gpsd,
    // lost before it ever answered, is tried again.
    void aSourceChosenSinceIsNotJudgedByTheOldDevice()
    {
        AwaySource s;
        DeviceIdentity gps;
        gps.byIdName = "usb-u-blox_GNSS_receiver-if00";
        s.standing = gps;
        s.open = true;
        s.retry.sourceReady();
        s.requests += 2; // closed, and gpsd opened: connecting
        s.standing.reset();
        s.lose("gpsd at localhost:2947 does not answer");
        s.retry.tick();
        QCOMPARE(s.attempts, 1);
    }
};

QTEST_GUILESS_MAIN(TestReopenOnLoss)
#include "tst_reopen_on_loss.moc"
