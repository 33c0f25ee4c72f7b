// The raw data view and the start-up capture file, without a window.
#include "window/raw_capture.h"
#include "file_faults.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace tolvanic;
using tolvanic::test::NameTaker;

namespace {

// Sentences of the lengths a receiver sends, each different, so that a cut or a splice shows.
std::string sentenceNumber(int n)
{
    // The remainder picks the body and the number closes the line: 4 % 3 is 1, so sentence 4 is
    // the GPRMC body followed by "4". The three bodies are 66, 67 and 60 characters long.
    const std::string body = n % 3 == 0 ? "$GPGSV,3,1,12,01,40,083,46,02,17,308,41,12,07,344,39,14,22,228,45,"
                                        : n % 3 == 1 ? "$GPRMC,101726.00,A,4916.45,N,12311.12,W,000.5,054.7,191194,020.3,E,"
                                                     : "$GPGGA,101726,4916.45,N,12311.12,W,1,08,0.9,545.4,M,46.9,M,,";
    return body + std::to_string(n);
}

// The lines for from up to but not including to, each ended by CR LF as the capture file has them.
// Equal bounds give an empty array.
QByteArray capturedLines(int from, int to)
{
    QByteArray lines;
    for (int n = from; n < to; ++n)
        lines += QByteArray::fromStdString(sentenceNumber(n)) + "\r\n";
    return lines;
}

} // namespace

