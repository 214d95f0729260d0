/*
 * Checks that Settings, and the IniDefaults file store beneath it, keep the user's choices through
 * restarts, hand edits and damaged or hostile files. Each test creates a TestEnv before touching a
 * path, then an IniDefaults on that path, then a Settings that works on it. What reached the disk
 * is judged through a second IniDefaults on the same path or by reading the raw bytes, not by
 * asking the object that wrote. Cases in which a FIFO could block the reader run inside
 * Forked::run, which hands back the number of failed expectations, so 0 means success.
 */
#include "Forked.h"
#include "Planted.h"
#include "TestEnv.h"

#include "core/IniDefaults.h"
#include "core/Settings.h"
#include "platform/SystemLog.h"

#include <QSignalSpy>

#include <atomic>
#include <fcntl.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

using namespace tovali;

// Qt Test runs each private slot as a test. A slot ending in _data is called first to fill the
// table for its namesake, which then runs once per row.
class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void freshSystem();
    void assignmentWritesAndPublishes();
    void survivesRestart();
    void deletedKeyReadsRegistered();
    void garbledFileKeptAside();
    void defaultsFileChecked_data();
    void defaultsFileChecked();
    void checkedBeforeEachWrite();
    void readOnceThroughOneOpen();
    void fifoSwappedInNeverHangs_data();
    void fifoSwappedInNeverHangs();
    void handEditsKept();
};

namespace {

// How often the file was opened since the last call, as inotify saw it. Closes are watched too,
// since inotify merges two opens in a row into one event.
class OpenCounter {
public:
    // The watch is on the folder, not the file, so it goes on counting after the file is replaced
    // by a rename, which would leave a watch on the old inode. The folder must already exist.
    explicit OpenCounter(const QString& file)
        : m_name(QFile::encodeName(QFileInfo(file).fileName())),
          m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        ::inotify_add_watch(m_fd, QFile::encodeName(QFileInfo(file).absolutePath()).constData(),
                            IN_OPEN | IN_CLOSE);
    }
    ~OpenCounter() { ::close(m_fd); }
    // Reading drains the queue, so each call starts again from zero. The descriptor is
    // non-blocking: once no event is left, read() returns -1 and the loop ends instead of waiting.
    int opens()
    {
        int count = 0;
        // The kernel fills this with inotify_event records that are read in place, so the buffer
        // needs their alignment.
        alignas(inotify_event) char buffer[4096];
        ssize_t n;
        while ((n = ::read(m_fd, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // Events for the folder itself carry no name (len is 0), and other files in the
                // folder have other names; neither may count. The comparison stops at the first
                // NUL, so the padding after the name does no harm.
                if ((event->mask & IN_OPEN) && event->len && m_name == event->name)
                    ++count;
                // Records vary in length: a fixed header and then len bytes of padded name. With a
                // 16-byte header and a len of 16, the next record starts 32 bytes further on.
                at += ssize_t(sizeof(inotify_event)) + event->len;
            }
        }
        return count;
    }

private:
    QByteArray m_name;
    int m_fd;
};

} // namespace

void TestSettings::freshSystem()
{
    TestEnv env;
    IniDefaults defaults(Paths::defaultsFile());
    Settings s(defaults);
    // With no file on disk both settings read true, which is the registered value the later tests
    // rely on.
    QVERIFY(s.shareSessions());
    QVERIFY(s.showNameInTray());
    // Registered defaults are never written.
    QVERIFY(!QFileInfo::exists(Paths::defaultsFile()));
}

void TestSettings::assignmentWritesAndPublishes()
{
    TestEnv env;
    IniDefaults defaults(Paths::defaultsFile());
    Settings s(defaults);
    QSignalSpy share(&s, &Settings::shareSessionsChanged);
    QSignalSpy name(&s, &Settings::showNameInTrayChanged);
    s.setShareSessions(true); // the value it already has
    // Assigning is what counts, not changing: setting true over true still emits once and still
    // writes the key, so the choice is on disk from then on.
    QCOMPARE(share.size(), 1);
    QVERIFY(IniDefaults(Paths::defaultsFile()).contains("shareSessions"));
    s.setShowNameInTray(false);
    QCOMPARE(name.size(), 1);
    // The signal carries the new value as its first argument.
    QCOMPARE(name.first().first().toBool(), false);
    QVERIFY(!s.showNameInTray());
}

