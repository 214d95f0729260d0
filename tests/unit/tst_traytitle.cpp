/*
 * Checks how TrayTitle::shortened fits a name to 16 characters: up to 16 stay whole, and a longer
 * name keeps its first 15 and gains an ellipsis. The rows count what a reader sees as one
 * character, not UTF-16 units.
 */
#include "core/TrayTitle.h"

#include <QtTest>

using namespace tovali;

class TestTrayTitle : public QObject {
    Q_OBJECT
private slots:
    void shortened_data();
    void shortened();
};

void TestTrayTitle::shortened_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    const QString flag = QString::fromUtf8("\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7");  // 🇫🇷
    const QString thumb = QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"); // 👍🏽
    // clang-format off
    QTest::newRow("short") << "Work" << "Work";
    QTest::newRow("16 characters whole") << "ABCDEFGHIJKLMNOP" << "ABCDEFGHIJKLMNOP";
    QTest::newRow("17 characters cut") << "ABCDEFGHIJKLMNOPQ" << "ABCDEFGHIJKLMNO…";
    QTest::newRow("16 flags whole") << flag.repeated(16) << flag.repeated(16);
    QTest::newRow("17 skin-toned emoji cut") << thumb.repeated(17) << thumb.repeated(15) + "…";
    // An e with its accent is two units but one visible character: 17 pairs are 34 units, and 15
    // pairs are kept.
    QTest::newRow("combining marks count once") << QString("e\u0301").repeated(17) << QString("e\u0301").repeated(15) + "…";
    QTest::newRow("empty") << "" << "";
    // clang-format on
}

void TestTrayTitle::shortened()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QCOMPARE(TrayTitle::shortened(name), shown);
}

QTEST_GUILESS_MAIN(TestTrayTitle)
#include "tst_traytitle.moc"
