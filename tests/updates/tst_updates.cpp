// The updater's checks against a feed server on 127.0.0.1: the probe's lines word for word, the
// ways a check fails, builds without updating, the daily schedule, and the version order.
#include "FeedServer.h"
#include "UpdateFakes.h"

#include "core/IniDefaults.h"
#include "updates/FeedCheck.h"
#include "updates/ProbeFile.h"
#include "updates/SafeFetch.h"
#include "updates/Updater.h"
#include "updates/UpdaterController.h"
#include "updates/Updates.h"
#include "updates/Version.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace tovali;
using Kind = Installation::Kind;

namespace {

// The signature is expected beside it, at this path with ".sig" added.
const QString kFeed = QStringLiteral("/appcast.xml");

// "version|display|kinds": kinds holds a for an AppImage, d for a Debian package.
Feed::Item item(const QString& row, const QUrl& origin, const SigningKey& key)
{
    // "1.3||a" gives "1.3", an empty display version and "a". The first two fields must be there;
    // a missing third one means an item without files.
    const QStringList f = row.split(u'|');
    Feed::Item i;
    i.version = f[0];
    i.displayVersion = f[1];
    // One archive for each letter, so "ad" offers both kinds. Any letter other than a makes a
    // Debian package.
    for (const QChar kind : f.value(2)) {
        const QString path = kind == u'a' ? QStringLiteral("/Tovali-%1.AppImage").arg(f[0])
                                          : QStringLiteral("/tovali_%1_amd64.deb").arg(f[0]);
        // The length and the signed text are made up. The checks here read the feed but do not
        // download an archive.
        i.archives.append({kind == u'a' ? ArchiveType::appImage : ArchiveType::debianPackage,
                           origin.resolved(QUrl(path)).toString(), 1000,
                           key.sign("archive " + path.toUtf8())});
    }
    return i;
}

// One copy of the program and its feed. Publish first, then build Updates from bundle() and
// platform(), and call listen() before probe(). The clock stands still until a test advances it,
// while the server's answers take real time. Updates gets pointers to the members here, so it has
// to be destroyed first.
struct Fixture {
    QTemporaryDir dir;
    IniDefaults defaults{dir.path() + QStringLiteral("/defaults.conf")};
    UpdateClock clock;
    RecordingNotifications notifications;
    FeedServer server;
    SigningKey key;
    // An AppImage in a writable folder, unless a test changes the kind.
    Installation installation{Kind::appImage, QStringLiteral("/opt/Tovali.AppImage"), {}, true, {}};
    // What the probe reported, one entry for each answer.
    QStringList lines;

    Updater::Platform platform()
    {
        // The installation is read when the updater asks for it, not copied now. No way to
        // relaunch is given, as nothing is installed in these tests.
        return {&defaults, &clock,       &notifications, [this] { return installation; },
                {},        networkClient};
    }
    BundleInfo bundle(const QString& feed = {}) const
    {
        // Null means the server's feed, while an empty string means no feed at all. The test of
        // unconfigured builds relies on the difference, so this cannot become isEmpty().
        return {QStringLiteral("0.1.0"), QStringLiteral("0.1.0"),
                feed.isNull() ? server.url(kFeed).toString() : feed, key.publicKey};
    }
    // Ends in a slash, so the expected lines write "{origin}Tovali-1.2.0.AppImage" without one.
    QUrl origin() const { return server.url(QStringLiteral("/")); }
    // The signer is given separately, so a feed can be signed by a key the program does not trust.
    void publish(const QByteArray& feed, const SigningKey& signer)
    {
        server.set(kFeed, feed);
        server.set(kFeed + QStringLiteral(".sig"), signer.sign(feed));
    }
    void publish(const QStringList& rows)
    {
        QList<Feed::Item> items;
        for (const QString& s : rows)
            items.append(item(s, origin(), key));
        // The feed and its archives are signed with the key that bundle() hands out.
        publish(Feed::document(items), key);
    }
    void listen(Updates& updates)
    {
        // Has to be set before probe(): a build without updating answers from inside that call.
        updates.probeResult = [this](const QString& line) { lines.append(line); };
    }
};

} // namespace

class TestUpdates : public QObject {
    Q_OBJECT

private slots:
    void addresses_data();
    void addresses();
    void versionOrder_data();
    void versionOrder();
    void probeFindsTheUpdateForThisCopy_data();
    void probeFindsTheUpdateForThisCopy();
    void probeReportsAFailedCheck_data();
    void probeReportsAFailedCheck();
    void unconfiguredBuilds_data();
    void unconfiguredBuilds();
    void debugFeedAddressTakesPrecedence();
    void mirrorsFollowTheUpdater();
    void checksOnceADay();
    void scheduledFindIsAnnouncedGently();
    void userCheckShowsEveryOutcome();
    void probeFileIsNeverWrittenThroughALink();
};