void TestSettings::survivesRestart()
{
    // The inner scope destroys the first pair before the second is built, so the values can only
    // come from the file.
    TestEnv env;
    {
        IniDefaults defaults(Paths::defaultsFile());
        Settings s(defaults);
        s.setShowNameInTray(false);
        s.setShareSessions(false);
    }
    Paths::resetForTesting(); // a new process
    IniDefaults againDefaults(Paths::defaultsFile());
    Settings again(againDefaults);
    QVERIFY(!again.showNameInTray());
    QVERIFY(!again.shareSessions());
}

void TestSettings::deletedKeyReadsRegistered()
{
    TestEnv env;
    {
        IniDefaults defaults(Paths::defaultsFile());
        Settings s(defaults);
        s.setShowNameInTray(false);
    }
    {
        IniDefaults outside(Paths::defaultsFile());
        // The tray setting is stored under the key showNameInMenuBar, not under its method's name.
        // Using another key would lose the choices already saved in users' files.
        outside.remove("showNameInMenuBar");
    }
    Paths::resetForTesting();
    IniDefaults againDefaults(Paths::defaultsFile());
    Settings again(againDefaults);
    QVERIFY(again.showNameInTray());
}

void TestSettings::garbledFileKeptAside()
{
    TestEnv env;
    const QByteArray garbage("not a preferences file\n\x01\x02[[[\n");
    TestEnv::write(Paths::defaultsFile(), garbage);
    // Capturing starts before IniDefaults is built, so a line logged while the file is first read
    // is caught as well.
    SystemLog::Capture capture;
    IniDefaults defaults(Paths::defaultsFile());
    Settings s(defaults);
    QVERIFY(s.shareSessions());
    s.setShareSessions(false);

    // One line for the read and the write together: the unreadable file is reported and set aside
    // once, and the save that follows finds nothing more to complain about.
    QCOMPARE(capture.lines().size(), 1);
    QVERIFY(capture.lines().first().startsWith("Tovali: preferences file"));
    const QStringList kept =
        QDir(Paths::storeDir()).entryList({"defaults.unreadable-*.conf"}, QDir::Files);
    QCOMPARE(kept.size(), 1);
    // The copy set aside must match byte for byte, control characters included, so that the user
    // can still recover something from it.
    QCOMPARE(TestEnv::read(Paths::storeDir() + "/" + kept.first()), garbage);
    QVERIFY(!IniDefaults(Paths::defaultsFile()).boolForKey("shareSessions"));
}

void TestSettings::defaultsFileChecked_data()
{
    QTest::addColumn<QString>("kind"); // what stands in the defaults file's place
    QTest::addColumn<QString>("reason");

    // clang-format off
    QTest::newRow("FIFO") << "fifo" << "not a regular file (a FIFO)";
    QTest::newRow("link to /dev/zero") << "dev zero" << "not a regular file (a symbolic link)";
    // A link is refused for being a link, whatever it points to, so this row gives the same reason
    // as the link to /dev/zero.
    QTest::newRow("link to a file") << "link" << "not a regular file (a symbolic link)";
    QTest::newRow("past the limit") << "large" << "larger than 1 MB";
    QTest::newRow("folder") << "folder" << "not a regular file (a folder)";
    // clang-format on
}

