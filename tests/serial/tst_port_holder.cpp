// Who holds a device, found through /proc, with real processes holding real pseudo-terminals.
#include "serial_test_support.h"

#include "serial/port_holder.h"
#include "serial/pseudo_terminal.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace tolvanic;

class TestPortHolder : public QObject {
    Q_OBJECT

private slots:
    void holders_data();
    void holders();
};

void TestPortHolder::holders_data()
{
    // Each child holds the device ("device") or the other one ("other"); "self": this process
    // holds the device too.
    QTest::addColumn<QStringList>("held");
    QTest::addColumn<bool>("askFile");  // ask for a regular file instead of the device
    QTest::addColumn<QList<int>>("found"); // indexes into the children
    QTest::newRow("another process holds it") << QStringList{"device"} << false << QList<int>{0};
    QTest::newRow("two processes, in pid order") << QStringList{"device", "other", "device"} << false << QList<int>{0, 2};
    QTest::newRow("another process holds another device") << QStringList{"other"} << false << QList<int>{};
    QTest::newRow("only this process holds it") << QStringList{"self"} << false << QList<int>{};
    QTest::newRow("nobody holds it") << QStringList{} << false << QList<int>{};
    QTest::newRow("not a device") << QStringList{"device"} << true << QList<int>{};
}

void TestPortHolder::holders()
{
    QFETCH(QStringList, held);
    QFETCH(bool, askFile);
    QFETCH(QList<int>, found);
    PseudoTerminal device(false);
    PseudoTerminal other(false);
    QVERIFY(device.ok() && other.ok());
    std::vector<std::unique_ptr<test::HeldByChild>> children;
    int selfFd = -1;
    for (const QString &what : held) {
        if (what == QLatin1String("self")) {
            selfFd = ::open(device.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
            QVERIFY(selfFd >= 0);
            continue;
        }
        // Not exclusive: a second holder of the same device must get it too.
        children.push_back(std::make_unique<test::HeldByChild>(
            what == QLatin1String("device") ? device.slavePath() : other.slavePath(), false));
        QVERIFY(children.back()->holding());
    }
    QTemporaryDir dir;
    const std::string asked = askFile ? dir.filePath(QStringLiteral("file")).toStdString() : device.slavePath();
    if (askFile) {
        QFile f(QString::fromStdString(asked));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }

    const std::vector<PortHolder> holders = findPortHolders(asked);
    if (selfFd >= 0)
        ::close(selfFd);
    std::vector<PortHolder> expected;
    for (const int i : found) {
        const pid_t pid = children[static_cast<std::size_t>(i)]->pid();
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        QVERIFY(comm.open(QIODevice::ReadOnly));
        expected.push_back(PortHolder{comm.readAll().trimmed().toStdString(), static_cast<int>(pid)});
    }
    QVERIFY(holders == expected);
}

QTEST_GUILESS_MAIN(TestPortHolder)
#include "tst_port_holder.moc"
