// Installing an update with real files: an AppImage stand-in replaced atomically through the
// update window, left untouched by every failed download; the Debian package through the
// installer of updates (pkexec a stand-in that runs it, as root); how a copy learns how it was
// installed; and the maintainer script's output verified and installed end to end.
#include "FeedServer.h"
#include "InstallerStandins.h"
#include "Packages.h"
#include "TestEnv.h"
#include "UpdateFakes.h"

#include "core/IniDefaults.h"
#include "design/ButtonStyles.h"
#include "design/CircleButton.h"
#include "design/InkButton.h"
#include "design/MenuButton.h"
#include "design/SoftButton.h"
#include "design/SymbolView.h"
#include "design/TextButton.h"
#include "updates/SafeFetch.h"
#include "updates/Updater.h"
#include "updates/UpdaterController.h"
#include "updates/ui/UpdateStyle.h"
#include "updates/ui/UpdateView.h"
#include "updates/ui/UpdateWindow.h"

#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tovali;
using Kind = Installation::Kind;
using Stage = UpdateState::Stage;

namespace {

// The feed's path on the server. Its signature lies at the same path with ".sig" added, so
// /appcast.xml.sig, and both publish() and the maintainer script's test fill the two addresses as
// a pair.
const QString kFeed = QStringLiteral("/appcast.xml");
// What the installed program holds before an update. After a failed or cancelled download the file
// is compared with it byte for byte, and it doubles as the "other bytes" of the wrong signature.
const QByteArray kOld = "#!/bin/sh\necho old\n";

// A new program of some size, so the download takes several reads.
QByteArray newProgram()
{
    // The exit before the padding ends the script there, so a run prints "new" and nothing else,
    // whatever the padding holds.
    QByteArray p = "#!/bin/sh\necho new\nexit 0\n";
    // Each line takes 35 bytes and the digits of its number. With the 26 bytes of the script
    // proper, that makes 154916 bytes in all.
    for (int i = 0; i < 4000; ++i)
        p += "# padding line " + QByteArray::number(i) + " of the new version\n";
    return p;
}

// Tells a replaced file from one written in place: a rename over the path brings another inode, a
// write keeps the old one. A file that cannot be looked up gives 0, which also differs from any
// real inode, so the tests read the content as well.
ino_t inode(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

void makeExecutable(const QString& path)
{
    // The flags given are the whole mode, not an addition to it: rwxr-xr-x.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                    QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                    QFile::ExeOther);
}

// Counts how often the files of a folder are opened from now on, by anyone (inotify).
class Opens {
public:
    // Opening is counted from construction on; what was opened earlier stays unseen. Non-blocking
    // mode is what lets count() end: reading an empty queue returns -1 at once instead of waiting
    // for the next event.
    explicit Opens(const QString& folder)
        : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
          m_watch(::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_OPEN))
    {
    }
    // Closing the inotify descriptor drops its watch as well.
    ~Opens() { ::close(m_fd); }
    // Both calls give -1 on failure. A count of zero means something only while this is true, so
    // it has to be checked before the count is relied on.
    bool watching() const { return m_fd >= 0 && m_watch >= 0; }
    // The opens so far, of files (not of the folder itself).
    int count()
    {
        // The buffer is read as event structures, hence the alignment. It must hold at least one
        // event with the longest file name, or the read fails; 4096 bytes leave room for many.
        alignas(inotify_event) char buffer[4096];
        ssize_t n;
        while ((n = ::read(m_fd, buffer, sizeof buffer)) > 0) {
            // One read may bring several events, each of its own length, so the loop walks them by
            // size and not by index.
            for (char* p = buffer; p < buffer + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                // A folder's own opening arrives with IN_ISDIR set and is left out, so merely
                // listing the folder does not count.
                if ((e->mask & IN_OPEN) && !(e->mask & IN_ISDIR))
                    ++m_count;
                // The name follows the fixed part and len is its padded size. With 16 bytes of
                // structure and a len of 16, the next event begins 32 bytes further on.
                p += sizeof(inotify_event) + e->len;
            }
        }
        // Reading empties the queue, so the total is kept in the member and a second call adds to
        // the first one's count.
        return m_count;
    }

private:
    // Must stay declared before m_watch: members are initialised in the order of declaration, and
    // the watch is added to this descriptor.
    int m_fd;
    int m_watch;
    int m_count = 0;
};

// The surroundings of one update: a temporary folder of its own, a feed server, a key, and what
// the controller is told about this copy. A test sets the installation, puts the archive on the
// server, publishes the feed and only then builds a controller, which has to be destroyed before
// the fixture because it holds pointers and callbacks into it.
struct Fixture {
    // Declared first, because the folder and the defaults file below are both placed under its
    // root.
    TestEnv env;
    QString tmp = env.root() + QStringLiteral("/tmp");
    IniDefaults defaults{env.root() + QStringLiteral("/defaults.conf")};
    UpdateClock clock;
    FeedServer server;
    SigningKey key = SigningKey::tests();
    // The controller asks for this through a callback that reads the member at that moment, so a
    // test can assign it at any time before it is asked.
    Installation installation;
    // Programs the updater wanted started again. They are recorded and not run, so an entry here
    // is the sign that an installation went through.
    QStringList relaunched;
    // Read while the members are initialised, so before the constructor's body puts another value
    // in its place.
    QByteArray oldTmp = qgetenv("TMPDIR");