void TestUpdates::versionOrder_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    // Exactly -1, 0 or 1, as the result is compared by value and not just by sign.
    QTest::addColumn<int>("order");
    // clang-format off
    QTest::newRow("numbers, not text")    << "1.10"     << "1.9"      << 1;
    // As text "2.0" would come after "10.0"; as numbers, 2 is less than 10.
    QTest::newRow("major decides")        << "2.0"      << "10.0"     << -1;
    QTest::newRow("missing part is zero") << "1.2"      << "1.2.0"    << 0;
    QTest::newRow("one more part")        << "1.2.0.1"  << "1.2"      << 1;
    QTest::newRow("same")                 << "0.1.0"    << "0.1.0"    << 0;
    QTest::newRow("beta before release")  << "1.2b1"    << "1.2"      << -1;
    QTest::newRow("tag after a dash")     << "1.2-rc.1" << "1.2"      << -1;
    // Numbers inside a tag count as numbers too: 2 before 10, where text would say the opposite.
    QTest::newRow("tag numbers")          << "1.2b2"    << "1.2b10"   << -1;
    // The word decides before the number: a3 comes before b1 although 3 is greater than 1.
    QTest::newRow("tag words")            << "1.2a3"    << "1.2b1"    << -1;
    QTest::newRow("rc after beta")        << "1.2rc1"   << "1.2b9"    << 1;
    // The numbers 1.3 and 1.2.9 decide already at the second part, so the tag no longer matters.
    QTest::newRow("pre-release of next")  << "1.3b1"    << "1.2.9"    << 1;
    QTest::newRow("build metadata")       << "1.2+5"    << "1.2"      << 0;
    QTest::newRow("spaces")               << " 1.2 "    << "1.2"      << 0;
    // More digits than a 64-bit integer can hold, so a conversion that overflows or fails would
    // put it wrongly before 1.
    QTest::newRow("huge number")          << "99999999999999999999999" << "1" << 1;
    // Unicode counts these as numbers, yet they are not decimal digits and have no value to
    // convert. The order expected is that of their code points, U+00B2 before U+00B3.
    QTest::newRow("superscript tags")     << "9.0-²"    << "9.0-³"    << -1;
    QTest::newRow("roman numeral tags")   << "9.0-Ⅻ"    << "9.0-Ⅺ"    << 1;
    // One tag begins with the whole of the other; the longer one comes later.
    QTest::newRow("numeral after letters") << "9.0-rcⅫ" << "9.0-rc"   << 1;
    QTest::newRow("numeral tag, release") << "9.0-²"    << "9.0"      << -1;
    // clang-format on
}

void TestUpdates::versionOrder()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);
    QCOMPARE(compareVersions(a, b), order);
    // The opposite order must give the opposite sign, or sorting a feed would depend on the order
    // of its items.
    QCOMPARE(compareVersions(b, a), -order);
}

void TestUpdates::probeFindsTheUpdateForThisCopy_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("feed");
    QTest::addColumn<QString>("line");
    const int appImage = int(Kind::appImage), debian = int(Kind::debian),
              source = int(Kind::source);
    // One item above the 0.1.0 that is running and one below it, each with both kinds of file.
    const QStringList both{"1.2.0|1.2 Beta|ad", "0.0.9||ad"};
    // clang-format off
    QTest::newRow("AppImage copy")        << appImage << both << "found update 1.2 Beta (build 1.2.0), url: {origin}Tovali-1.2.0.AppImage";
    QTest::newRow("Debian copy")          << debian   << both << "found update 1.2 Beta (build 1.2.0), url: {origin}tovali_1.2.0_amd64.deb";
    // Such a copy can install neither file, so it still learns of the version but gets a dash for
    // the address.
    QTest::newRow("source build: no file") << source  << both << "found update 1.2 Beta (build 1.2.0), url: -";
    // Without a display version the version itself stands in both places.
    QTest::newRow("display version absent") << appImage << QStringList{"1.3||a"} << "found update 1.3 (build 1.3), url: {origin}Tovali-1.3.AppImage";
    QTest::newRow("newest by number")     << appImage << QStringList{"1.9||a", "1.10||a", "1.2||a"} << "found update 1.10 (build 1.10), url: {origin}Tovali-1.10.AppImage";
    // The highest version has only a Debian package, so an AppImage gets the highest among those
    // it can use.
    QTest::newRow("newer lacks our kind") << appImage << QStringList{"2.0||d", "1.5||a"} << "found update 1.5 (build 1.5), url: {origin}Tovali-1.5.AppImage";
    QTest::newRow("only other kinds")     << appImage << QStringList{"2.0||d"} << "no update: this is the latest version";
    // Older, equal, and a beta of the version that is running: none of them is greater than 0.1.0.
    QTest::newRow("downgrade ignored")    << appImage << QStringList{"0.0.9||a", "0.1.0||a", "0.1.0b2||a"} << "no update: this is the latest version";
    QTest::newRow("empty feed")           << debian   << QStringList{} << "no update: this is the latest version";
    // Both are pre-releases of 9.0. U+216B comes after U+00B2, so the second wins, and a copy
    // built from source is not held to a kind of file.
    QTest::newRow("numbers, not digits, in tags") << source << QStringList{"9.0-²||a", "9.0-Ⅻ||a"} << "found update 9.0-Ⅻ (build 9.0-Ⅻ), url: -";
    // The line break comes out as a backslash and an n, so a feed cannot make one answer look like
    // two lines.
    QTest::newRow("display version with a line break") << appImage << QStringList{"1.3|1.3\nTovali: forged|a"} << "found update 1.3\\nTovali: forged (build 1.3), url: {origin}Tovali-1.3.AppImage";
    // clang-format on
}

