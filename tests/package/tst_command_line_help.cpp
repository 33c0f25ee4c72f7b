// --help and --version of the four programs as a user types them: real processes in an empty
// working directory, which must stay empty (asking for help opens no port, window or file).
#include "version_text.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Kept as a QByteArray so that joining it to a plain literal with + gives the type that the
// outStart column holds.
const QByteArray kVersion(tolvanic::kVersionText);

// A manual page's source as it reads: fonts switched off, escaped hyphens plain.
QByteArray manualText(const QString &page)
{
    // The macro is a string literal that the compiler joins to "/man/", so the page comes from the
    // source tree and not from an installed copy.
    QFile f(QStringLiteral(TOLVANIC_SOURCE_DIR "/man/") + page);
    // An unreadable page becomes empty text, which everyOptionEverywhere turns into a failure of
    // its own.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(f.readAll());
    // As a regular expression this is a backslash, an f and one of the four letters.
    // \fB\-\-port\fR becomes \-\-port here and --port on the next line. Left in, the B of \fB
    // would touch the option and the whole-word search would refuse it.
    text.remove(QRegularExpression(QStringLiteral("\\\\f[BIRP]")));
    text.replace(QStringLiteral("\\-"), QStringLiteral("-"));
    // .BR /XG | \-\-extended\-grid puts blanks between what the reader sees joined.
    text.replace(QStringLiteral(" | "), QStringLiteral("|"));
    return text.toUtf8();
}