    Fixture()
    {
        // The folder has to exist before TMPDIR names it, since temporary files are created in it
        // but it is not made for them.
        QDir().mkpath(tmp);
        qputenv("TMPDIR", tmp.toUtf8());
    }
    // The variable belongs to the whole process, so without this the next test would start from
    // this fixture's folder.
    ~Fixture() { qputenv("TMPDIR", oldTmp); }

    // The stand-in for an installed AppImage.
    QString standIn()
    {
        const QString path = env.root() + QStringLiteral("/Apps/Tovali.AppImage");
        TestEnv::write(path, kOld);
        makeExecutable(path);
        // In order: the kind, the program to replace, no architecture, a folder that may be
        // written to, and no installer, which only the Debian package has.
        installation = {Kind::appImage, path, {}, true, {}};
        return path;
    }
    // Publishes one release 1.2.0 whose enclosure for the kind points at path.
    void publish(const QString& type, const QString& path, qint64 length,
                 const QByteArray& signature, const QString& url = {})
    {
        // The controller below runs as 0.1.0, so 1.2.0 is always an update for it. The two
        // versions differ on purpose: one is compared, the other is shown in the window.
        Feed::Item item;
        item.version = QStringLiteral("1.2.0");
        item.displayVersion = QStringLiteral("1.2");
        // Length and signature are passed through unchecked, so a caller can announce values that
        // do not fit the file served. A url given takes the place of the server's own address for
        // the path.
        item.archives.append(
            {type, url.isEmpty() ? server.url(path).toString() : url, length, signature});
        // Built once and used twice: the signature covers exactly these bytes, so the feed served
        // and the feed signed must be the same array.
        const QByteArray feed = Feed::document({item});
        server.set(kFeed, feed);
        server.set(kFeed + QStringLiteral(".sig"), key.sign(feed));
    }
    UpdaterController* controller(const QByteArray& publicKey = {})
    {
        // Without a parent, so the caller owns the result; the tests keep it in a unique_ptr
        // declared after the fixture, which destroys it first. An empty publicKey means the
        // fixture's key. There is no notification service here, and a relaunch is only written
        // down.
        return new UpdaterController(
            {QStringLiteral("0.1.0"), QStringLiteral("0.1.0"), server.url(kFeed).toString(),
             publicKey.isEmpty() ? key.publicKey : publicKey},
            {&defaults, &clock, nullptr, [this] { return installation; },
             [this](const QString& program) { relaunched.append(program); }, networkClient},
            nullptr);
    }
    // Download folders still lying in the temporary folder.
    QStringList leftovers() const
    {
        // Hidden and system entries are asked for too, so that nothing left behind under this
        // prefix goes unnoticed.
        return QDir(tmp).entryList({QStringLiteral("tovali-update-*")},
                                   QDir::AllEntries | QDir::Hidden | QDir::System);
    }
};

// Runs a user check and waits for the offer.
#define OFFERED(updater)                                                                           \
    do {                                                                                           \
        (updater).checkForUpdates();                                                               \
        QTRY_COMPARE((updater).state().stage, Stage::available);                                   \
    } while (false)

// Finds a button by its type and exact text, or gives null. The type has to be named by the
// caller, as it appears only in the result.
template <typename B> B* button(QWidget* root, const QString& text)
{
    // The search goes through all levels below root. A button counts as visible only if its
    // parents are shown too, so this finds nothing in a window that is still closed.
    for (B* b : root->findChildren<B*>()) {
        if (b->text() == text && b->isVisible())
            return b;
    }
    return nullptr;
}

} // namespace

// The class keeps no state: each test builds what it needs as local variables, so none depends on
// what an earlier one left.
class TestUpdateInstall : public QObject {
    Q_OBJECT

private slots:
    void appImageReplacedThroughTheWindow();
    void failedDownloadLeavesTheProgram_data();
    void failedDownloadLeavesTheProgram();
    void cancelStopsTheDownload();
    void debianPackageThroughTheInstaller_data();
    void debianPackageThroughTheInstaller();
    void sourceBuildOffersTheReleasePage();
    void installationDetected_data();
    void installationDetected();
    void maintainerScriptEndToEnd();
};