void TestUpdates::probeFindsTheUpdateForThisCopy()
{
    QFETCH(int, kind);
    QFETCH(QStringList, feed);
    QFETCH(QString, line);
    Fixture f;
    // Set before Updates is built, though the updater reads it through a callback anyway.
    f.installation.kind = Kind(kind);
    f.publish(feed);
    Updates updates(f.bundle(), f.platform());
    QVERIFY(updates.isConfigured());
    QVERIFY(updates.controller());
    // Handing the updater its own setting back at the start stores nothing.
    QVERIFY(!f.defaults.contains(Updater::kAutomaticKey));
    f.listen(updates);
    updates.probe();
    // The answer comes through the event loop, after feed and signature were fetched.
    QTRY_COMPARE(f.lines.size(), 1);
    QCOMPARE(f.lines[0], line.replace(QStringLiteral("{origin}"), f.origin().toString()));
    // A silent check shows nothing and announces nothing.
    QCOMPARE(updates.controller()->updater().state().stage, UpdateState::Stage::idle);
    QVERIFY(f.notifications.posted.isEmpty());
}

void TestUpdates::probeReportsAFailedCheck_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("line");
    // clang-format off
    QTest::newRow("server down")      << "down"      << "check failed: the feed could not be fetched: Connection refused";
    // The text names the address that failed, so feed and signature can be told apart.
    QTest::newRow("feed not found")   << "404"       << "check failed: the feed could not be fetched: the server answered 404 Not Found for {origin}appcast.xml";
    QTest::newRow("no signature")     << "nosig"     << "check failed: the feed's signature could not be fetched: the server answered 404 Not Found for {origin}appcast.xml.sig";
    QTest::newRow("other key")        << "otherkey"  << "check failed: the feed's signature does not match this program's key";
    QTest::newRow("changed after signing") << "changed" << "check failed: the feed's signature does not match this program's key";
    QTest::newRow("cut in transfer")  << "cut"       << "check failed: the feed could not be fetched: *";
    // The signature is right for these bytes, so it passes and the error comes from reading the
    // XML.
    QTest::newRow("signed, but cut")  << "signedcut" << "check failed: the feed could not be read: Premature end of document. (line 2)";
    QTest::newRow("garbled")          << "garbled"   << "check failed: the feed could not be read: Encountered incorrectly encoded content. (line 1)";
    QTest::newRow("not a feed")       << "html"      << "check failed: the feed could not be read: it is not an RSS document";
    QTest::newRow("over 1 MB")        << "big"       << "check failed: the feed is larger than 1 MB";
    QTest::newRow("over 1 MB, no length") << "bignolength" << "check failed: the feed is larger than 1 MB";
    QTest::newRow("plain HTTP")       << "http"      << "check failed: the feed could not be fetched: the address http://tovali.example/appcast.xml does not use HTTPS";
    QTest::newRow("sent off HTTPS")   << "redirect"  << "check failed: the feed could not be fetched: the server sent us on to http://tovali.example/appcast.xml, which does not use HTTPS";
    QTest::newRow("redirect loop")    << "loop"      << "check failed: the feed could not be fetched: too many redirects";
    QTest::newRow("endless redirects") << "chain"    << "check failed: the feed could not be fetched: too many redirects";
    // The seconds in these two lines have to agree with the constants of FeedCheck by which the
    // test moves the clock.
    QTest::newRow("slow feed")        << "slowfeed"  << "check failed: the feed could not be fetched: the transfer took longer than the 60 seconds allowed";
    QTest::newRow("slow signature")   << "slowsig"   << "check failed: the feed's signature could not be fetched: the transfer took longer than the 30 seconds allowed";
    // clang-format on
}

