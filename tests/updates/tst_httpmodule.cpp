// The download module as the program loads it: found only as a regular file in the folders it is
// given, refused with a reason otherwise, and, once loaded, fetching through SafeFetch from a
// server on 127.0.0.1.
#include "app/HttpModule.h"
#include "platform/Clock.h"
#include "platform/linux/LinuxPlatform.h"
#include "updates/SafeFetch.h"

#include "updates/FeedServer.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tovali;

class TestHttpModule : public QObject {
    Q_OBJECT
private slots:
    void refused_data();
    void refused();
    void fetchesThroughTheModule();
};

void TestHttpModule::refused_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("reason");
    // clang-format off
    QTest::newRow("missing") << "" << "is not installed beside it";
    QTest::newRow("a link to the real one") << "link" << "is not installed beside it";
    QTest::newRow("a linked folder holding the real one") << "linked folder" << "is not installed beside it";
    QTest::newRow("not a library") << "garbage" << "could not be loaded";
    // clang-format on
}

void TestHttpModule::refused()
{
    QFETCH(QString, content);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QString folder = dir.path();
    const QString path = dir.filePath("tovali-http.so");
    if (content == "linked folder") {
        folder = dir.filePath("lib");
        QVERIFY(QFile::link(QFileInfo(QStringLiteral(TOVALI_HTTP_MODULE)).absolutePath(), folder));
    } else if (content == "link") {
        QVERIFY(QFile::link(QStringLiteral(TOVALI_HTTP_MODULE), path));
    } else if (content == "garbage") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("\x7f"
                "ELF but nothing else");
    }
    QString why;
    QVERIFY(!loadHttpModuleFrom({folder}, &why));
    QVERIFY2(why.contains(reason), qPrintable(why));
}

void TestHttpModule::fetchesThroughTheModule()
{
    QTemporaryDir empty;
    QString why;
    // The first folder that holds it counts; the ones before without it are passed over.
    const auto client = loadHttpModuleFrom(
        {empty.path(), QFileInfo(QStringLiteral(TOVALI_HTTP_MODULE)).absolutePath()}, &why);
    QVERIFY2(client, qPrintable(why));

    FeedServer server;
    server.set("/feed.xml", QByteArray("<rss/>"));
    server.set("/moved.xml", FeedServer::Answer::redirect(server.url("/feed.xml").toEncoded()));
    server.set("/big.xml", QByteArray(2000, 'x'));
    const auto clock = createClock();
    const auto fetch = [&](const QString& path, qint64 limit) {
        SafeFetch fetch(*client, *clock, server.url(path), limit, SafeFetch::deadlineFor(limit),
                        nullptr);
        QSignalSpy finished(&fetch, &SafeFetch::finished);
        // Fails the test if nothing ends it; the fetch's own stall limit is far longer.
        [&] { QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000); }();
        const auto error = finished.value(0).value(0).value<std::optional<QString>>();
        return error ? *error : QString::fromUtf8(fetch.bytes());
    };
    QCOMPARE(fetch("/feed.xml", 1000), QString("<rss/>"));
    QCOMPARE(fetch("/moved.xml", 1000), QString("<rss/>"));
    QVERIFY(fetch("/absent.xml", 1000).startsWith("the server answered 404"));
    QCOMPARE(fetch("/big.xml", 1000),
             QString("the server announced 2000 bytes, more than the 1000 bytes allowed"));
}

QTEST_GUILESS_MAIN(TestHttpModule)
#include "tst_httpmodule.moc"
