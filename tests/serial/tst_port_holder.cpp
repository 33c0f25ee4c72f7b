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
    void holder_data();
    void holder();
};

void TestPortHolder::holder_data()
{
    QTest::addColumn<QString>("held");     // "child", "child on the other device", "self" or "nobody"
    QTest::addColumn<bool>("askFile");     // ask for a regular file instead of the device
    QTest::addColumn<bool>("found");
    QTest::newRow("another process holds it") << "child" << false << true;
    QTest::newRow("another process holds another device") << "child on the other device" << false << false;
    QTest::newRow("only this process holds it") << "self" << false << false;
    QTest::newRow("nobody holds it") << "nobody" << false << false;
    QTest::newRow("not a device") << "child" << true << false;
}

void TestPortHolder::holder()
{
    QFETCH(QString, held);
    QFETCH(bool, askFile);
    QFETCH(bool, found);
    PseudoTerminal device(false);
    PseudoTerminal other(false);
    QVERIFY(device.ok() && other.ok());
    std::unique_ptr<test::HeldByChild> child;
    int selfFd = -1;
    if (held.startsWith(QLatin1String("child"))) {
        child = std::make_unique<test::HeldByChild>(held == QLatin1String("child") ? device.slavePath() : other.slavePath());
        QVERIFY(child->holding());
    } else if (held == QLatin1String("self")) {
        selfFd = ::open(device.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        QVERIFY(selfFd >= 0);
    }
    QTemporaryDir dir;
    const std::string asked = askFile ? dir.filePath(QStringLiteral("file")).toStdString() : device.slavePath();
    if (askFile) {
        QFile f(QString::fromStdString(asked));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }

    const std::optional<PortHolder> holder = findPortHolder(asked);
    if (selfFd >= 0)
        ::close(selfFd);
    QCOMPARE(holder.has_value(), found);
    if (!found)
        return;
    QCOMPARE(holder->pid, static_cast<int>(child->pid()));
    QFile comm(QStringLiteral("/proc/%1/comm").arg(child->pid()));
    QVERIFY(comm.open(QIODevice::ReadOnly));
    QCOMPARE(QByteArray::fromStdString(holder->name), comm.readAll().trimmed());
}

QTEST_GUILESS_MAIN(TestPortHolder)
#include "tst_port_holder.moc"