void TestSettings::defaultsFileChecked()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    TestEnv env;
    // The size is 2 << 20, or 2097152 bytes, which is well past the 1 MB limit named in the "past
    // the limit" row.
    Planted::plant(Paths::defaultsFile(), kind, qint64(2) << 20);
    // Noted before Settings runs, so that the last check can show that the planted entry itself
    // was moved aside and not a copy of its content.
    const mode_t type = Planted::typeAt(Paths::defaultsFile());

    // In a child under a deadline: QSettings reading a FIFO would never return.
    const int result = Forked::run([&] {
        SystemLog::Capture capture;
        IniDefaults defaults(Paths::defaultsFile());
        Settings s(defaults);
        // Failures are added up and returned, because the parent process sees only the child's
        // result.
        int failed = Forked::expect(s.shareSessions(), "not the registered default");
        s.setShareSessions(false);
        const QStringList lines = capture.lines();
        failed += Forked::expect(lines.size() == 1 && lines.first().contains(reason) &&
                                     lines.first().contains("kept as"),
                                 lines.join('|'));
        failed += Forked::expect(
            !IniDefaults(Paths::defaultsFile()).object("shareSessions").toBool(), "not saved");
        return failed;
    });
    QCOMPARE(result, 0);
    // QDir leaves FIFOs out of a listing unless System is given, and AllEntries is needed for the
    // folder row.
    const QStringList kept =
        QDir(Paths::storeDir())
            .entryList({"defaults.unreadable-*.conf"}, QDir::AllEntries | QDir::System);
    QCOMPARE(kept.size(), 1);
    QCOMPARE(Planted::typeAt(Paths::storeDir() + "/" + kept.first()), type);
}

void TestSettings::checkedBeforeEachWrite()
{
    TestEnv env;
    const QByteArray file = QFile::encodeName(Paths::defaultsFile());
    const int result = Forked::run([&] {
        IniDefaults defaults(Paths::defaultsFile());
        Settings s(defaults);
        // This first write puts a regular file in place, so the FIFO below arrives only after the
        // store has read and written normally.
        s.setShowNameInTray(false);
        // Someone puts a FIFO in the file's place while Tovali runs.
        ::unlink(file.constData());
        ::mkfifo(file.constData(), 0600);
        // Created after the swap, so the one expected line can only come from the next write.
        SystemLog::Capture capture;
        s.setShareSessions(false);
        const QStringList lines = capture.lines();
        int failed = Forked::expect(lines.size() == 1 && lines.first().contains("(a FIFO)"),
                                    lines.join('|'));
        // The save must move the FIFO away and leave a regular file under the name; writing into
        // the FIFO would wait for a reader.
        failed += Forked::expect(Planted::typeAt(Paths::defaultsFile()) == S_IFREG,
                                 "no regular file written");
        failed += Forked::expect(
            !IniDefaults(Paths::defaultsFile()).object("shareSessions").toBool(), "not saved");
        return failed;
    });
    QCOMPARE(result, 0);
    QCOMPARE(QDir(Paths::storeDir()).entryList({"defaults.unreadable-*.conf"}, QDir::System).size(),
             1);
}

void TestSettings::readOnceThroughOneOpen()
{
    // The file is opened once, by Tovali's own reader: a second open by name is where something
    // swapped in meanwhile would be read.
    TestEnv env;
    TestEnv::write(Paths::defaultsFile(), "[General]\nshareSessions=false\n");
    // The counter starts after the test's own write, whose open would otherwise be counted.
    OpenCounter counter(Paths::defaultsFile());
    IniDefaults defaults(Paths::defaultsFile());
    QCOMPARE(counter.opens(), 1);
    Settings s(defaults);
    QVERIFY(!s.shareSessions());
    s.setShowNameInTray(false); // looked at once more, then written beside it and renamed
    // The count began again at zero, so this is one new open: the look at the current file before
    // the save. The new content is opened under another name, and a rename is not an open.
    QCOMPARE(counter.opens(), 1);
    QCOMPARE(TestEnv::read(Paths::defaultsFile()),
             QByteArray("[General]\nshareSessions=false\nshowNameInMenuBar=false\n"));

    TestEnv::write(Paths::olderSuiteFile(), "[General]\nforceClassicTheme=true\n");
    OpenCounter older(Paths::olderSuiteFile());
    const auto suite = IniDefaults::openExisting(Paths::olderSuiteFile());
    QVERIFY(suite && suite->boolForKey("forceClassicTheme"));
    QCOMPARE(older.opens(), 1);
}

void TestSettings::fifoSwappedInNeverHangs_data()
{
    QTest::addColumn<bool>("older"); // the older version's file, else the preferences file
    QTest::newRow("preferences file") << false;
    QTest::newRow("older preferences file") << true;
}