class TestRawCapture : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::string dir() const { return m_dir.path().toStdString(); }
    // Reads the file afresh at each call. The "<missing>" text keeps a file that cannot be opened
    // apart from one that is there but empty, which several tests tell apart.
    QByteArray captured() const
    {
        QFile f(m_dir.filePath(QString::fromLatin1(kCaptureFileName)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

private slots:
    // Qt Test calls this before every test function and every data row. They share one directory,
    // so without it a row could read what the row before it left.
    void init() { QFile::remove(m_dir.filePath(QString::fromLatin1(kCaptureFileName))); }

    void view_data()
    {
        QTest::addColumn<QStringList>("sentences");
        QTest::addColumn<QStringList>("shown");
        // The VTG sentence clears the view first and is then added, so it is the first line of the
        // new view and not the last of the old.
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
        // The view is followed in two ways, by these change calls and by viewLines() at the end.
        // Both must agree, or a window fed by the calls would drift from the stored lines.
        capture.setViewHandler([&](RawCapture::ViewChange c, const std::string &line) {
            if (c == RawCapture::ViewChange::Cleared)
                mirrored.clear();
            else
                mirrored << QString::fromStdString(line);
        });
        for (const QString &s : sentences)
            capture.recordSentence(s.toStdString(), true, false);
        QStringList lines;
        for (const std::string &l : capture.viewLines())
            lines << QString::fromStdString(l);
        QCOMPARE(lines, shown);
        QCOMPARE(mirrored, shown);
    }

    void viewIsBounded()
    {
        RawCapture capture;
        for (int i = 0; i < 1200; ++i)
            capture.recordSentence("$GPGGA," + std::to_string(i), true, false);
        QCOMPARE(capture.viewLines().size(), RawCapture::kMaxViewLines);
        // The oldest lines go first: of 0 to 1199 the view keeps 700 to 1199, which is 500 lines.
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
        // The file is opened whatever the boxes say, so the rows that write nothing expect an
        // empty file and not "<missing>".
        raw.openFile(dir());
        // The empty sentence in the middle must leave no trace: no line in the view and no bare CR
        // LF in the file.
        for (const char *s : {"$GPGGA,1", "", "$GPGLL,2"})
            raw.recordSentence(s, showData, capture);
        raw.closeFile();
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
        // Ticked before the file is opened, so that the 0 checked below is the work of openFile.
        raw.secondTick(display);
        raw.openFile(dir());
        QCOMPARE(raw.seconds(), 0);
        QCOMPARE(captured(), QByteArray());
        raw.closeFile();
        raw.closeFile(); // a second close has nothing to do
    }

    void unopenableFileWritesNothing()
    {
        // A directory under the capture's name makes opening for writing fail whatever the user's
        // rights are, which a read-only file would not do for root.
        QVERIFY(QDir(m_dir.path()).mkdir(QString::fromLatin1(kCaptureFileName)));
        RawCapture raw;
        QVERIFY_THROWS_EXCEPTION(FileError, raw.openFile(dir()));
        QVERIFY(!raw.captureFileOpen());
        raw.recordSentence("$GPGGA,1", true, true);
        QVERIFY(!raw.takeWriteError());
        raw.closeFile();
        // QFile::remove in init() does not delete a directory, so it has to go here or the later
        // tests could not open their file.
        QVERIFY(QDir(m_dir.path()).rmdir(QString::fromLatin1(kCaptureFileName)));
    }

    void failedWriteWaitsForTheCaller()
    {
        RawCapture raw;
        raw.openFile(dir());
        // Set after openFile, so that the opening succeeds and the first write is what fails.
        test::FileSizeLimit fullDisk(0);
        raw.recordSentence("$GPGGA,1", true, true); // must not throw: the decoder comes next
        const std::optional<FileError> e = raw.takeWriteError();
        QVERIFY(e);
        QVERIFY2(QByteArray(e->what()).contains("GPSDATA.txt"), e->what());
        // Taking the error also clears it, so one failure is reported once.
        QVERIFY(!raw.takeWriteError());
        QCOMPARE(raw.viewLines().size(), std::size_t(1)); // the view still shows it
        raw.closeFile();
    }

    // A FIFO would hang the program in open() until someone reads it, and a device swallows the
    // data: neither is opened, the capture writes nothing, and the view goes on.
    void nameThatIsNotAFileIsRefused_data()
    {
        test::addNameTakerRows();
    }
    void nameThatIsNotAFileIsRefused()
    {
        QFETCH(NameTaker, taker);
        // Stays -1 unless takeName hands back a descriptor to read from; that one is checked for
        // stray data and closed at the end.
        int reader = -1;
        QVERIFY(test::takeName(m_dir.filePath(QString::fromLatin1(kCaptureFileName)), taker, reader));
        RawCapture raw;
        {
            // Lives for this block alone, so it guards the opening, the step that could block for
            // good.
            test::HangWatchdog watchdog;
            try {
                raw.openFile(dir());
                QFAIL("no error");
            } catch (const FileError &e) {
                QCOMPARE(QString(e.what()), QString("Cannot write \"GPSDATA.txt\": Not a regular file"));
            }
        }
        QVERIFY(!raw.captureFileOpen());
        raw.recordSentence("$GPGGA,1", true, true);
        QVERIFY(!raw.takeWriteError());
        QCOMPARE(raw.viewLines().size(), std::size_t(1));
        if (reader >= 0) {
            // Nothing may have reached the other end, neither from the opening nor from the
            // sentence recorded after it.
            QCOMPARE(test::bytesWaiting(reader), qint64(0));
            ::close(reader);
        }
    }

    // A full disk never splices two sentences into one line or leaves half of one at the end;
    // once space returns the capture goes on with whole lines.
    void fullDiskKeepsWholeLines_data()
    {
        QTest::addColumn<bool>("realDisk");
        QTest::newRow("64 KiB tmpfs") << true;
        QTest::newRow("file size limit") << false;
    }
    void fullDiskKeepsWholeLines()
    {
        QFETCH(bool, realDisk);
        // Declared ahead of raw and file and therefore destroyed after them, so both files are
        // closed before the limit and the file system go away.
        std::optional<test::SmallTmpfs> tmpfs;
        std::optional<test::FileSizeLimit> limit;
        QString where = m_dir.path();
        if (realDisk) {
            tmpfs.emplace(64);
            if (!tmpfs->mounted())
                QSKIP(qPrintable(tmpfs->whyNot()));
            where = tmpfs->path();
            // Takes 16 of the 64 KiB, to be given back later by deleting it. The block's end
            // closes the file, without which the deletion would not free the space.
            QFile spare(where + "/spare");
            QVERIFY(spare.open(QIODevice::WriteOnly));
            QCOMPARE(spare.write(QByteArray(16 * 1024, 'x')), qint64(16 * 1024));
        }
        RawCapture raw;
        raw.openFile(where.toStdString());
        if (!realDisk)
            limit.emplace(5000);

        int n = 0;
        std::optional<FileError> error;
        // The bound ends the loop if no write ever fails; the check after it then reports that.
        while (!error && n < 100000) {
            raw.recordSentence(sentenceNumber(n++), true, true);
            error = raw.takeWriteError();
        }
        QVERIFY(error);
        // n has already moved past the sentence that failed. With 5000 bytes, sentences 0 to 72
        // fill 4980 and sentence 73 needs 71 more, so n is 74 and failed is 73.
        const int failed = n - 1;
        QFile file(where + "/" + kCaptureFileName);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Read while the capture is still open: the 20 bytes of sentence 73 that would still fit
        // must not be there.
        QCOMPARE(file.readAll(), capturedLines(0, failed));

        if (realDisk)
            QVERIFY(QFile::remove(where + "/spare"));
        else
            limit->lift();
        // The same capture object goes on without being reopened, since opening would empty the
        // file.
        for (int more = 0; more < 3; ++more)
            raw.recordSentence(sentenceNumber(n++), true, true);
        QVERIFY(!raw.takeWriteError());
        raw.closeFile();
        // The first readAll left the position at the old end, so it is moved back to read the
        // whole file again.
        QVERIFY(file.seek(0));
        // The failed sentence is dropped and not retried: with failed at 73 the file holds 0 to 72
        // and then 74 to 76.
        QCOMPARE(file.readAll(), capturedLines(0, failed) + capturedLines(failed + 1, n));
    }

    void secondsCounter()
    {
        RawCapture raw;
        DisplayFields display;
        raw.openFile(dir());
        std::vector<int> unticks;
        // Runs past 100 to show that the count stops there: ticks 101 to 105 must leave it at 100.
        for (int tick = 1; tick <= 105; ++tick) {
            // A true result asks the caller to untick the capture box; the ticks that ask are
            // collected.
            if (raw.secondTick(display))
                unticks.push_back(tick);
            if (tick <= 3 || tick == 29 || tick == 100 || tick == 105)
                QCOMPARE(display.get(Field::CaptureSeconds), std::to_string(std::min(tick, 100)));
        }
        QCOMPARE(unticks.front(), 30); // and every tick from then on asks, so a late tick is undone
        // Ticks 30 to 105, both included, make 76. With the first at 30, this count proves that
        // none in between was left out.
        QCOMPARE(unticks.size(), std::size_t(76));
        QCOMPARE(raw.seconds(), 100);
    }
};

QTEST_GUILESS_MAIN(TestRawCapture)
#include "tst_raw_capture.moc"
