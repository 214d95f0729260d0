#include "app/CommandLine.h"

#include <QtTest>

using namespace tovali;
using Kind = StartupAction::Kind;

Q_DECLARE_METATYPE(StartupAction::Kind)

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void order_data();
    void order();
};

void TestCommandLine::order_data()
{
    QTest::addColumn<QStringList>("args"); // after the program path
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("value");

    // clang-format off
    QTest::newRow("nothing") << QStringList{} << Kind::run << "";
    QTest::newRow("stray words ignored") << QStringList{"hello", "-x"} << Kind::run << "";
    QTest::newRow("status") << QStringList{"--print-status"} << Kind::printStatus << "";
    QTest::newRow("status before sync test") << QStringList{"--selftest-sync", "--print-status"} << Kind::printStatus << "";
    QTest::newRow("status before show") << QStringList{"--print-status", "--show", "add"} << Kind::printStatus << "";
    QTest::newRow("sync test") << QStringList{"--selftest-sync", "--show"} << Kind::selfTestSync << "";
    QTest::newRow("launch test claude") << QStringList{"--selftest-launch", "claude"} << Kind::selfTestLaunch << "claude";
    QTest::newRow("launch test chatgpt") << QStringList{"--show", "--selftest-launch", "chatgpt"} << Kind::selfTestLaunch << "chatgpt";
    QTest::newRow("launch test capital C ignored") << QStringList{"--selftest-launch", "Claude"} << Kind::run << "";
    QTest::newRow("launch test without mode ignored") << QStringList{"--selftest-launch"} << Kind::run << "";
    QTest::newRow("only the first launch test counts") << QStringList{"--selftest-launch", "nope", "--selftest-launch", "claude"} << Kind::run << "";
    QTest::newRow("snapshot") << QStringList{"--snapshot", "/tmp/shots", "--show"} << Kind::snapshot << "/tmp/shots";
    QTest::newRow("snapshot last falls through to show") << QStringList{"--show", "add", "--snapshot"} << Kind::show << "add";
    QTest::newRow("show alone is the list") << QStringList{"--show"} << Kind::show << "list";
    QTest::newRow("show settings") << QStringList{"--show", "settings"} << Kind::show << "settings";
    QTest::newRow("page passed as typed") << QStringList{"--show", "Settings"} << Kind::show << "Settings";
    QTest::newRow("first show counts") << QStringList{"--show", "add", "--show", "list"} << Kind::show << "add";
    QTest::newRow("no equals forms") << QStringList{"--show=add", "--print-status=1"} << Kind::run << "";
    QTest::newRow("launch test with bad mode falls through to show") << QStringList{"--selftest-launch", "x", "--show", "hide"} << Kind::show << "hide";
    // clang-format on
}

void TestCommandLine::order()
{
    QFETCH(QStringList, args);
    QFETCH(Kind, kind);
    QFETCH(QString, value);
    const StartupAction action = chooseStartupAction(QStringList{"/usr/bin/tovali"} + args);
    QCOMPARE(action.kind, kind);
    QCOMPARE(action.value, value);
    if (kind == Kind::selfTestLaunch)
        QCOMPARE(rawValue(action.app), value);
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