void TestSettings::fifoSwappedInNeverHangs()
{
    QFETCH(bool, older);
    TestEnv env;
    const QString file = older ? Paths::olderSuiteFile() : Paths::defaultsFile();
    // The folder has to exist before the swapper thread can create anything in it.
    QDir().mkpath(QFileInfo(file).absolutePath());
    const QByteArray name = QFile::encodeName(file);
    // Both are prepared beside the target, because rename() replaces a name in one step only
    // within one file system. The reader therefore never meets a half-written file.
    const QByteArray nextFifo = name + ".next-fifo";
    const QByteArray nextFile = name + ".next-file";
    const QByteArray content("[General]\nshareSessions=false\n");

    // In a child under a deadline: a FIFO put in place between a check and a second open by
    // name blocks that open for good.
    const int result = Forked::run(
        [&] {
            SystemLog::setSink([](const QByteArray&) {}); // a line for every FIFO kept aside
            std::atomic<bool> stop{false};
            std::atomic<int> swaps{0};
            // Someone puts a FIFO and a file in the place by turns, as fast as they can.
            std::thread swapper([&] {
                // Even turns place the file and odd turns the FIFO, beginning with the file. The
                // continue below still advances both n and swaps.
                for (int n = 0; !stop; ++n, ++swaps) {
                    if (n % 2) {
                        ::mkfifo(nextFifo.constData(), 0600);
                        ::rename(nextFifo.constData(), name.constData());
                        continue;
                    }
                    const int fd = ::open(nextFile.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                    if (fd >= 0 && ::write(fd, content.constData(), size_t(content.size())) > 0)
                        ::rename(nextFile.constData(), name.constData());
                    ::close(fd);
                }
            });
            // Two finished turns mean that both kinds have had their go before the first read.
            while (swaps < 2)
                std::this_thread::yield();
            int failed = 0;
            int read = 0;    // the file was there
            int refused = 0; // a FIFO was
            // At least 300 rounds are run, and more, up to 100000, while only one of the two
            // outcomes has been seen.
            for (int i = 0; i < 300 || ((!read || !refused) && i < 100000); ++i) {
                if (older) {
                    const auto suite = IniDefaults::openExisting(file);
                    (suite ? read : refused) += 1;
                    failed += Forked::expect(!suite || !suite->boolForKey("shareSessions"),
                                             "read something else");
                } else {
                    // A new store each round repeats the read on construction, and the set() below
                    // adds the check made before a write, so both can meet the swap.
                    IniDefaults defaults(file);
                    (defaults.contains("shareSessions") ? read : refused) += 1;
                    defaults.set("showNameInMenuBar", false);
                }
            }
            // The thread must be told to stop and be joined before the lambda returns: destroying
            // a joinable std::thread ends the process, and the thread uses these locals.
            stop = true;
            swapper.join();
            return failed + Forked::expect(read && refused, "the swaps were never met");
        },
        std::nullopt, 60000);
    QCOMPARE(result, 0);
}

void TestSettings::handEditsKept()
{
    // A key the user changes by hand while Tovali runs stays changed when Tovali writes another.
    TestEnv env;
    IniDefaults defaults(Paths::defaultsFile());
    defaults.set("shareSessions", false);
    // This replaces the file behind the back of the open store, adding a key and a whole group
    // that it has not seen.
    TestEnv::write(Paths::defaultsFile(),
                   "[General]\nshareSessions=false\nforceClassicTheme=true\n\n[Updater]\n"
                   "automaticallyChecks=false\n");
    // Writing one key has to start from what is on disk now. Saving the store's earlier picture
    // would drop forceClassicTheme and the Updater group.
    defaults.set("showNameInMenuBar", true);
    const IniDefaults again(Paths::defaultsFile());
    QVERIFY(again.boolForKey("forceClassicTheme"));
    QVERIFY(again.contains("Updater/automaticallyChecks"));
    QVERIFY(again.boolForKey("showNameInMenuBar"));
    QVERIFY(!again.boolForKey("shareSessions"));
}

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// below it.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
