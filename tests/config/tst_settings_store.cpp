// The settings store on real INI files: the reading rules of each kind, values of a foreign
// kind, writes the file refuses, damaged files, and paths that are no regular file.
#include "config/ini_storage.h"
#include "config/settings_persistence.h"
#include "config/settings_store.h"
#include "ini_store.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace tolvanic;

// Each test row puts a body on disk, opens it through an IniStore and checks what its
// SettingsStore returns, throws or leaves in the file. Most tests take a path of their own from
// iniPath(), which init() clears first, and QtTest pairs each _data slot with the test slot of the
// same name. Where the stored form matters, a separate QSettings or QFile looks at the file beside
// the store. Failures are expected as SettingsError with an exact message, so a change of wording
// in the store must be made here too.
class TestSettingsStore : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // One file per test row: QSettings caches a file by its size and time stamp, and two rows
    // written within the same second would otherwise read the first row's values.
    QString iniPath() const
    {
        // A test without a _data slot has no tag, so its file is called
        // "missingSectionGivesDefaults-.ini", while a row gives "storedInteger-plus sign.ini".
        // Tags must therefore differ within one test and be fit for a file name: a slash in one
        // would point to another folder.
        return m_dir.filePath(QString::fromLatin1(QTest::currentTestFunction()) + u'-' +
                              QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".ini"));
    }
    void writeIni(const QByteArray &body)
    {
        // The file object closes and flushes when the helper returns, so the whole body is on disk
        // before the caller opens a store on the same path.
        QFile f(iniPath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(body);
    }

private slots:
    // QtTest calls this before each row, when the current function and tag are already set, so
    // iniPath() names the file of the row about to run. Tests that rely on a missing file, such as
    // the first write creating it, start from none.
    void init() { QFile::remove(iniPath()); }

    // In the rows marked false the 0 is only a filler that is never compared. The rows fix an
    // uneven rule: blanks before the number are accepted, a blank after it is not. 2147483647 is
    // the largest 32-bit int, and one more must give no value instead of wrapping round to a
    // negative number. "0x10" must likewise be refused whole, not read as the 0 it begins with.
    void storedInteger_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("value");
        QTest::newRow("plain") << "150" << true << 150;
        QTest::newRow("negative") << "-20" << true << -20;
        QTest::newRow("plus sign") << "+7" << true << 7;
        QTest::newRow("leading blanks") << "   42" << true << 42;
        QTest::newRow("trailing blank") << "42 " << false << 0;
        QTest::newRow("empty") << "" << false << 0;
        QTest::newRow("letters") << "abc" << false << 0;
        QTest::newRow("two signs") << "+-5" << false << 0;
        QTest::newRow("sign only") << "-" << false << 0;
        QTest::newRow("decimal") << "1.5" << false << 0;
        QTest::newRow("largest") << "2147483647" << true << 2147483647;
        QTest::newRow("too large") << "2147483648" << false << 0;
        QTest::newRow("hex") << "0x10" << false << 0;
    }
    void storedInteger()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(int, value);
        // A string_view owns nothing, so the Latin-1 bytes are kept in a named variable for the
        // call. The length is passed along, so the parser is told where the text ends.
        const QByteArray latin = text.toLatin1();
        const std::optional<int> got = parseStoredInteger(std::string_view(latin.constData(), latin.size()));
        QCOMPARE(got.has_value(), valid);
        if (valid)
            QCOMPARE(*got, value);
    }

    // One stored line, read back as each kind.
    void readingRules_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("asText");
        QTest::addColumn<int>("asInteger");
        QTest::addColumn<bool>("asBool");
        // Reading the same line with both defaults shows where the answer comes from. "yes" gives
        // false and then true, so it is the default that answers; "0" gives false both times, so
        // it is the file.
        QTest::addColumn<bool>("asBoolDefaultTrue");
        // Defaults used below: text "def", integer 77, bool false / true.
        QTest::newRow("missing") << QByteArray() << "def" << 77 << false << true;
        // A key with nothing after the equals sign counts as stored for text, giving "" and not
        // "def", yet it is no number, so the integer and bool reads fall back to their defaults.
        QTest::newRow("empty value") << QByteArray("V=") << "" << 77 << false << true;
        QTest::newRow("number") << QByteArray("V=12") << "12" << 12 << true << true;
        QTest::newRow("zero") << QByteArray("V=0") << "0" << 0 << false << false;
        QTest::newRow("two is true") << QByteArray("V=2") << "2" << 2 << true << true;
        QTest::newRow("yes is the default") << QByteArray("V=yes") << "yes" << 77 << false << true;
        QTest::newRow("abc") << QByteArray("V=abc") << "abc" << 77 << false << true;
        QTest::newRow("negative") << QByteArray("V=-3") << "-3" << -3 << true << true;
    }
    void readingRules()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, asText);
        QFETCH(int, asInteger);
        QFETCH(bool, asBool);
        QFETCH(bool, asBoolDefaultTrue);
        // In the "missing" row the line is empty, so the section exists without the key. The case
        // of a missing section has its own test below.
        writeIni("[Belwyn]\n" + line + "\n");
        IniStore ini(iniPath());
        SettingsStore &store = ini.store;
        const std::string name = "V";
        QCOMPARE(QString::fromStdString(store.readString(name, "def")), asText);
        QCOMPARE(store.readInteger(name, 77), asInteger);
        QCOMPARE(store.readBool(name, false), asBool);
        QCOMPARE(store.readBool(name, true), asBoolDefaultTrue);
    }

    void missingSectionGivesDefaults()
    {
        // The key V exists, but under another section. Getting 9 and not 5 shows that the store
        // looks only in its own section.
        writeIni("[Other]\nV=5\n");
        IniStore ini(iniPath());
        SettingsStore &store = ini.store;
        QCOMPARE(store.readInteger("V", 9), 9);
        QCOMPARE(QString::fromStdString(store.readString("V", "x")), QStringLiteral("x"));
    }

    // Values that a hand edit or another program left in a kind the program never writes.
    void foreignKindIsAnError_data()
    {
        // QSettings writes a list as comma-separated items, and byte arrays and other variants in
        // its own @ notation. Reading them back gives a QVariant that is not a plain string, which
        // is what the store has to notice.
        QTest::addColumn<QVariant>("value");
        QTest::newRow("list") << QVariant(QStringList{QStringLiteral("a"), QStringLiteral("b")});
        QTest::newRow("byte array") << QVariant(QByteArray("\x01\x02", 2));
        QTest::newRow("variant") << QVariant(QDate(2024, 1, 15));
    }
    void foreignKindIsAnError()
    {
        QFETCH(QVariant, value);
        {
            // The inner block ends the life of this QSettings, which writes its pending value to
            // disk, before the store opens the file.
            QSettings raw(iniPath(), QSettings::IniFormat);
            raw.setValue(QStringLiteral("Belwyn/TolvanicTop"), value);
        }
        IniStore ini(iniPath());
        SettingsStore &store = ini.store;
        const char *expected = "Invalid data type for 'TolvanicTop'";
        // The same store is asked three times and must throw at each read, whatever kind is asked
        // for. This differs from the errors about the path or size of the file, which are raised
        // once.
        for (int kind = 0; kind < 3; ++kind) {
            try {
                if (kind == 0)
                    store.readString("TolvanicTop", {});
                else if (kind == 1)
                    store.readInteger("TolvanicTop", 0);
                else
                    store.readBool("TolvanicTop", false);
                // QFAIL records the failure and leaves the test; it raises no SettingsError, so
                // the handler below cannot mistake it for the expected error.
                QFAIL("no error");
            } catch (const SettingsError &e) {
                QCOMPARE(QString::fromLatin1(e.what()), QString::fromLatin1(expected));
            }
        }
    }

    void writesAreStringsInTheSection()
    {
        IniStore ini(iniPath());
        SettingsStore &store = ini.store; // no file yet: the first write creates file and section
        store.writeInteger("I", -12);
        store.writeBool("T", true);
        store.writeBool("F", false);
        store.writeString("S", "COM3, COM4");
        store.writeString("E", "");
        // The store is still alive here, so its writes must be visible to another QSettings
        // without waiting for its destructor.
        QSettings raw(iniPath(), QSettings::IniFormat);
        raw.beginGroup(QStringLiteral("Belwyn"));
        // The first entry spells out std::pair so that the element type of the list can be
        // deduced; the bare braces after it are then converted to that type.
        for (const auto &[key, text] : {std::pair{"I", "-12"}, {"T", "1"}, {"F", "0"}, {"S", "COM3, COM4"}, {"E", ""}}) {
            const QVariant v = raw.value(QString::fromLatin1(key));
            // The type is checked before the text because an unquoted "COM3, COM4" in an INI file
            // comes back from QSettings as a string list. A QString here proves that the comma was
            // protected when written.
            QCOMPARE(v.typeId(), QMetaType::QString);
            QCOMPARE(v.toString(), QString::fromLatin1(text));
        }
        // And the store reads its own text with a comma back as text, not as a list.
        QCOMPARE(QString::fromStdString(IniStore(iniPath()).store.readString("S", {})), QStringLiteral("COM3, COM4"));
    }

    void refusedWriteNamesTheValue()
    {
        // A path below a regular file can never be created, whoever runs the test.
        QFile blocker(m_dir.filePath(QStringLiteral("plain-file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        IniStore ini(m_dir.filePath(QStringLiteral("plain-file/Belwyn.ini")));
        SettingsStore &store = ini.store;
        try {
            store.writeInteger("TolvanicLeft", 1);
            QFAIL("no error");
        } catch (const SettingsError &e) {
            QCOMPARE(QString::fromLatin1(e.what()), QStringLiteral("Failed to set data for 'TolvanicLeft'"));
        }
    }

    // A damaged line is a problem of reading; the writes that follow it still work, and the
    // readable values of the file survive them.
    void damagedFileIsStillWritten_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("section without its bracket") << QByteArray("[Belwyn\nTolvanicGrid=JO01AB\n");
        // The length is given because the body holds NUL bytes, and without it QByteArray would
        // stop at the first one. It counts 1 bracket, 3 NULs and a newline (5), the section line
        // (9) and the grid line (20), 34 in all. Recount it if the text changes.
        QTest::newRow("NUL bytes in a section line") << QByteArray("[\0\0\0\n[Belwyn]\nTolvanicGrid=JO01AB\n", 34);
    }
    void damagedFileIsStillWritten()
    {
        QFETCH(QByteArray, body);
        {
            // QSettings shares what it parsed among its objects on one path: look at a copy.
            QFile copy(iniPath() + QStringLiteral(".copy"));
            QVERIFY(copy.open(QIODevice::WriteOnly));
            copy.write(body);
            copy.close();
            // This is a check on the test itself: unless QSettings really reports a format error
            // for the body, the rest would prove nothing about damaged files.
            QCOMPARE(QSettings(copy.fileName(), QSettings::IniFormat).status(), QSettings::FormatError);
        }
        writeIni(body);
        IniStore ini(iniPath());
        SettingsStore &store = ini.store;
        QCOMPARE(QString::fromStdString(store.readString("TolvanicGrid", {})), QStringLiteral("JO01AB"));
        try {
            store.writeInteger("TolvanicLeft", 5);
            store.writeString("TolvanicBaud", "19200");
        } catch (const SettingsError &e) {
            QFAIL(e.what());
        }
        QSettings raw(iniPath(), QSettings::IniFormat);
        QCOMPARE(raw.value(QStringLiteral("Belwyn/TolvanicLeft")).toString(), QStringLiteral("5"));
        QCOMPARE(raw.value(QStringLiteral("Belwyn/TolvanicBaud")).toString(), QStringLiteral("19200"));
        // The grid value was there before the two writes, so finding it now shows that rewriting
        // the damaged file did not drop what could still be read.
        QCOMPARE(raw.value(QStringLiteral("Belwyn/TolvanicGrid")).toString(), QStringLiteral("JO01AB"));
    }

    // The damaged line must not hide a write that really was refused.
    void damagedFileInAFolderThatRefusesWrites()
    {
        if (::geteuid() == 0)
            QSKIP("a folder's permissions do not stop root");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Belwyn.ini"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Belwyn\nTolvanicGrid=JO01AB\n");
        f.close();
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
        // Without write permission on the folder no new file can be made in it or put in the old
        // one's place. Execute permission stays, so that the file can still be reached and read.
        QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        IniStore ini(path);
        SettingsStore &store = ini.store;
        // The result is kept in a flag so that a write that wrongly succeeds is reported only
        // after the folder is writable again. QTemporaryDir could not delete the file from a
        // folder that is still read-only.
        bool refused = false;
        try {
            store.writeInteger("TolvanicLeft", 5);
        } catch (const SettingsError &e) {
            refused = true;
            QCOMPARE(QString::fromLatin1(e.what()), QStringLiteral("Failed to set data for 'TolvanicLeft'"));
        }
        QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        QVERIFY(refused);
    }

    // A FIFO would block the first read for ever; other kinds of file are no settings file either.
    // The store says so once, whatever it is asked first, and then acts as if nothing were stored.
    void pathThatIsNoRegularFileIsLeftAlone_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("writeFirst");
        QTest::newRow("FIFO, read first") << "fifo" << false;
        QTest::newRow("FIFO, write first") << "fifo" << true;
        QTest::newRow("symbolic link to a FIFO") << "link to fifo" << false;
        QTest::newRow("directory") << "directory" << true;
    }
    void pathThatIsNoRegularFileIsLeftAlone()
    {
        QFETCH(QString, kind);
        QFETCH(bool, writeFirst);
        const QString fifo = iniPath() + QStringLiteral(".fifo");
        // The FIFO is made under a side name in each row, then moved onto the settings path or
        // linked to from there. The directory row leaves it unused.
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        if (kind == QStringLiteral("fifo"))
            QVERIFY(QFile::rename(fifo, iniPath()));
        else if (kind == QStringLiteral("link to fifo"))
            QVERIFY(QFile::link(fifo, iniPath()));
        else
            QVERIFY(QDir().mkdir(iniPath()));

        IniStore ini(iniPath());
        SettingsStore &store = ini.store;
        const auto read = [&] { return store.readInteger("TolvanicLeft", 150); };
        const auto write = [&] { store.writeInteger("TolvanicLeft", 7); };
        try {
            // Both branches of the conditional must have the same type. write() returns nothing,
            // so the result of read() is cast to void to match.
            writeFirst ? write() : void(read());
            QFAIL("no error");
        } catch (const SettingsError &e) {
            // This message contains a path, which may hold characters outside Latin-1, so it is
            // decoded with the local encoding. The messages that name only a key are plain ASCII
            // and use fromLatin1.
            QCOMPARE(QString::fromLocal8Bit(e.what()),
                     QStringLiteral("Settings not used: \"%1\" is not a regular file").arg(iniPath()));
        }
        try {
            QCOMPARE(read(), 150);
            write();
            // The second read must still give 150: the 7 just written is neither stored nor
            // remembered in memory, though the write reports nothing.
            QCOMPARE(read(), 150);
        } catch (const SettingsError &e) {
            QFAIL(e.what()); // reported once is enough
        }
        const QFileInfo after(iniPath());
        // QFileInfo follows symbolic links, so in the link row these checks look at the FIFO
        // behind the link. A write that had put a regular file in its place would fail here.
        QVERIFY(!after.isFile());
        QVERIFY(after.exists());
    }

    // A settings file far past any real size would be read whole and rewritten at every write:
    // it is left alone, said once, and the defaults hold. Up to 1 MiB it is used.
    void oversizedFileIsLeftAlone_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("used");
        QTest::newRow("1 MiB") << qint64(1024 * 1024) << true;
        QTest::newRow("a byte more") << qint64(1024 * 1024 + 1) << false;
        QTest::newRow("2 MiB") << qint64(2 * 1024 * 1024) << false;
    }
    void oversizedFileIsLeftAlone()
    {
        QFETCH(qint64, size);
        QFETCH(bool, used);
        // The one real setting comes first and the rest is INI comment lines, so the size can be
        // set without changing what is stored.
        QByteArray body = "[Belwyn]\nTolvanicLeft=33\n";
        const QByteArray comment = ';' + QByteArray(1022, 'x') + '\n';
        while (body.size() + comment.size() <= size)
            body += comment;
        // Fills the remainder to the exact byte. For 1 MiB the first two lines take 25 bytes and
        // 1023 blocks of 1024 follow, making 1047577; 999 bytes are left, written as 998
        // semicolons and a newline. The subtraction needs at least one byte left over, which holds
        // for the three sizes used.
        body += QByteArray(size - body.size() - 1, ';') + '\n';
        QCOMPARE(body.size(), size);
        writeIni(body);

        IniStore ini(iniPath());
        SettingsStore &store = ini.store;
        if (used) {
            QCOMPARE(store.readInteger("TolvanicLeft", 150), 33);
            return;
        }
        try {
            store.readInteger("TolvanicLeft", 150);
            QFAIL("no error");
        } catch (const SettingsError &e) {
            QCOMPARE(QString::fromLocal8Bit(e.what()),
                     QStringLiteral("Settings not used: \"%1\" is larger than 1 MiB, far past any settings file; it is left as it is")
                         .arg(iniPath()));
        }
        try {
            QCOMPARE(store.readInteger("TolvanicLeft", 150), 150);
            store.writeInteger("TolvanicLeft", 7);
        } catch (const SettingsError &e) {
            QFAIL(e.what()); // reported once is enough
        }
        QFile after(iniPath());
        QVERIFY(after.open(QIODevice::ReadOnly));
        // Comparing the full contents shows that the write of 7 above changed nothing on disk.
        // QVERIFY is used on the plain comparison, so a mismatch is not printed as megabytes of
        // text.
        QVERIFY(after.readAll() == body);
    }

    // A value past any real size is not used, whatever it is read as; up to 1 KiB it is.
    void overlongValueGivesTheDefault_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("used");
        QTest::newRow("1 KiB") << 1024 << true;
        QTest::newRow("a byte more") << 1025 << false;
        QTest::newRow("100,000 bytes") << 100000 << false;
    }
    void overlongValueGivesTheDefault()
    {
        QFETCH(int, length);
        QFETCH(bool, used);
        // A run of digits is valid text at any length but far too big for an int. At 1024 bytes
        // the integer read is therefore only required not to throw, and just the text is compared
        // with what was stored.
        const QByteArray value(length, '7');
        writeIni("[Belwyn]\nTolvanicBaud=" + value + "\nTolvanicLeft=33\n");
        IniStore ini(iniPath());
        SettingsStore &store = ini.store;
        for (int kind = 0; kind < 2; ++kind) {
            try {
                const std::string read = kind == 0 ? store.readString("TolvanicBaud", "4800")
                                                   : std::to_string(store.readInteger("TolvanicBaud", 4800));
                // Getting this far means that no error was thrown, which is right only for a
                // length within the limit; the handler checks the opposite case. Both reads of a
                // too long value must throw, so this error is not limited to once per store.
                QVERIFY(used);
                if (kind == 0)
                    QCOMPARE(QByteArray::fromStdString(read), value);
            } catch (const SettingsError &e) {
                QVERIFY(!used);
                QCOMPARE(QString::fromLatin1(e.what()),
                         QStringLiteral("Value too long for 'TolvanicBaud' (over 1 KiB): the default is used"));
            }
        }
        QCOMPARE(store.readInteger("TolvanicLeft", 150), 33); // the other values stand
    }

    void symbolicLinkToARegularFileIsUsed()
    {
        writeIni("[Belwyn]\nTolvanicLeft=33\n");
        const QString link = iniPath() + QStringLiteral(".link");
        QVERIFY(QFile::link(iniPath(), link));
        IniStore ini(link);
        SettingsStore &store = ini.store;
        QCOMPARE(store.readInteger("TolvanicLeft", 150), 33);
        store.writeInteger("TolvanicTop", 44);
        // A new store reads through the link again, so the value has to come by way of the file
        // and not from the store that wrote it.
        QCOMPARE(IniStore(link).store.readInteger("TolvanicTop", 150), 44);
    }

    // A write puts a whole new file in the old one's place: a user's link stays a link, the
    // file keeps its permissions, missing folders are made, and nothing is left beside it.
    void writeReplacesTheFileInPlace_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("plain file") << "plain";
        QTest::newRow("through a symbolic link") << "link";
        QTest::newRow("private permissions") << "private";
        QTest::newRow("folders to make") << "folders";
    }
    void writeReplacesTheFileInPlace()
    {
        QFETCH(QString, how);
        // A folder of its own, not m_dir, because the test compares directory listings and files
        // of other rows would disturb them.
        QTemporaryDir dir;
        const QString target = dir.filePath(how == QStringLiteral("folders") ? QStringLiteral("a/b/Belwyn.ini")
                                                                             : QStringLiteral("Belwyn.ini"));
        QString used = target;
        if (how != QStringLiteral("folders")) {
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[Belwyn]\nTolvanicLeft=33\n");
        }
        if (how == QStringLiteral("link")) {
            used = dir.filePath(QStringLiteral("link.ini"));
            // A relative target is resolved from the folder of the link, so the bare file name is
            // enough. Code that resolved it from the working directory would write somewhere else.
            QVERIFY(QFile::link(QStringLiteral("Belwyn.ini"), used)); // relative, as users make them
        }
        if (how == QStringLiteral("private"))
            QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        // In the "folders" row the target does not exist yet, so this value means nothing there
        // and is not compared later.
        const QFileDevice::Permissions before = QFileInfo(target).permissions();
        const QStringList namesBefore = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);

        IniStore ini(used);
        ini.store.writeInteger("TolvanicTop", 44);

        // The value is read through the real file even when it was written through the link, so a
        // write that replaced the link with a file of its own would be caught.
        QCOMPARE(IniStore(target).store.readInteger("TolvanicTop", 150), 44);
        if (how != QStringLiteral("folders")) {
            QCOMPARE(IniStore(target).store.readInteger("TolvanicLeft", 150), 33);
            QCOMPARE(QFileInfo(target).permissions(), before);
            // Equal listings before and after show that no temporary file stayed behind.
            QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), namesBefore);
        } else {
            QCOMPARE(QDir(dir.filePath(QStringLiteral("a/b"))).entryList(QDir::Files), QStringList{"Belwyn.ini"});
        }
        if (how == QStringLiteral("link"))
            QCOMPARE(QFileInfo(used).symLinkTarget(), target);
    }

    void startupCaptureTickIsRemembered()
    {
        IniStore ini(iniPath());
        SettingsStore &store = ini.store;
        rememberCaptureTicked(false, store);
        // The first call with false comes before any file exists, and the file must still be
        // missing afterwards: not even a "0" is written.
        QVERIFY(!QFile::exists(iniPath()));
        rememberCaptureTicked(true, store);
        QCOMPARE(QString::fromStdString(store.readString("TolvanicLogStart", {})), QStringLiteral("1"));
        rememberCaptureTicked(false, store); // unticking writes nothing
        QCOMPARE(QString::fromStdString(store.readString("TolvanicLogStart", {})), QStringLiteral("1"));
    }

    void gridSettingKeepsEightCharacters()
    {
        IniStore ini(iniPath());
        SettingsStore &store = ini.store;
        StoredGridSetting grid(store);
        // Ten characters go in and the first eight are stored: "JO01AB23CD" becomes "JO01AB23".
        grid.writeGrid("JO01AB23CD");
        QCOMPARE(QString::fromStdString(store.readString("TolvanicGrid", {})), QStringLiteral("JO01AB23"));
        grid.writeGrid("");
        // The default "x" tells an empty stored value from a missing one. If writing "" removed
        // the key, "x" would come back.
        QCOMPARE(QString::fromStdString(store.readString("TolvanicGrid", "x")), QString());
    }
};

// This main creates a QCoreApplication without a GUI, so the tests need no display. The .moc file
// is included below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestSettingsStore)
#include "tst_settings_store.moc"
