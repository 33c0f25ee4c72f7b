// The real window's hint line (Label17) about the port itself, before any receiver speaks: what
// to do when no port is chosen or none is found, why a stored port was dropped at the start, why
// a name typed into the list opens nothing, and that an open port sends nothing.
// Pseudo-terminals stand in for receivers.
#include "app/form_widgets.h"
#include "app/main_window.h"
#include "link/port_link.h"
#include "serial/serial_test_support.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace tolvanic;
using tolvanic::test::MappedPty;

namespace {

const QString kChoose = QStringLiteral("Choose the receiver's port under Com Port");
const QString kNoPorts = QStringLiteral("No serial ports found: plug the receiver in, then press ReScan");

// The words of a refused opening for a COM number whose device is away; the test's map sends
// every number to a path that does not exist.
QString notThere(int n)
{
    const QString com = QStringLiteral("COM%1").arg(n);
    const QString device = QStringLiteral("/nonexistent/tolvanic-com%1").arg(n);
    return QStringLiteral("%1 (%2): the device is not there (%1 maps to %2: plug the receiver in, or map %1 "
                          "to its device with [PortMap] or TOLVANIC_%1)")
        .arg(com, device);
}

} // namespace

class TestPortHint : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_startDir;

    QString ini() const { return m_dir->filePath(QStringLiteral("Belwyn.ini")); }

    // Every COM number points nowhere unless a test plugs a pseudo-terminal in.
    void writeSettings(const QByteArray &belwyn)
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
    std::unique_ptr<MainWindow> shown()
    {
        auto w = std::make_unique<MainWindow>(WindowStartup{{}, ini().toStdString(), QCoreApplication::applicationFilePath()});
        w->show();
        return w;
    }
    static QString hint(MainWindow &w) { return w.form().Label17->isVisibleTo(&w) ? w.form().Label17->text() : QString(); }

private slots:
    void initTestCase() { m_startDir = QDir::currentPath(); }
    void init()
    {
        test::unplugAll();
        // No gpsd of the machine's own may join the port list: port 1 refuses at once.
        qputenv("TOLVANIC_GPSD", "127.0.0.1:1");
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir::setCurrent(m_dir->path()));
    }
    void cleanup()
    {
        QDir::setCurrent(m_startDir);
        test::unplugAll();
    }

    // What the line says once the window is up, and after a name is typed into the list.
    void atTheStart_data()
    {
        QTest::addColumn<QByteArray>("belwyn");
        QTest::addColumn<QList<int>>("plugged");
        QTest::addColumn<QString>("typed"); // nothing typed when empty
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("open");

        QTest::newRow("first start with ports") << QByteArray() << QList<int>{1, 5} << QString() << kChoose << false;
        QTest::newRow("first start without ports") << QByteArray() << QList<int>{} << QString() << kNoPorts << false;
        QTest::newRow("stored port present") << QByteArray("TolvanicPort=1\n") << QList<int>{1} << QString() << QString()
                                             << true;
        QTest::newRow("stored port away") << QByteArray("TolvanicPort=7\nTolvanicPortNo=COM7\n") << QList<int>{1}
                                          << QString() << notThere(7) << false;
        QTest::newRow("stored port away, no ports at all")
            << QByteArray("TolvanicPort=13\n") << QList<int>{} << QString() << notThere(13) << false;
        QTest::newRow("typed name of an absent port") << QByteArray("TolvanicPort=1\n") << QList<int>{1}
                                                      << QStringLiteral("COM7") << notThere(7) << false;
        QTest::newRow("typed text that is no port")
            << QByteArray("TolvanicPort=1\n") << QList<int>{1} << QStringLiteral("gps")
            << QStringLiteral("'gps' names no port: choose the receiver's port from the Com Port list") << false;
        QTest::newRow("typed name of a listed port") << QByteArray() << QList<int>{1, 5} << QStringLiteral("COM5")
                                                     << QString() << true;
    }
    void atTheStart()
    {
        QFETCH(QByteArray, belwyn);
        QFETCH(QList<int>, plugged);
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        QFETCH(bool, open);
        writeSettings(belwyn);
        std::vector<std::unique_ptr<MappedPty>> receivers;
        for (int n : plugged)
            receivers.push_back(std::make_unique<MappedPty>(n));
        auto w = shown();
        if (!typed.isEmpty()) {
            QLineEdit *edit = w->form().ComboBox1->lineEdit();
            edit->selectAll();
            QTest::keyClicks(edit, typed);
        }
        QCOMPARE(hint(*w), expected);
        QCOMPARE(w->serial()->isOpen(), open);
        // Whatever the line says, it is the hint line and nothing else: no box opens.
        for (QWidget *top : QApplication::topLevelWidgets())
            QVERIFY2(top == w.get() || !top->isVisible(), qPrintable(top->objectName()));
    }

    // The hint goes as soon as a port opens: picked from the list, or found by ReScan.
    void goesWhenAPortOpens()
    {
        writeSettings({});
        auto w = shown();
        QCOMPARE(hint(*w), kNoPorts);
        MappedPty com5(5);
        QTest::mouseClick(w->form().Button3, Qt::LeftButton);
        QVERIFY(w->serial()->isOpen());
        QCOMPARE(hint(*w), QString());
        QCOMPARE(w->form().ComboBox1->currentText(), QStringLiteral("COM5"));

        // A new start with the port stored: the window never asks.
        w->close();
        w = shown();
        QVERIFY(w->serial()->isOpen());
        QCOMPARE(hint(*w), QString());
    }

    void choosingFromTheListEndsTheQuestion()
    {
        writeSettings({});
        MappedPty com2(2);
        auto w = shown();
        QCOMPARE(hint(*w), kChoose);
        QComboBox *ports = w->form().ComboBox1;
        ports->setFocus();
        QTest::keyClick(ports, Qt::Key_Down); // the user picks COM2
        QCOMPARE(ports->currentText(), QStringLiteral("COM2"));
        QVERIFY(w->serial()->isOpen());
        QCOMPARE(hint(*w), QString());
    }

    // A stored port that opens and sends nothing: the line names it and what to check, within
    // a few seconds; the first sentence takes it away. The port is a link the test owns.
    void silentPortIsSaidUntilItSends()
    {
        writeSettings("TolvanicPort=1\n");
        PseudoTerminal receiver;
        QVERIFY(receiver.ok());
        const QString link = m_dir->filePath(QStringLiteral("gps"));
        QVERIFY(QFile::link(QString::fromStdString(receiver.slavePath()), link));
        qputenv(test::comVariable(1).constData(), QFile::encodeName(link));
        auto w = shown();
        QVERIFY(w->serial()->isOpen());
        QCOMPARE(hint(*w), QString());
        QTRY_COMPARE_WITH_TIMEOUT(hint(*w),
                                  QStringLiteral("No data from COM1 since it opened: check the receiver's power and cable, "
                                                 "and the COM number"),
                                  10000);
        QVERIFY(receiver.write("$GPGLL,4916.45,N,12311.12,W,225446,A,A*5E\r\n"));
        QTRY_COMPARE(hint(*w), QString());
    }
};

QTEST_MAIN(TestPortHint)
#include "tst_port_hint.moc"