void TestUpdateInstall::appImageReplacedThroughTheWindow()
{
    Fixture f;
    const QString path = f.standIn();
    const QByteArray archive = newProgram();
    f.server.set(QStringLiteral("/Tovali-1.2.0.AppImage"), archive);
    f.publish(ArchiveType::appImage, QStringLiteral("/Tovali-1.2.0.AppImage"), archive.size(),
              f.key.sign(archive));
    std::unique_ptr<UpdaterController> controller(f.controller());
    Updater& updater = controller->updater();
    UpdateWindow window(updater);

    // A program already running from the old file keeps reading the old file.
    QFile running(path);
    // Opened but not yet read. The descriptor stays with the old inode, so the bytes read at the
    // end are the old ones only if the update put a new file under the name instead of writing
    // into this one.
    QVERIFY(running.open(QIODevice::ReadOnly));
    const ino_t before = inode(path);

    // The test never shows the window itself; the check has to bring it up.
    controller->checkForUpdates();
    QTRY_VERIFY(window.window().panel()->isVisible());
    QTRY_COMPARE(updater.state().stage, Stage::available);
    QCOMPARE(window.view()->title(), QStringLiteral("A new version of Tovali is available"));
    QCOMPARE(window.view()->subtitle(),
             QStringLiteral("Tovali 1.2 is available — you have 0.1.0."));
    // The window takes the height its content asks for, at the window's width, which leaves the
    // buttons their room.
    QVERIFY(window.view()->sizeHint().width() <= int(st::updateWindow.width));
    QTRY_COMPARE(window.window().panel()->size(),
                 QSize(int(st::updateWindow.width), window.view()->sizeHint().height()));
    QList<Stage> stages;
    // Connected after the offer, so the list begins with what the click on the button sets off.
    connect(&updater, &Updater::stateChanged, this, [&] { stages.append(updater.state().stage); });
    InkButton* install = button<InkButton>(window.view(), QStringLiteral("Install and Relaunch"));
    QVERIFY(install);
    // The click starts the download before it returns: the folder is looked for right below, with
    // no event loop in between.
    install->click();
    // The download, once made, is never opened again by name: what is checked is what is
    // copied, whatever is put in its place meanwhile.
    QCOMPARE(f.leftovers().size(), 1);
    Opens opens(f.tmp + u'/' + f.leftovers()[0]);
    QVERIFY(opens.watching());

    QTRY_COMPARE(f.relaunched, QStringList{path});
    // The folder is removed by now, but events already queued stay readable. The one that reports
    // the end of the watch lacks IN_OPEN and is not counted.
    QCOMPARE(opens.count(), 0);
    QVERIFY(!window.window().panel()->isVisible());
    stages.removeAll(Stage::downloading); // once more for every piece that arrived
    QCOMPARE(stages, (QList<Stage>{Stage::installing, Stage::idle}));
    QCOMPARE(TestEnv::read(path), archive);
    // The old inode is still held open by the running program, so its number cannot have been
    // given to the new file.
    QVERIFY(inode(path) != before);
    QCOMPARE(running.readAll(), kOld);
    QVERIFY(QFileInfo(path).permissions() & QFile::ExeOwner);
    // Running the file shows that it is complete and executable under its final name, not just
    // equal in content.
    QProcess run;
    run.start(path, {});
    QVERIFY(run.waitForFinished());
    QCOMPARE(run.readAllStandardOutput(), QByteArray("new\n"));
    QCOMPARE(f.leftovers(), QStringList());
    QCOMPARE(updater.state().stage, Stage::idle);
}

void TestUpdateInstall::failedDownloadLeavesTheProgram_data()
{
    QTest::addColumn<QString>("setup");
    // The text expected, with places in braces for what is known only at run time: sizes, the
    // deadline and the server's address. A star at the end means that only the text before it is
    // compared.
    QTest::addColumn<QString>("error");
    // clang-format off
    QTest::newRow("signed with another key") << "otherkey" << "the download's signature does not match this program's key; nothing was installed";
    // The right key, but a signature made over the old program, so a check of the key alone would
    // let it through.
    QTest::newRow("signature of other bytes") << "otherbytes" << "the download's signature does not match this program's key; nothing was installed";
    // For the 154916 bytes of the new program the feed announces 155016, and the message gives
    // both numbers.
    QTest::newRow("shorter than announced")  << "short"    << "the download is shorter than the feed announced ({size} of {size+100} bytes)";
    QTest::newRow("cut off in transfer")     << "cut"      << "the download *";
    QTest::newRow("longer than announced")   << "long"     << "the download is longer than the {size-100} bytes the feed announced";
    // The server does not say how much it sends, so the surplus shows only in the bytes as they
    // arrive, counted against the feed's length.
    QTest::newRow("longer, length unsaid")   << "longnolength" << "the download is longer than the {size-100} bytes the feed announced";
    QTest::newRow("not found")               << "404"      << "the download failed: the server answered 404 Not Found for {origin}Tovali-1.2.0.AppImage";
    // The feed is fetched as usual; just the address inside it is refused.
    QTest::newRow("not HTTPS")               << "http"     << "the download failed: the address http://tovali.example/Tovali-1.2.0.AppImage does not use HTTPS";
    QTest::newRow("a byte now and then")     << "slow"     << "the download failed: the transfer took longer than the {deadline} seconds allowed";
    // clang-format on
}

