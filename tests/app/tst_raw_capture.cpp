// The raw data view and the start-up capture file, without a window.
#include "app/raw_capture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace tolvanic;

// Runs sentences through a fresh RawCapture in each test and compares what comes out in three
// places: the kept view lines, the changes reported to a view handler, and the bytes in the
// capture file. The tests share one temporary directory, so the file is removed before each of
// them. Recording reaches the file only between OpenCaptureFile and CloseCaptureFile, and a failed
// write is fetched with takeWriteError, whereas a failed opening throws. The timer test drives the
// seconds counter by hand, one call for each second, so no real time passes.
class TestRawCapture : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::string dir() const { return m_dir.path().toStdString(); }
    // A missing file reads as "<missing>" and not as empty, so a test that expects an empty array
    // also proves that the file exists.
    QByteArray captured() const
    {
        QFile f(m_dir.filePath(QString::fromLatin1(kCaptureFileName)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

private slots:
    void init() { QFile::remove(m_dir.filePath(QString::fromLatin1(kCaptureFileName))); }

    void view_data()
    {
        QTest::addColumn<QStringList>("sentences");
        QTest::addColumn<QStringList>("shown");
        // The line with VTG clears what came before it and is itself the first line of the new
        // view, so GGA and GSA go while VTG and RMC stay.
        QTest::newRow("VTG starts the view afresh")
            << QStringList{"$GPGGA,1", "$GPGSA,2", "$GPVTG,3", "$GPRMC,4"} << QStringList{"$GPVTG,3", "$GPRMC,4"};
        QTest::newRow("VTG anywhere in the line") << QStringList{"$GPGGA,1", "x VTG x"} << QStringList{"x VTG x"};
        QTest::newRow("case counts") << QStringList{"$GPGGA,1", "$GPvtg,2"} << QStringList{"$GPGGA,1", "$GPvtg,2"};
        QTest::newRow("empty line not shown") << QStringList{"$GPGGA,1", "", "$GPGLL,2"} << QStringList{"$GPGGA,1", "$GPGLL,2"};
    }
    void view()
    {
        QFETCH(QStringList, sentences);
        QFETCH(QStringList, shown);
        RawCapture capture;
        QStringList mirrored; // what a window bound to the handler would show
        // The handler is set before the first sentence because the mirror is built from changes
        // alone. On Cleared the line is ignored, so the VTG line has to arrive in a call of its
        // own or the mirror would lack it.
        capture.setViewHandler([&](RawCapture::ViewChange c, const std::string &line) {
            if (c == RawCapture::ViewChange::Cleared)
                mirrored.clear();
            else
                mirrored << QString::fromStdString(line);
        });
        for (const QString &s : sentences)
            capture.RecordRawSentence(s.toStdString(), true, false);
        QStringList lines;
        for (const std::string &l : capture.viewLines())
            lines << QString::fromStdString(l);
        QCOMPARE(lines, shown);
        QCOMPARE(mirrored, shown);
    }

    // None of these sentences contains VTG, so only the limit can drop lines. Of 0 to 1199 the
    // oldest go first and 700 to 1199 remain, which is 500 lines.
    void viewIsBounded()
    {
        RawCapture capture;
        for (int i = 0; i < 1200; ++i)
            capture.RecordRawSentence("$GPGGA," + std::to_string(i), true, false);
        QCOMPARE(capture.viewLines().size(), RawCapture::kMaxViewLines);
        QCOMPARE(capture.viewLines().front(), std::string("$GPGGA,700"));
        QCOMPARE(capture.viewLines().back(), std::string("$GPGGA,1199"));
    }

    void boxesDecide_data()
    {
        QTest::addColumn<bool>("showData");
        QTest::addColumn<bool>("capture");
        QTest::addColumn<int>("shownLines");
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("both ticked") << true << true << 2 << QByteArray("$GPGGA,1\r\n$GPGLL,2\r\n");
        QTest::newRow("view only") << true << false << 2 << QByteArray();
        QTest::newRow("capture without the view writes nothing") << false << true << 0 << QByteArray();
        QTest::newRow("neither") << false << false << 0 << QByteArray();
    }
    void boxesDecide()
    {
        QFETCH(bool, showData);
        QFETCH(bool, capture);
        QFETCH(int, shownLines);
        QFETCH(QByteArray, file);
        RawCapture raw;
        raw.OpenCaptureFile(dir());
        // The empty sentence in the middle must leave no trace: two lines in the view, and no
        // blank line between the two in the file.
        for (const char *s : {"$GPGGA,1", "", "$GPGLL,2"})
            raw.RecordRawSentence(s, showData, capture);
        raw.CloseCaptureFile();
        QCOMPARE(static_cast<int>(raw.viewLines().size()), shownLines);
        QCOMPARE(captured(), file);
        QVERIFY(!raw.takeWriteError());
    }

    void openingEmptiesTheFileAndRestartsTheCount()
    {
        QFile old(m_dir.filePath(QString::fromLatin1(kCaptureFileName)));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("from the last run\r\n");
        old.close();
        RawCapture raw;
        DisplayFields display;
        // One tick before opening brings the count to 1, so the 0 checked below can only come from
        // OpenCaptureFile.
        raw.Timer1Timer(display);
        raw.OpenCaptureFile(dir());
        QCOMPARE(raw.CaptureSeconds(), 0);
        QCOMPARE(captured(), QByteArray());
        raw.CloseCaptureFile();
        raw.CloseCaptureFile(); // a second close has nothing to do
    }

    void unopenableFileWritesNothing()
    {
        // A folder under the capture file's name makes the opening fail for root too, which a
        // read-only file would not.
        QVERIFY(QDir(m_dir.path()).mkdir(QString::fromLatin1(kCaptureFileName)));
        RawCapture raw;
        QVERIFY_THROWS_EXCEPTION(FileError, raw.OpenCaptureFile(dir()));
        QVERIFY(!raw.captureFileOpen());
        // Both boxes are ticked, but without an open file no write is tried, so there is no error
        // to fetch either.
        raw.RecordRawSentence("$GPGGA,1", true, true);
        QVERIFY(!raw.takeWriteError());
        raw.CloseCaptureFile();
        QVERIFY(QDir(m_dir.path()).rmdir(QString::fromLatin1(kCaptureFileName)));
    }

    void failedWriteWaitsForTheCaller()
    {
        const QString link = m_dir.filePath(QString::fromLatin1(kCaptureFileName));
        // On Linux /dev/full can be opened, but writing to it fails as on a full disk, so the
        // error arises after a successful opening.
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), link));
        RawCapture raw;
        raw.OpenCaptureFile(dir());
        raw.RecordRawSentence("$GPGGA,1", true, true); // must not throw: the decoder comes next
        const std::optional<FileError> e = raw.takeWriteError();
        QVERIFY(e);
        QVERIFY2(QByteArray(e->what()).contains("GPSDATA.txt"), e->what());
        // Fetching the error also clears it, so one failed write is reported once.
        QVERIFY(!raw.takeWriteError());
        QCOMPARE(raw.viewLines().size(), std::size_t(1)); // the view still shows it
        raw.CloseCaptureFile();
        QFile::remove(link);
    }

    void secondsCounter()
    {
        RawCapture raw;
        DisplayFields display;
        raw.OpenCaptureFile(dir());
        std::vector<int> unticks;
        // The 105 ticks run past both limits: the untick request starts at tick 30, and the count
        // stops at 100.
        for (int tick = 1; tick <= 105; ++tick) {
            if (raw.Timer1Timer(display))
                unticks.push_back(tick);
            if (tick <= 3 || tick == 29 || tick == 100 || tick == 105)
                QCOMPARE(display.get(Field::CaptureSeconds), std::to_string(std::min(tick, 100)));
        }
        QCOMPARE(unticks.front(), 30); // and every tick from then on asks, so a late tick is undone
        // Ticks 30 to 105 are 76 requests, so they go on after the count has stopped.
        QCOMPARE(unticks.size(), std::size_t(76));
        QCOMPARE(raw.CaptureSeconds(), 100);
    }
};

QTEST_GUILESS_MAIN(TestRawCapture)
#include "tst_raw_capture.moc"
