/*
 * Checks how command line parameters are joined into one option text and which switches are then
 * found in it. Each row's parameters go through BuildCmdOptions, and CoreOptions::make takes the
 * result; the joined text and three flags are compared.
 */
#include "core/cmd_options.h"

#include <QTest>

using namespace tolvanic;

class TestCmdOptions : public QObject {
    Q_OBJECT
private slots:
    void options_data()
    {
        QTest::addColumn<QStringList>("parameters");
        QTest::addColumn<QString>("cmdOptions");
        QTest::addColumn<bool>("reset");
        QTest::addColumn<bool>("average");
        QTest::addColumn<bool>("extended");
        QTest::newRow("none") << QStringList{} << "" << false << false << false;
        QTest::newRow("lower case, in order") << QStringList{"/xg", "/av"} << " /XG /AV" << false << true << true;
        // The reset flag follows from /R anywhere in the joined text: inside /RX here, and in the
        // middle of X/R in the next row.
        QTest::newRow("substring /RX") << QStringList{"/RX"} << " /RX" << true << false << false;
        QTest::newRow("substring x/r") << QStringList{"x/r"} << " X/R" << true << false << false;
        QTest::newRow("quoted blank is one parameter") << QStringList{"/x g"} << " /X G" << false << false << false;
        QTest::newRow("only a-z change case") << QStringList{"/äv"} << " /äV" << false << false << false;
    }
    void options()
    {
        QFETCH(QStringList, parameters);
        QFETCH(QString, cmdOptions);
        QFETCH(bool, reset);
        QFETCH(bool, average);
        QFETCH(bool, extended);
        std::vector<std::string> params;
        // Latin-1 makes ä a single byte outside a-z, which has to come through unchanged.
        for (const QString &p : parameters)
            params.push_back(p.toLatin1().toStdString());
        const CoreOptions o = CoreOptions::make(BuildCmdOptions(params));
        QCOMPARE(QString::fromLatin1(o.cmdOptions), cmdOptions);
        QCOMPARE(o.noSettings(), reset);
        QCOMPARE(o.average(), average);
        QCOMPARE(o.extendedGrid(), extended);
    }
};

QTEST_APPLESS_MAIN(TestCmdOptions)
#include "tst_cmd_options.moc"