void TestUpdateInstall::failedDownloadLeavesTheProgram()
{
    QFETCH(QString, setup);
    QFETCH(QString, error);
    Fixture f;
    const QString path = f.standIn();
    const ino_t before = inode(path);
    const QByteArray archive = newProgram();
    const qint64 size = archive.size();
    const QString file = QStringLiteral("/Tovali-1.2.0.AppImage");
    // From here on the values describe a good update, and each branch below spoils one thing in
    // it, so the failure can have one cause only.
    FeedServer::Answer served = FeedServer::Answer::ok(archive);
    qint64 length = size;
    QByteArray signature = f.key.sign(archive);
    QString url;
    if (setup == u"otherkey") {
        // A newly made key, while the program goes on trusting the fixture's.
        signature = SigningKey().sign(archive);
    } else if (setup == u"otherbytes") {
        signature = f.key.sign(kOld);
    } else if (setup == u"short") {
        length = size + 100;
    } else if (setup == u"cut") {
        served.body = archive.left(size / 2);
        // The server promises the full size and delivers half, so the transfer itself breaks off;
        // the feed's length is right.
        served.announced = size;
    } else if (setup == u"long" || setup == u"longnolength") {
        // File and signature are in order here. Only the feed's number is 100 too small.
        length = size - 100;
        served.noLength = setup == u"longnolength";
    } else if (setup == u"404") {
        served = FeedServer::Answer::withStatus(404, "gone");
    } else if (setup == u"http") {
        url = QStringLiteral("http://tovali.example/Tovali-1.2.0.AppImage");
    } else if (setup == u"slow") {
        served.trickleMs = 50;
    }
    // Set after the branches, since they change the answer that is copied here.
    f.server.set(file, served);
    f.publish(ArchiveType::appImage, file, length, signature, url);
    std::unique_ptr<UpdaterController> controller(f.controller());
    Updater& updater = controller->updater();
    // The offer comes even in the failing cases, because the feed itself is correctly signed; the
    // archive is judged only once it is downloaded.
    OFFERED(updater);
    updater.install();
    // Seen without waiting, and for every row: even an address that is refused outright is
    // reported later, not from inside install().
    QCOMPARE(updater.state().stage, Stage::downloading);
    QVERIFY(!updater.canCheckForUpdates());
    // Reckoned from the announced length, not from what the server sends, just as the updater has
    // to do it; the message shows it in whole seconds.
    const qint64 deadline = SafeFetch::deadlineFor(length);
    if (setup == u"slow") {
        // The time allowed grows with the length the feed announced; up to then the download
        // goes on, however slowly.
        QTRY_VERIFY(updater.state().received > 0);
        // Waiting for the first bytes took real time but none on this clock, so nearly the whole
        // allowance is used up here in one step, and the last millisecond decides.
        f.clock.advance(deadline - 1);
        // Gives a failure that came too early the chance to show before the stage is looked at.
        QCoreApplication::processEvents();
        QCOMPARE(updater.state().stage, Stage::downloading);
        f.clock.advance(1);
    }
    QTRY_COMPARE(updater.state().stage, Stage::failed);

    // The order of the replacements does not matter: "{size}" with its closing brace does not
    // occur inside "{size+100}". For 154916 bytes the latter becomes 155016.
    error.replace(QStringLiteral("{size}"), QString::number(size))
        .replace(QStringLiteral("{size+100}"), QString::number(size + 100))
        .replace(QStringLiteral("{size-100}"), QString::number(size - 100))
        .replace(QStringLiteral("{deadline}"), QString::number(deadline / 1000))
        .replace(QStringLiteral("{origin}"), f.server.url(QStringLiteral("/")).toString());
    const QString got = updater.state().error;
    if (error.endsWith(u'*'))
        QVERIFY2(got.startsWith(error.chopped(1)), qPrintable(got));
    else
        QCOMPARE(got, error);
    // The failed state still carries the offer it failed on.
    QCOMPARE(updater.state().update->item.version, QStringLiteral("1.2.0"));
    QCOMPARE(TestEnv::read(path), kOld);
    // Same content and same inode: the program was not even replaced by a copy of itself.
    QCOMPARE(inode(path), before);
    QVERIFY(f.relaunched.isEmpty());
    // Not waited for: the folder must be gone by the time the failure is reported.
    QCOMPARE(f.leftovers(), QStringList());
    QVERIFY(updater.canCheckForUpdates());
}