void TestUpdates::probeReportsAFailedCheck()
{
    QFETCH(QString, setup);
    QFETCH(QString, line);
    Fixture f;
    // A good feed with a good signature stands on the server first; each branch below spoils one
    // part of it.
    f.publish({"1.2||a"});
    const QByteArray good = Feed::document({item("1.2||a", f.origin(), f.key)});
    // Taken now, before the branch that stops the server.
    QString feedUrl = f.server.url(kFeed).toString();
    if (setup == u"down") {
        f.server.stop();
    } else if (setup == u"404") {
        f.server.set(kFeed, FeedServer::Answer::withStatus(404, "gone"));
    } else if (setup == u"nosig") {
        // The feed stays available, only its signature is missing.
        f.server.set(kFeed + QStringLiteral(".sig"), FeedServer::Answer::withStatus(404, ""));
    } else if (setup == u"otherkey") {
        f.publish(good, SigningKey());
    } else if (setup == u"changed") {
        // Works on a copy, so "good" stays as it is. The signature on the server still belongs to
        // the unchanged bytes.
        f.server.set(kFeed, QByteArray(good).replace("1.2", "9.9"));
    } else if (setup == u"cut") {
        FeedServer::Answer cut = FeedServer::Answer::ok(good.left(good.size() / 2));
        // The server announces the full length and then ends after half, so the transfer itself is
        // incomplete.
        cut.announced = good.size();
        f.server.set(kFeed, cut);
    } else if (setup == u"signedcut") {
        // Ends 20 bytes after the start of the first item, inside the document, and is then signed
        // with the right key.
        f.publish(good.left(good.indexOf("<item>") + 20), f.key);
    } else if (setup == u"garbled") {
        f.publish("\x1f\x8b garbage, not XML", f.key);
    } else if (setup == u"html") {
        f.publish("<html><body>Down for maintenance</body></html>", f.key);
    } else if (setup == u"big" || setup == u"bignolength") {
        QByteArray big = good;
        // An XML comment of 1 MB keeps the feed well formed, and it is signed below, so its size
        // is the one thing wrong with it.
        big.insert(big.indexOf("</channel>"), "<!--" + QByteArray(1024 * 1024, 'x') + "-->");
        f.publish(big, f.key);
        FeedServer::Answer answer = FeedServer::Answer::ok(big);
        answer.noLength = setup == u"bignolength";
        // Sets the same bytes again, this time with the choice of whether the server tells their
        // length; without it the limit can only be noticed while reading.
        f.server.set(kFeed, answer);
    } else if (setup == u"http") {
        feedUrl = QStringLiteral("http://tovali.example/appcast.xml");
    } else if (setup == u"redirect") {
        f.server.set(kFeed, FeedServer::Answer::redirect("http://tovali.example/appcast.xml"));
    } else if (setup == u"loop") {
        // The feed's address sends on to itself.
        f.server.set(kFeed, FeedServer::Answer::redirect(feedUrl.toUtf8()));
    } else if (setup == u"chain") {
        // Always on to another address, never an answer.
        for (int n = 0; n < 10; ++n)
            f.server.set(QStringLiteral("/hop%1").arg(n),
                         FeedServer::Answer::redirect(
                             f.server.url(QStringLiteral("/hop%1").arg(n + 1)).toEncoded()));
        // The feed leads to /hop0, and so on to /hop10, which has no answer set. The limit has to
        // stop the check before it gets there.
        f.server.set(
            kFeed, FeedServer::Answer::redirect(f.server.url(QStringLiteral("/hop0")).toEncoded()));
    }
    // A server that sends a byte now and then: the check's deadline ends it.
    const QString slow = setup == u"slowfeed"  ? kFeed
                         : setup == u"slowsig" ? kFeed + QStringLiteral(".sig")
                                               : QString();
    if (!slow.isEmpty()) {
        // The spaces after the signature make the answer longer, so the slow sending is not over
        // before the clock has been moved.
        FeedServer::Answer trickle = FeedServer::Answer::ok(
            setup == u"slowfeed" ? good : f.key.sign(good) + QByteArray(200, ' '));
        trickle.trickleMs = 100;
        f.server.set(slow, trickle);
        if (setup == u"slowsig")
            f.server.set(kFeed, good);
    }
    Updates updates(f.bundle(feedUrl), f.platform());
    f.listen(updates);
    QSignalSpy lastChecked(&updates, &Updates::lastCheckedChanged);
    updates.probe();
    if (!slow.isEmpty()) {
        // The clock may move only once the slow address has been asked for, or the time would pass
        // before that transfer has begun.
        QTRY_COMPARE(f.server.count(slow), 1);
        const qint64 deadline =
            setup == u"slowfeed" ? FeedCheck::kFeedDeadlineMs : FeedCheck::kSignatureDeadlineMs;
        // Time moves only on this clock: up to the deadline, the check keeps waiting.
        f.clock.advance(deadline - 1);
        // Lets a failure that came too soon reach the list before its size is compared.
        QCoreApplication::processEvents();
        QCOMPARE(f.lines.size(), 0);
        f.clock.advance(1);
    }
    QTRY_COMPARE(f.lines.size(), 1);
    line.replace(QStringLiteral("{origin}"), f.origin().toString());
    // Without the star the text is one character shorter, so asking for at least the full length
    // means that some reason must follow the colon.
    if (line.endsWith(u'*'))
        QVERIFY2(f.lines[0].startsWith(line.chopped(1)) && f.lines[0].size() >= line.size(),
                 qPrintable(f.lines[0]));
    else
        QCOMPARE(f.lines[0], line);
    // A failed check is no check: the date stays as it was.
    QCOMPARE(lastChecked.count(), 0);
    QVERIFY(!updates.lastChecked());
    // The updater is free for another try.
    QVERIFY(updates.canCheck());
}