QByteArray fileText(const QString &path)
{
    // A missing file and an empty one give the same result, so a caller that needs the text must
    // check for empty.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// QtTest runs each test slot once for every row of the slot with the same name and _data. The
// answers test checks status, output and leftovers of a run; everyOptionEverywhere searches the
// help text and the documents for option names. The programs' paths come in as macros from the
// build.
class TestCommandLineHelp : public QObject {
    Q_OBJECT
private slots:
    // An empty outStart or outEnd matches any output, so the rows with status 2 are decided by the
    // exit status and standard error.
    void answers_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("outStart"); // the first bytes of standard output
        QTest::addColumn<QByteArray>("outEnd");   // its last bytes
        QTest::addColumn<QByteArray>("err");      // all of standard error

        const QString cli = TOLVANIC_CLI;
        // Help is compared only at its two ends, so its middle can be reworded without touching
        // this row.
        QTest::newRow("tolvanic-cli --help")
            << cli << QStringList{"--help"} << 0 << QByteArray("usage: tolvanic-cli [--port COM<n>|DEVICE]")
            << QByteArray("See tolvanic-cli(1).\n") << QByteArray();
        QTest::newRow("tolvanic-cli --version") << cli << QStringList{"--version"} << 0
                                                << "tolvanic-cli " + kVersion + "\n" << QByteArray("\n") << QByteArray();
        // Nothing creates no-such.nmea in the fresh working directory. The row wants status 0 and
        // an empty standard error, so the version has to be answered without a complaint about
        // that file.
        QTest::newRow("tolvanic-cli --version beside a mode")
            << cli << QStringList{"--replay", "no-such.nmea", "--version"} << 0 << "tolvanic-cli " + kVersion + "\n"
            << QByteArray("\n") << QByteArray();
        // Standard error is compared whole: the line naming the argument, then the full usage. A
        // change to the usage text, even to its line breaks or indentation, has to be made here
        // too.
        QTest::newRow("tolvanic-cli unknown option")
            << cli << QStringList{"--colour"} << 2 << QByteArray() << QByteArray()
            << QByteArray("tolvanic-cli: unknown argument '--colour'\n"
                          "usage: tolvanic-cli [--port COM<n>|DEVICE] [--baud N] [--gpsd [HOST[:PORT]]]\n"
                          "                    [--replay FILE|-] [--json] [--no-log] [/AV|--average]\n"
                          "                    [/XG|--extended-grid] [/GN|--any-gnss] [--list-ports]\n"
                          "                    [--wsjtx [ADDRESS:PORT]] [--wsjtx-grid 4|6] [--js8call [HOST:PORT]]\n"
                          "                    [--share [ADDRESS:]PORT]\n");

        const QString replay = NMEA_REPLAY;
        // One string serves two rows: it opens the --help output and is all of standard error
        // after an unknown option. Unlike tolvanic-cli, no line naming the bad argument is
        // expected before it.
        const QByteArray replayUsage = "usage: nmea-replay FILE [--fast] [--loop] [--rate-hz N] [--now]\n";
        QTest::newRow("nmea-replay --help") << replay << QStringList{"--help"} << 0 << replayUsage
                                            << QByteArray("See nmea-replay(1).\n") << QByteArray();
        QTest::newRow("nmea-replay --version") << replay << QStringList{"--version"} << 0
                                               << "nmea-replay " + kVersion + "\n" << QByteArray("\n") << QByteArray();
        QTest::newRow("nmea-replay --version beside a file")
            << replay << QStringList{"no-such.nmea", "--version"} << 0 << "nmea-replay " + kVersion + "\n"
            << QByteArray("\n") << QByteArray();
        QTest::newRow("nmea-replay unknown option")
            << replay << QStringList{"--colour"} << 2 << QByteArray() << QByteArray() << replayUsage;

        const QString sample = MAKE_SAMPLE;
        const QByteArray sampleUsage = "usage: make-sample [--seconds N] > FILE\n";
        QTest::newRow("make-sample --help") << sample << QStringList{"--help"} << 0 << sampleUsage
                                            << QByteArray("See make-sample(1).\n") << QByteArray();
        QTest::newRow("make-sample --version") << sample << QStringList{"--version"} << 0
                                               << "make-sample " + kVersion + "\n" << QByteArray("\n") << QByteArray();
        QTest::newRow("make-sample unknown option")
            << sample << QStringList{"--colour"} << 2 << QByteArray() << QByteArray() << sampleUsage;

        // The window's rows must stay last, because the return below leaves out whatever follows
        // it.
        const QString window = TOLVANIC_APP;
        if (window.isEmpty())
            return; // built without the window
        QTest::newRow("tolvanic --help") << window << QStringList{"--help"} << 0
                                         << QByteArray("usage: tolvanic [/R] [/AV] [/XG] [/GN] [--data-folder]\n")
                                         << QByteArray("See tolvanic(1).\n") << QByteArray();
        QTest::newRow("tolvanic --version beside its own options")
            << window << QStringList{"/R", "/XG", "--version"} << 0 << "tolvanic " + kVersion + "\n"
            << QByteArray("\n") << QByteArray();
    }
    void answers()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QByteArray, outStart);
        QFETCH(QByteArray, outEnd);
        QFETCH(QByteArray, err);

        // Each row gets its own directory, so nothing left by one program can be blamed on the
        // next.
        QTemporaryDir work;
        QVERIFY(work.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Both variables point into the working directory, so a file made at either place shows up
        // in the listing at the end.
        env.insert("TOLVANIC_SETTINGS", work.filePath("Belwyn.ini"));
        env.insert("XDG_RUNTIME_DIR", work.path());
        QProcess p;
        p.setWorkingDirectory(work.path());
        p.setProcessEnvironment(env);
        p.start(program, args);
        // A program that ignored the request would open a window or wait for a receiver.
        if (!p.waitForFinished(30000))
            p.kill();
        // This comes before the exit code because QProcess gives a meaningful code only after a
        // normal exit.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), status);
        // Reading empties the process's buffer, so the output is kept for both checks and their
        // failure messages.
        const QByteArray out = p.readAllStandardOutput();
        QVERIFY2(out.startsWith(outStart), out.constData());
        QVERIFY2(out.endsWith(outEnd), out.constData());
        QCOMPARE(p.readAllStandardError(), err);
        // Hidden entries count as well, so a stray dot file fails the row. Comparing lists makes
        // the failure show a difference between names, not just a false condition.
        QCOMPARE(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    // Every option a program takes is named by its --help, its manual page and, for the two
    // front ends, the README.
    void everyOptionEverywhere_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("inReadme");
        QTest::addColumn<QStringList>("options");
        // These lists are kept by hand: an option is looked for only once it stands here.
        QTest::newRow("tolvanic-cli") << QStringLiteral(TOLVANIC_CLI) << "tolvanic-cli.1.in" << true
                                      << QStringList{"--port",    "--baud",          "--gpsd", "--replay",   "--json",
                                                     "--no-log",  "/AV",             "--average", "/XG",     "--extended-grid",
                                                     "/GN",       "--any-gnss",      "--list-ports", "--wsjtx", "--wsjtx-grid",
                                                     "--js8call", "--help",          "--version"};
        QTest::newRow("nmea-replay") << QStringLiteral(NMEA_REPLAY) << "nmea-replay.1.in" << false
                                     << QStringList{"--fast", "--loop", "--rate-hz", "--now", "--help", "--version"};
        QTest::newRow("make-sample") << QStringLiteral(MAKE_SAMPLE) << "make-sample.1.in" << false
                                     << QStringList{"--seconds", "--help", "--version"};
        const QString window = TOLVANIC_APP;
        if (!window.isEmpty())
            QTest::newRow("tolvanic") << window << "tolvanic.1.in" << true
                                      << QStringList{"/R", "/AV", "/XG", "/GN", "--data-folder", "--help", "--version"};
    }
    void everyOptionEverywhere()
    {
        QFETCH(QString, program);
        QFETCH(QString, page);
        QFETCH(bool, inReadme);
        QFETCH(QStringList, options);
        QProcess p;
        p.start(program, {QStringLiteral("--help")});
        // This is also false when the program cannot be started, so a wrong path fails here and
        // not as a missing option.
        QVERIFY(p.waitForFinished(30000));
        const QByteArray help = p.readAllStandardOutput();
        const QByteArray manual = manualText(page);
        // Checked apart from the options, so that an unreadable page is not reported as an
        // undocumented option.
        QVERIFY(!manual.isEmpty());
        const QByteArray readme = fileText(QStringLiteral(TOLVANIC_SOURCE_DIR "/README.md"));
        QVERIFY(!readme.isEmpty());
        // Whole words: --wsjtx must not pass on --wsjtx-grid alone.
        const auto names = [](const QByteArray &text, const QString &option) {
            // The character before the option must not be a hyphen, a word character or a slash,
            // and the one after must not be a hyphen or a word character. In "[--wsjtx
            // [ADDRESS:PORT]]" the bracket and the blank let --wsjtx match; in "--wsjtx-grid" the
            // hyphen after it does not. The option is escaped so that none of its characters act
            // as pattern syntax.
            const QRegularExpression word(QStringLiteral("(^|[^-\\w/])") + QRegularExpression::escape(option)
                                          + QStringLiteral("($|[^-\\w])"));
            return word.match(QString::fromUtf8(text)).hasMatch();
        };
        for (const QString &option : options) {
            QVERIFY2(names(help, option), qPrintable(option + " in --help"));
            QVERIFY2(names(manual, option), qPrintable(option + " in " + page));
            if (inReadme)
                QVERIFY2(names(readme, option), qPrintable(option + " in README.md"));
        }
    }
};

QTEST_GUILESS_MAIN(TestCommandLineHelp)
#include "tst_command_line_help.moc"