void TestUpdateInstall::cancelStopsTheDownload()
{
    Fixture f;
    const QString path = f.standIn();
    const QByteArray archive = newProgram();
    const QString file = QStringLiteral("/Tovali-1.2.0.AppImage");
    FeedServer::Answer held = FeedServer::Answer::ok(archive);
    // The server sends the first half and then neither goes on nor ends, which keeps the download
    // open for as long as the test needs.
    held.hold = true;
    f.server.set(file, held);
    f.publish(ArchiveType::appImage, file, archive.size(), f.key.sign(archive));
    std::unique_ptr<UpdaterController> controller(f.controller());
    Updater& updater = controller->updater();
    OFFERED(updater);
    updater.install();
    // Half of it has arrived, into a private folder.
    QTRY_COMPARE(updater.state().received, qint64(archive.size() / 2));
    QCOMPARE(updater.state().total, qint64(archive.size()));
    const QStringList folders = f.leftovers();
    QCOMPARE(folders.size(), 1);
    // Qt keeps owner, user, group and others in one hexadecimal digit each. The expected flags
    // fill the first two and leave group and others at zero, which is mode 0700.
    QCOMPARE(QFileInfo(f.tmp + u'/' + folders[0]).permissions() & 0x7777,
             QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser |
                 QFile::WriteUser | QFile::ExeUser);

    updater.cancel();
    QCOMPARE(updater.state().stage, Stage::idle);
    // The stage falls back at once, while the transfer behind it may take a moment to end. Looking
    // at the stage again afterwards shows that the late end did not turn into a failure.
    QTRY_VERIFY(updater.canCheckForUpdates());
    QCOMPARE(updater.state().stage, Stage::idle);
    QCOMPARE(f.leftovers(), QStringList());
    QCOMPARE(TestEnv::read(path), kOld);
    QVERIFY(f.relaunched.isEmpty());
}

void TestUpdateInstall::debianPackageThroughTheInstaller_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("error");
    // clang-format off
    QTest::newRow("swapped by name while asked") << "rename"    << "";
    // Here the bytes change inside the file that is being sent, so the installer receives
    // something else than was checked before and has to find that out itself.
    QTest::newRow("written over while asked")    << "overwrite" << "installing the package failed: the package's signature does not match this program's key; nothing was installed";
    // 126 and 127 are the exit codes with which pkexec reports a dismissed prompt and a refused
    // authorization.
    QTest::newRow("prompt dismissed")            << "126"       << "the request for administrator rights was dismissed";
    QTest::newRow("not authorized")              << "127"       << "you are not allowed to install software on this computer";
    QTest::newRow("newer one installed")         << "newer"     << "installing the package failed: version 1.2.0 is not newer than the installed 2.0; nothing was installed";
    QTest::newRow("apt-get failed")              << "aptfails"  << "installing the package failed: apt-get ended with 100: E: Sub-process /usr/bin/dpkg returned an error code (1)";
    // clang-format on
}