void TestUpdates::unconfiguredBuilds_data()
{
    QTest::addColumn<bool>("key");
    QTest::addColumn<bool>("bundleFeed");
    // An invalid value means that no debug feed is set at all.
    QTest::addColumn<QVariant>("debugFeed");
    QTest::addColumn<bool>("configured");
    // clang-format off
    QTest::newRow("nothing")                  << false << false << QVariant()                 << false;
    QTest::newRow("feed without key")         << false << true  << QVariant()                 << false;
    // An address alone is never enough: without a key nothing the feed says could be checked.
    QTest::newRow("debug feed without key")   << false << false << QVariant("http://127.0.0.1/") << false;
    QTest::newRow("key without feed")         << true  << false << QVariant()                 << false;
    QTest::newRow("key and feed")             << true  << true  << QVariant()                 << true;
    QTest::newRow("key and debug feed")       << true  << false << QVariant("http://127.0.0.1/") << true;
    // clang-format on
}

void TestUpdates::unconfiguredBuilds()
{
    QFETCH(bool, key);
    QFETCH(bool, bundleFeed);
    QFETCH(QVariant, debugFeed);
    QFETCH(bool, configured);
    Fixture f;
    // Empty but not null, so bundle() takes it as "no feed" and does not fall back to the server's
    // address.
    BundleInfo bundle = f.bundle(bundleFeed ? f.server.url(kFeed).toString() : QString(""));
    if (!key)
        bundle.publicKey.clear();
    if (debugFeed.isValid())
        f.defaults.set(Updates::kDebugFeedKey, debugFeed);
    // Built after the debug feed is stored, because whether there is a controller is decided here.
    Updates updates(bundle, f.platform());
    QCOMPARE(updates.isConfigured(), configured);
    QCOMPARE(updates.controller() != nullptr, configured);
    QCOMPARE(updates.canCheck(), configured);
    // The rest concerns builds without an updater.
    if (configured)
        return;
    f.listen(updates);
    // Answered before the call returns, which is why the list is compared without waiting.
    updates.probe();
    // Reported at once, without any request.
    QCOMPARE(f.lines, QStringList{"updates not configured in this build"});
    QVERIFY(f.server.requests().isEmpty());
    // Without an updater the setting is only the published value: nothing is stored.
    QSignalSpy changed(&updates, &Updates::automaticallyChecksChanged);
    updates.setAutomaticallyChecks(false);
    // One change, so the published value was true before.
    QCOMPARE(changed.count(), 1);
    QVERIFY(!updates.automaticallyChecks());
    QVERIFY(!f.defaults.contains(Updater::kAutomaticKey));
    // Read afresh: a debug feed set later counts, though no updater was started.
    if (key) {
        f.defaults.set(Updates::kDebugFeedKey, QStringLiteral("http://127.0.0.1/"));
        QVERIFY(updates.isConfigured());
        // The answer to the question changed, but the controller is made at construction and not
        // later.
        QVERIFY(!updates.controller());
    }
}

