/*
 * Checks the wording of elapsed times row by row: the data method supplies an age in seconds and
 * the expected words, and the test turns that age into a moment before a fixed now.
 */
#include "panel/RelativeTime.h"

#include <QtTest>

using namespace tovali;

class TestRelativeTime : public QObject {
    Q_OBJECT
private slots:
    void inWords_data();
    void inWords();
};

void TestRelativeTime::inWords_data()
{
    QTest::addColumn<qint64>("secondsAgo");
    QTest::addColumn<QString>("words");
    // Typed qint64 so the products below match the column type, which Qt Test checks at run time.
    constexpr qint64 m = 60, h = 60 * m, d = 24 * h;
    // clang-format off
    QTest::newRow("just now") << qint64(0) << "now";
    QTest::newRow("in the future counts as now") << qint64(-30) << "now";
    QTest::newRow("seconds") << qint64(45) << "45 seconds ago";
    QTest::newRow("one minute") << m << "1 minute ago";
    QTest::newRow("minutes truncated") << 5 * m + 59 << "5 minutes ago";
    QTest::newRow("59 minutes") << 59 * m + 59 << "59 minutes ago";
    QTest::newRow("one hour") << h << "1 hour ago";
    QTest::newRow("hours") << 23 * h + 59 * m << "23 hours ago";
    QTest::newRow("one day is yesterday") << d << "yesterday";
    QTest::newRow("days") << 6 * d + 23 * h << "6 days ago";
    QTest::newRow("one week") << 7 * d << "last week";
    // 29 days hold four full weeks (28 days); the month wording starts one day later.
    QTest::newRow("weeks") << 29 * d << "4 weeks ago";
    QTest::newRow("one month") << 30 * d << "last month";
    QTest::newRow("months") << 200 * d << "6 months ago";
    QTest::newRow("one year") << 365 * d << "last year";
    QTest::newRow("years") << 3 * 365 * d << "3 years ago";
    // clang-format on
}

void TestRelativeTime::inWords()
{
    QFETCH(qint64, secondsAgo);
    QFETCH(QString, words);
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000);
    // A negative age lands after now: -30 gives now plus 30 seconds.
    QCOMPARE(RelativeTime::inWords(now.addSecs(-secondsAgo), now), words);
}

QTEST_GUILESS_MAIN(TestRelativeTime)
#include "tst_relativetime.moc"