// The whole way of a Debian update, with pkexec a stand-in that runs the tests' build of the
// installer as root, while another program of the user swaps the download during the prompt:
// what is installed is always the verified package, or nothing.
void TestUpdateInstall::debianPackageThroughTheInstaller()
{
    QFETCH(QString, setup);
    QFETCH(QString, error);
    if (::geteuid() != 0)
        QSKIP("the installer runs as root only; run the tests as root, as CI does");
    Fixture f;
    InstallerStandins standins;
    const QString arch = Packages::machine();
    // The last value is the tests' build of the installer, which the pkexec script below runs in
    // place of the one a package brings.
    f.installation = {Kind::debian, QStringLiteral("/usr/bin/tovali"), arch, false,
                      QStringLiteral(TOVALI_INSTALL_HELPER_TEST)};
    // Larger than what is read ahead into the pipe, so the swap comes while it is being sent.
    QByteArray marker(3 * 1024 * 1024, '\0');
    // Random bytes do not compress, so the package stays about as large as the marker; 3 MB of
    // zeros would shrink to almost nothing.
    randombytes_buf(marker.data(), size_t(marker.size()));
    const QByteArray package =
        Packages::build(QStringLiteral("tovali"), QStringLiteral("1.2.0"), arch, marker);
    // A higher version than the real one, so comparing versions would not keep it out; only the
    // signature can.
    const QByteArray evil = Packages::build(QStringLiteral("tovali"), QStringLiteral("9.9.9"), arch,
                                            QByteArray(marker.size(), 'e'));
    QVERIFY(!package.isEmpty() && !evil.isEmpty());
    const QString evilFile = f.env.root() + QStringLiteral("/evil.deb");
    TestEnv::write(evilFile, evil);
    if (setup == u"newer")
        standins.setInstalled(QStringLiteral("2.0"));
    else if (setup == u"aptfails")
        standins.setAptFails();

    // The start of two file names: the script writes its arguments to .args and creates .swapped
    // once the exchange is done.
    const QString record = f.env.root() + QStringLiteral("/pkexec");
    // With conv=notrunc the bytes go into the existing file from its beginning, without emptying
    // it first. The other way builds a second file and renames it over the first, so the inode
    // changes and the old bytes stay intact.
    const QString swap =
        setup == u"overwrite"
            ? QStringLiteral("dd if='%1' of=\"$f\" conv=notrunc status=none").arg(evilFile)
            : QStringLiteral("cp '%1' \"$f.new\" && mv -f \"$f.new\" \"$f\"").arg(evilFile);
    // Empty in the other rows, where the script goes on to the installer. An exit at this point
    // means that the installer is never started.
    const QString answer =
        setup == u"126" || setup == u"127" ? QStringLiteral("exit %1\n").arg(setup) : QString();
    const QString pkexec = f.env.makeProgram(QStringLiteral("pkexec"));
    // Anything but the two expected arguments ends with 127. The exchange comes before the
    // installer is started, so it always falls into the time of the prompt, and exec lets the
    // installer read the very input the script was given. All places are filled in one call, so a
    // percent sign inside an inserted text is not filled again.
    TestEnv::write(pkexec,
                   QStringLiteral("#!/bin/sh\n"
                                  "printf '%s\\n' \"$@\" > '%1.args'\n"
                                  "[ \"$#\" = 2 ] && [ \"$1\" = --disable-internal-agent ] && "
                                  "[ -x \"$2\" ] || exit 127\n"
                                  "for f in '%2'/tovali-update-*/*.deb; do %3; done\n"
                                  "touch '%1.swapped'\n"
                                  "%4"
                                  "TOVALI_HELPER_TOOLS='%5' TOVALI_HELPER_CACHE='%6' exec \"$2\"\n")
                       .arg(record, f.tmp, swap, answer, standins.tools(), standins.cache())
                       .toUtf8());
    const QString file = QStringLiteral("/tovali_1.2.0_%1.deb").arg(arch);
    f.server.set(file, package);
    f.publish(ArchiveType::debianPackage, file, package.size(), f.key.sign(package));
    std::unique_ptr<UpdaterController> controller(f.controller());
    Updater& updater = controller->updater();
    OFFERED(updater);
    QList<Stage> stages;
    connect(&updater, &Updater::stateChanged, this, [&] { stages.append(updater.state().stage); });
    updater.install();
    // Waits for the updater to be free again, since the rows end in different stages. Real
    // processes run in between, hence the longer limit.
    QTRY_VERIFY_WITH_TIMEOUT(updater.canCheckForUpdates(), 30000);

    // The arguments exactly, one on each line: the installer is given no path to the download.
    QCOMPARE(TestEnv::read(record + QStringLiteral(".args")),
             QByteArray("--disable-internal-agent\n" TOVALI_INSTALL_HELPER_TEST "\n"));
    // Without this a script that stopped early would look like an exchange that did no harm.
    QVERIFY(QFile::exists(record + QStringLiteral(".swapped")));
    // The privileged step is waited for in a stage of its own.
    stages.removeAll(Stage::downloading);
    // value() does not reach out of bounds if no stage was recorded.
    QCOMPARE(stages.value(0), Stage::installing);
    QCOMPARE(f.leftovers(), QStringList());
    // Holds after success and failure alike: the installer leaves no copy of the package behind.
    QCOMPARE(standins.inCache(), QStringList());
    if (error.isEmpty()) {
        QCOMPARE(standins.aptPackage(), package);
        QCOMPARE(f.relaunched, QStringList{"/usr/bin/tovali"});
        QCOMPARE(updater.state().stage, Stage::idle);
        return;
    }
    QCOMPARE(updater.state().stage, Stage::failed);
    QCOMPARE(updater.state().error, error);
    QVERIFY(f.relaunched.isEmpty());
    // Only in this row did apt-get get to run, and what it was handed was the verified package.
    // The other failures end before it.
    if (setup == u"aptfails")
        QCOMPARE(standins.aptPackage(), package);
    else
        QVERIFY(!standins.aptRan());
}