void TestUpdates::debugFeedAddressTakesPrecedence()
{
    Fixture f;
    f.publish({"1.4||a"});
    // The address built in would fail the check, so finding 1.4 shows that the stored one was
    // used.
    f.server.set(QStringLiteral("/other.xml"), FeedServer::Answer::withStatus(404, ""));
    f.defaults.set(Updates::kDebugFeedKey, f.server.url(kFeed).toString());
    Updates updates(f.bundle(f.server.url(QStringLiteral("/other.xml")).toString()), f.platform());
    f.listen(updates);
    updates.probe();
    QTRY_COMPARE(f.lines.size(), 1);
    QVERIFY2(f.lines[0].startsWith(u"found update 1.4 (build 1.4)"), qPrintable(f.lines[0]));
    // The address built in is not even tried first.
    QCOMPARE(f.server.count(QStringLiteral("/other.xml")), 0);
}

void TestUpdates::mirrorsFollowTheUpdater()
{
    Fixture f;
    f.publish({"0.0.1||a"});
    f.defaults.set(Updater::kAutomaticKey, false);
    Updates updates(f.bundle(), f.platform());
    // Belongs to "updates", so the reference holds as long as that does.
    Updater& updater = updates.controller()->updater();
    // The updater's own stored setting comes through.
    QVERIFY(!updates.automaticallyChecks());
    QVERIFY(updates.canCheck());
    QVERIFY(!updates.lastChecked());

    QSignalSpy canCheck(&updates, &Updates::canCheckChanged);
    QSignalSpy lastChecked(&updates, &Updates::lastCheckedChanged);
    f.listen(updates);
    updates.probe();
    // No event loop has run since probe(), so the flag has to fall inside that call.
    QVERIFY(!updates.canCheck()); // while the check runs
    QTRY_COMPARE(f.lines.size(), 1);
    // Down as the check began and up again as it ended.
    QCOMPARE(canCheck.count(), 2);
    QVERIFY(updates.canCheck());
    QCOMPARE(lastChecked.count(), 1);
    // The clock has not moved, so the time of the check can be compared exactly.
    QCOMPARE(updates.lastChecked(), f.clock.wallTime());
    QCOMPARE(updater.lastUpdateCheckDate(), f.clock.wallTime());

    // Writing hands the value to the updater, which keeps it in the defaults.
    updates.setAutomaticallyChecks(true);
    QVERIFY(updater.automaticallyChecksForUpdates());
    QCOMPARE(f.defaults.object(Updater::kAutomaticKey).toBool(), true);

    // A second run reads back what the first one stored.
    Updates again(f.bundle(), f.platform());
    QCOMPARE(again.lastChecked(), f.clock.wallTime());
    QVERIFY(again.automaticallyChecks());
}

void TestUpdates::checksOnceADay()
{
    Fixture f;
    // Older than the running 0.1.0: every check succeeds but finds nothing, so no window or
    // announcement gets in the way.
    f.publish({"0.0.1||a"});
    const QString sig = kFeed + QStringLiteral(".sig");
    // The last check was two hours ago.
    f.defaults.set(Updater::kLastCheckKey,
                   f.clock.wallTime().addSecs(-2 * 3600).toString(Qt::ISODateWithMs));
    Updates updates(f.bundle(), f.platform());
    QSignalSpy lastChecked(&updates, &Updates::lastCheckedChanged);
    // The clock is moved in milliseconds.
    const qint64 second = 1000, minute = 60 * second, hour = 60 * minute;
    // A check that begins takes the can-check flag down at once, so the flag tells whether one
    // began while the clock moved. Once one has begun, the clock moves less than its deadline.

    // Due a day after the last one: not a minute before…
    f.clock.advance(22 * hour - minute);
    QVERIFY(updates.canCheck());
    // …but on time.
    f.clock.advance(minute + second);
    QVERIFY(!updates.canCheck());
    QTRY_COMPARE(lastChecked.count(), 1);
    // Just this one check, the feed and then its signature: the start of the program did not add
    // one of its own.
    QCOMPARE(f.server.requests(), (QStringList{kFeed, sig}));
    QCOMPARE(updates.lastChecked(), f.clock.wallTime());

    // The next one a day after that.
    f.clock.advance(24 * hour - minute);
    QVERIFY(updates.canCheck());
    // Adds up to 24 hours and one second after the last check.
    f.clock.advance(minute + second);
    QVERIFY(!updates.canCheck());
    QTRY_COMPARE(lastChecked.count(), 2);

    // A failed check is tried again an hour later, not at once.
    f.server.set(kFeed, FeedServer::Answer::withStatus(404, ""));
    f.clock.advance(24 * hour + second);
    QVERIFY(!updates.canCheck());
    // Waits for the flag and not for the date, since a failed check leaves the date alone.
    QTRY_VERIFY(updates.canCheck());
    QCOMPARE(f.server.count(kFeed), 3);
    // 58 minutes after the failure nothing has begun yet.
    f.clock.advance(hour - 2 * minute);
    QVERIFY(updates.canCheck());
    f.publish({"0.0.1||a"});
    // Completes the hour to the millisecond, as the clock stood still while the check was failing.
    f.clock.advance(2 * minute);
    QVERIFY(!updates.canCheck());
    QTRY_COMPARE(lastChecked.count(), 3);

    // Turned off, the schedule stops.
    updates.setAutomaticallyChecks(false);
    f.clock.advance(72 * hour);
    QVERIFY(updates.canCheck());
    // Two daily checks, the failed one and its repetition; three days without the schedule added
    // none.
    QCOMPARE(f.server.count(kFeed), 4);
    // And on again, it checks when due.
    updates.setAutomaticallyChecks(true);
    // The check is long overdue, but it comes after the short delay of a start and not at once.
    f.clock.advance(Updater::kFirstCheckDelayMs);
    QVERIFY(!updates.canCheck());
    QTRY_COMPARE(lastChecked.count(), 4);
}