void TestUpdateInstall::sourceBuildOffersTheReleasePage()
{
    Fixture f;
    f.installation = {
        Kind::source, QStringLiteral("/home/me/src/tovali/build/tovali"), {}, false, {}};
    // Length and signature are not looked at here: the last line expects that the archive was
    // never asked for.
    f.publish(ArchiveType::appImage, QStringLiteral("/Tovali-1.2.0.AppImage"), 10, "c2ln");
    std::unique_ptr<UpdaterController> controller(f.controller());
    Updater& updater = controller->updater();
    UpdateWindow window(updater);
    OFFERED(updater);
    // Absent or merely hidden, button() does not tell which; either way nobody can press it.
    QVERIFY(!button<InkButton>(window.view(), QStringLiteral("Install and Relaunch")));
    InkButton* open = button<InkButton>(window.view(), QStringLiteral("Open Release Page"));
    QVERIFY(open && open->isEnabled());
    QSignalSpy page(window.view(), &UpdateView::releasePageRequested);
    // Install does nothing for such a copy.
    updater.install();
    QCOMPARE(updater.state().stage, Stage::available);
    // The page is the item's link (opening it is the desktop's; only the request is seen here).
    window.view()->disconnect(&window);
    open->click();
    QCOMPARE(page.count(), 1);
    QCOMPARE(page[0][0].toUrl(), QUrl(QStringLiteral("https://tovali.example/releases")));
    // Neither the offer nor install() fetched the archive.
    QVERIFY(f.server.count(QStringLiteral("/Tovali-1.2.0.AppImage")) == 0);
}

void TestUpdateInstall::installationDetected_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("writable");
    // clang-format off
    QTest::newRow("AppImage")                    << "appimage"       << int(Kind::appImage) << true;
    QTest::newRow("AppImage, folder read-only")  << "appimage-ro"    << int(Kind::appImage) << false;
    QTest::newRow("AppImage, started by a link") << "appimage-link"  << int(Kind::appImage) << true;
    // The variables of an AppImage are inherited by the programs it starts. They count only for a
    // program that lies inside the mounted folder.
    QTest::newRow("child of another AppImage")   << "inherited"      << int(Kind::source)   << false;
    QTest::newRow("Debian package")              << "debian"         << int(Kind::debian)   << false;
    QTest::newRow("built from source")           << "source"         << int(Kind::source)   << false;
    // clang-format on
}

void TestUpdateInstall::installationDetected()
{
    QFETCH(QString, setup);
    QFETCH(int, kind);
    QFETCH(bool, writable);
    // Permission bits do not bind root, so the folder would turn out writable. The Debian test
    // needs root, so one run cannot cover both.
    if (setup == u"appimage-ro" && ::geteuid() == 0)
        QSKIP("root may write into any folder");
    TestEnv env;
    // dpkg knows one program only.
    const QString dpkg = env.makeProgram(QStringLiteral("dpkg-query"));
    // Answers two questions: who owns a path, with "tovali:amd64: /usr/bin/tovali", and which
    // architecture that package has. The second is answered only if the package's name was taken
    // from the first together with its ":amd64".
    TestEnv::write(dpkg,
                   "#!/bin/sh\n"
                   "case \"$1\" in\n"
                   "  -S) [ \"$2\" = /usr/bin/tovali ] && echo 'tovali:amd64: /usr/bin/tovali' "
                   "&& exit 0; echo \"dpkg-query: no path found matching pattern $2\" >&2; "
                   "exit 1;;\n"
                   "  -W) [ \"$3\" = tovali:amd64 ] && printf amd64 && exit 0; exit 1;;\n"
                   "esac\nexit 2\n");
    const QString apps = env.root() + QStringLiteral("/Apps");
    const QString appImage = apps + QStringLiteral("/Tovali-0.1.0.AppImage");
    TestEnv::write(appImage, kOld);
    const QString appDir = env.root() + QStringLiteral("/mount/.mount_TovaliX");
    const QString inside = appDir + QStringLiteral("/usr/bin/tovali");
    TestEnv::write(inside, kOld);
    QProcessEnvironment pe;
    // Without further changes this is the row "source": a path no package owns, and no AppImage
    // variables.
    QString exe = inside;
    QString expectedProgram = inside;
    if (setup.startsWith(u"appimage") || setup == u"inherited") {
        pe.insert(QStringLiteral("APPIMAGE"), appImage);
        pe.insert(QStringLiteral("APPDIR"), appDir);
        // What is to be replaced is the AppImage file, not the program in the folder it is mounted
        // on.
        expectedProgram = appImage;
    }
    if (setup == u"appimage-link") {
        const QString link = env.home() + QStringLiteral("/bin/tovali");
        QDir().mkpath(QFileInfo(link).absolutePath());
        QVERIFY(QFile::link(appImage, link));
        // The expected program stays the file itself, so the link has to be followed; replacing
        // the link would leave the old file where it is.
        pe.insert(QStringLiteral("APPIMAGE"), link);
    }
    if (setup == u"appimage-ro")
        QFile::setPermissions(apps, QFile::ReadOwner | QFile::ExeOwner);
    if (setup == u"inherited") {
        // The variables still name the AppImage, but this program does not lie under APPDIR.
        exe = QStringLiteral("/usr/lib/some-other/tool");
        expectedProgram = exe;
    }
    if (setup == u"debian")
        exe = expectedProgram = QStringLiteral("/usr/bin/tovali");
    const Installation inst = Installation::detect(pe, exe);
    // Given back before the comparisons, because a failing one returns from the test at once and
    // would leave the folder read-only.
    QFile::setPermissions(apps, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(int(inst.kind), kind);
    QCOMPARE(inst.program, expectedProgram);
    QCOMPARE(inst.folderWritable, writable);
    QCOMPARE(inst.architecture, setup == u"debian" ? QStringLiteral("amd64") : QString());
    // What its package brings, at the path its polkit policy names.
    QCOMPARE(inst.installer,
             setup == u"debian" ? QStringLiteral(TOVALI_INSTALL_HELPER) : QString());
    // An AppImage needs a writable folder, as the new file is put beside the old one's name. The
    // Debian package does not, since its installer does the writing.
    const bool installs = setup == u"debian" || (kind == int(Kind::appImage) && writable);
    QCOMPARE(inst.installsArchives(), installs);
}

void TestUpdateInstall::maintainerScriptEndToEnd()
{
    Fixture f;
    const QString path = f.standIn();
    const QString work = f.env.root() + QStringLiteral("/release");
    QDir().mkpath(work);
    const QString script = QStringLiteral(TOVALI_SOURCE_DIR "/scripts/tovali-release");
    // Gives what the script printed, or "failed" after a timeout or an exit code other than 0, so
    // a caller's comparison fails with the script's own message in the log. File names are
    // relative to the work folder.
    const auto run = [&](const QStringList& args) -> QByteArray {
        QProcess p;
        p.setWorkingDirectory(work);
        p.start(script, args);
        if (!p.waitForFinished(30000) || p.exitCode() != 0) {
            qWarning() << args << p.readAllStandardError();
            return QByteArray("failed");
        }
        return p.readAllStandardOutput();
    };
    const QByteArray archive = newProgram();
    TestEnv::write(work + QStringLiteral("/Tovali-1.2.0-x86_64.AppImage"), archive);
    TestEnv::write(work + QStringLiteral("/notes.md"),
                   "## What is new\n\n- Faster **switching**\n");

    const QByteArray publicKey = run({"keygen", "release.key"}).trimmed();
    QVERIFY2(publicKey != "failed" && publicKey.size() == 44, publicKey.constData());
    // The mask covers group and others, so the secret key must be closed to both.
    QCOMPARE(QFileInfo(work + QStringLiteral("/release.key")).permissions() & 0x0077, 0);
    QCOMPARE(run({"public-key", "release.key"}).trimmed(), publicKey);
    const QString archiveUrl =
        f.server.url(QStringLiteral("/dl/Tovali-1.2.0-x86_64.AppImage")).toString();
    // The archive is given as the local file, an equals sign, and the address it will be
    // downloaded from.
    const QByteArray item =
        run({"item", "release.key", "--version", "1.2.0", "--display-version", "1.2", "--notes",
             "notes.md", "--link", "https://tovali.example/releases/1.2", "--archive",
             "Tovali-1.2.0-x86_64.AppImage=" + archiveUrl});
    QVERIFY2(item.contains("<item>"), item.constData());
    TestEnv::write(work + QStringLiteral("/1.2.0.xml"), item);
    // A good run prints nothing. The feed and its signature are read from files below.
    QCOMPARE(run({"feed", "release.key", "appcast.xml", "1.2.0.xml"}), QByteArray());

    f.server.set(kFeed, TestEnv::read(work + QStringLiteral("/appcast.xml")));
    f.server.set(kFeed + QStringLiteral(".sig"),
                 TestEnv::read(work + QStringLiteral("/appcast.xml.sig")));
    f.server.set(QStringLiteral("/dl/Tovali-1.2.0-x86_64.AppImage"), archive);
    // The program trusts the key the script made, so the fixture's own key plays no part: feed and
    // archive pass only if the script signed both properly.
    std::unique_ptr<UpdaterController> controller(f.controller(publicKey));
    Updater& updater = controller->updater();
    OFFERED(updater);
    // A reference into the updater's state, so it is used up before install() changes that state.
    const AppcastItem& offer = updater.state().update->item;
    QCOMPARE(offer.displayVersion, QStringLiteral("1.2"));
    QCOMPARE(offer.notesFormat, NotesFormat::markdown);
    QCOMPARE(offer.notes, QStringLiteral("## What is new\n\n- Faster **switching**"));
    QCOMPARE(offer.releasePage, QUrl(QStringLiteral("https://tovali.example/releases/1.2")));
    updater.install();
    QTRY_COMPARE(f.relaunched, QStringList{path});
    QCOMPARE(TestEnv::read(path), archive);
}

// The update window needs a full application object, which this main function brings.
QTEST_MAIN(TestUpdateInstall)
#include "tst_updateinstall.moc"