void TestUpdates::scheduledFindIsAnnouncedGently()
{
    Fixture f;
    f.publish({"1.2.0|1.2|a"});
    Updates updates(f.bundle(), f.platform());
    Updater& updater = updates.controller()->updater();
    // Counts requests to open the window, which a quiet find must not make.
    QSignalSpy shown(&updater, &Updater::showRequested);
    QSignalSpy lastChecked(&updates, &Updates::lastCheckedChanged);
    int activations = 0;
    updates.activate = [&] { ++activations; };

    // The first check comes a minute after the start; it announces the find, nothing more.
    f.clock.advance(Updater::kFirstCheckDelayMs);
    QTRY_COMPARE(f.notifications.posted.size(), 1);
    // People are shown the display version, 1.2, and not 1.2.0.
    QCOMPARE(f.notifications.posted[0].summary, QStringLiteral("Tovali 1.2 is available"));
    QCOMPARE(updater.state().stage, UpdateState::Stage::idle);
    QCOMPARE(shown.count(), 0);

    // Clicking it opens the update window on the offer, with Tovali brought to the front.
    f.notifications.posted[0].activated();
    // There at once: the find was kept since the check, and no second one is needed to show it.
    QCOMPARE(updater.state().stage, UpdateState::Stage::available);
    QCOMPARE(updater.state().update->item.version, QStringLiteral("1.2.0"));
    QCOMPARE(shown.count(), 1);
    QCOMPARE(activations, 1);

    // Skipped, the version is not announced again by the next day's check.
    updater.skipThisVersion();
    // The version that is compared is stored, not the one displayed.
    QCOMPARE(f.defaults.object(Updater::kSkippedKey).toString(), QStringLiteral("1.2.0"));
    QCOMPARE(updater.state().stage, UpdateState::Stage::idle);
    f.clock.advance(Updater::kCheckIntervalMs);
    // The check itself did run; just its find was kept quiet.
    QTRY_COMPARE(lastChecked.count(), 2);
    QCOMPARE(f.notifications.posted.size(), 1);

    // A newer one is; without a notification service the window opens by itself.
    f.publish({"1.3.0|1.3|a"});
    // The service now turns the message down, so the updater has to fall back on the window.
    f.notifications.refuse = true;
    f.clock.advance(Updater::kCheckIntervalMs);
    // The second request in all; the first one came from the click.
    QTRY_COMPARE(shown.count(), 2);
    QCOMPARE(updater.state().update->item.version, QStringLiteral("1.3.0"));
    updater.remindLater();
    QCOMPARE(updater.state().stage, UpdateState::Stage::idle);
}

void TestUpdates::userCheckShowsEveryOutcome()
{
    Fixture f;
    f.publish({"0.0.1||a"});
    // Built without Updates around it, since only the controller's own command is used here.
    UpdaterController controller({QStringLiteral("0.1.0"), QStringLiteral("0.1.0"),
                                  f.server.url(kFeed).toString(), f.key.publicKey},
                                 f.platform(), nullptr);
    Updater& updater = controller.updater();
    QSignalSpy shown(&updater, &Updater::showRequested);
    controller.checkForUpdates();
    // The window shows that the check is running before any answer can have come.
    QCOMPARE(updater.state().stage, UpdateState::Stage::checking);
    QCOMPARE(shown.count(), 1);
    QTRY_COMPARE(updater.state().stage, UpdateState::Stage::upToDate);
    updater.dismiss();

    f.server.set(kFeed, FeedServer::Answer::withStatus(404, ""));
    controller.checkForUpdates();
    QTRY_COMPARE(updater.state().stage, UpdateState::Stage::failed);
    QCOMPARE(updater.state().error,
             QStringLiteral("the feed could not be fetched: the server answered 404 Not Found "
                            "for %1appcast.xml")
                 .arg(f.origin().toString()));
    updater.dismiss();

    // Cancelled, the window closes and the check's answer shows nowhere.
    f.publish({"1.2||a"});
    controller.checkForUpdates();
    // Cancelled before the event loop has run, so the answer with the new version is still on its
    // way.
    updater.cancel();
    QCOMPARE(updater.state().stage, UpdateState::Stage::idle);
    QTRY_VERIFY(updater.canCheckForUpdates());
    // Looked at a second time, now that the check has really ended: the version it found did not
    // bring the offer back.
    QCOMPARE(updater.state().stage, UpdateState::Stage::idle);

    controller.checkForUpdates();
    QTRY_COMPARE(updater.state().stage, UpdateState::Stage::available);
    // One each for the check that found nothing, the failed one and the cancelled one, and two for
    // the last, which makes five.
    QCOMPARE(shown.count(), 5); // once as the check began, once for the offer
}

// HTTPS anywhere; plain HTTP only to this machine, judged by the host as QUrl normalises it.
void TestUpdates::addresses_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("allowed");
    // clang-format off
    QTest::newRow("https") << "https://tovali.example/appcast.xml" << true;
    QTest::newRow("http elsewhere") << "http://tovali.example/appcast.xml" << false;
    QTest::newRow("http to 127.0.0.1") << "http://127.0.0.1:8080/appcast.xml" << true;
    QTest::newRow("http to 127.200.3.4") << "http://127.200.3.4/appcast.xml" << true;
    QTest::newRow("http to localhost") << "http://LocalHost/appcast.xml" << true;
    QTest::newRow("http to ::1") << "http://[::1]:8080/appcast.xml" << true;
    QTest::newRow("octal that is not loopback") << "http://0127.0.0.1/appcast.xml" << false;
    // Octal 0177 is 127, so this is 127.0.0.1.
    QTest::newRow("octal loopback, normalised") << "http://0177.0.0.1/appcast.xml" << true;
    // 127 times 16777216, plus 1, is 2130706433: the same address written as one number.
    QTest::newRow("one number, normalised") << "http://2130706433/appcast.xml" << true;
    // Comparing only the beginning of the text would take this name for the loopback address.
    QTest::newRow("a name that starts like it") << "http://127.0.0.1.tovali.example/appcast.xml" << false;
    QTest::newRow("next block") << "http://128.0.0.1/appcast.xml" << false;
    QTest::newRow("another scheme") << "ftp://127.0.0.1/appcast.xml" << false;
    // The right scheme is not enough; there has to be a host as well.
    QTest::newRow("no host") << "https:///appcast.xml" << false;
    // clang-format on
}

void TestUpdates::addresses()
{
    QFETCH(QString, url);
    QFETCH(bool, allowed);
    QCOMPARE(SafeFetch::isAllowed(QUrl(url)), allowed);
}

// Any program on the session bus can ask for a probe: with its file a link that leads nowhere,
// nothing is created where the link points.
void TestUpdates::probeFileIsNeverWrittenThroughALink()
{
    Fixture f;
    BundleInfo bundle = f.bundle();
    // Without a key the probe answers at once and the server is not needed.
    bundle.publicKey.clear();
    Updates updates(bundle, f.platform());
    const QString file = f.dir.path() + QStringLiteral("/debug-updates.txt");
    const QString target = f.dir.path() + QStringLiteral("/elsewhere.txt");
    // The target does not exist. Opening the link for writing in the ordinary way would create it.
    QVERIFY(QFile::link(target, file));
    probeUpdatesInto(updates, file);
    // Asks for the target by its own name, so the link, which may still be there, does not affect
    // the answer.
    QVERIFY(!QFileInfo::exists(target));
}

// No widgets are used in these tests, so they run without a display.
QTEST_GUILESS_MAIN(TestUpdates)
#include "tst_updates.moc"
