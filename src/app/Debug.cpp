/*
 * Implements the diagnostics that write to the terminal: a report of accounts and processes, a
 * check of the session-sharing rules, and a check that opens and quits a real app instance. Each
 * builds the store, launcher or sync object it needs for itself. The two self-tests work alike:
 * they set up a fixture, act on it, print a PASS or FAIL line per expectation, clean up, and fold
 * the results into one bool. Later checks depend on the state that earlier steps left behind, so
 * their order matters.
 */
#include "app/Debug.h"

#include "core/Paths.h"
#include "core/ProfileStore.h"
#include "core/SessionSync.h"
#include "launcher/Launcher.h"
#include "platform/Clock.h"
#include "platform/ProcessTable.h"
#include "platform/SystemLog.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTextStream>
#include <QTimer>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QUuid>

#include <cstdio>

namespace tovali::Debug {

namespace {
// The diagnostics that this build does not have yet say so and fail, rather than pretend.
bool notBuilt(const char* option)
{
    SystemLog::write(
        QStringLiteral("Tovali: %1 is not available in this build yet").arg(QLatin1String(option)));
    return false;
}
} // namespace

void printStatus()
{
    ProfileStore store;
    // One scan of the processes; no watcher and no window system are needed for a report.
    const std::unique_ptr<ProcessTable> processes = createProcessTable();
    Launcher launcher(Launcher::Platform{processes.get(), &Clock::system(), nullptr, nullptr});

    QTextStream out(stdout);
    // The printed number is the position in the store's order, counted from 1.
    const QList<Profile> accounts = store.ordered();
    for (qsizetype i = 0; i < accounts.size(); ++i) {
        const Profile& p = accounts[i];
        const QString key = p.instanceKey();
        // The launcher's running instances are keyed by instance key with the process id as value,
        // so an account without an entry is not running and gets "-" for its pid.
        const auto pid = launcher.running().constFind(key);
        out << (i + 1) << ". [" << displayName(p.app) << "] " << p.name << " | " << key << " | pid "
            << (pid == launcher.running().cend() ? QStringLiteral("-") : QString::number(*pid));
        if (p.app == AppKind::chatgpt) {
            // An account without a Codex home of its own is shown with the shared default.
            // Otherwise only the last path component is printed, so a home ending in
            // "/.codex-Work" appears as "~/.codex-Work".
            const auto home = p.codexHome();
            out << " | CODEX_HOME "
                << (home ? QStringLiteral("~/") + home->section(u'/', -1)
                         : QStringLiteral("~/.codex"));
        }
        out << "\n";
    }
    // The second pass goes the other way, from instances to accounts, and so finds running ones
    // whose key the store doesn't know.
    for (auto it = launcher.running().cbegin(); it != launcher.running().cend(); ++it) {
        if (!store.profile(it.key()))
            out << "untracked window: " << it.key() << " | pid " << it.value() << "\n";
    }
    out.flush();
}

bool selfTestSync()
{
    // The random id gives each run a fresh root, so leftovers of an interrupted run can't affect
    // the checks.
    const QString root = QDir::tempPath() + QStringLiteral("/tovali-selftest-") +
                         QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString a = root + QStringLiteral("/A");
    const QString b = root + QStringLiteral("/B");
    const QString c = root + QStringLiteral("/C");
    const auto session = [](const QString& folder, const QString& path) {
        return folder + QStringLiteral("/claude-code-sessions/") + path;
    };
    const auto writeFixture = [&](const QString& folder, const QString& path, const char* text,
                                  int ageSeconds) {
        // kSecond is the number of file-time units in a second, so a thousandth of it converts the
        // clock's milliseconds to the same unit. The age is then subtracted to date the file in
        // the past.
        const SessionFiles::FileTime now =
            QDateTime::currentMSecsSinceEpoch() * (SessionFiles::kSecond / 1000);
        // Failures show up as failed checks.
        SessionFiles::writeWithTime(session(folder, path), QByteArray(text),
                                    now - ageSeconds * SessionFiles::kSecond);
    };
    const auto readText = [&](const QString& folder,
                              const QString& path) -> std::optional<QString> {
        // A file that can't be opened gives no value, which equals no string. A missing copy
        // therefore fails the content checks and satisfies the ones that expect absence.
        QFile file(session(folder, path));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return QString::fromUtf8(file.readAll());
    };
    bool allPassed = true;
    const auto check = [&](bool passed, const char* label) {
        std::printf("%s  %s\n", passed ? "PASS" : "FAIL", label);
        std::fflush(stdout);
        allPassed = allPassed && passed;
    };

    for (const QString& folder : {a, b, c})
        QDir().mkpath(folder);
    const QString one = QStringLiteral("acct1/org1/local_one.json");
    const QString two = QStringLiteral("acct1/org1/local_two.json");
    const QString tasks = QStringLiteral("acct1/org1/scheduled-tasks.json");
    // A's copy of the first session is 600 seconds old and B's is 60, so B's must win. The second
    // session exists only in A, to test plain copying, and the tasks file sits in the same folder,
    // to test that it is left out.
    writeFixture(a, one, "A-one-old", 600);
    writeFixture(b, one, "B-one-new", 60);
    writeFixture(a, two, "A-two", 300);
    writeFixture(a, tasks, "tasks", 300);

    // The memory file lies inside the temporary root, so the test keeps clear of the real sharing
    // state and the final removal takes it along.
    SessionSync sync(root + QStringLiteral("/state.json"));
    const QList<SessionSync::Folder> folders{
        {QStringLiteral("A"), a}, {QStringLiteral("B"), b}, {QStringLiteral("C"), c}};
    // C is named as running in this pass, which is why the checks below expect it to stay empty.
    sync.sync(folders, {QStringLiteral("C")}, std::nullopt);
    check(readText(a, one) == QStringLiteral("B-one-new"),
          "newer copy wins (A gets B's newer session)");
    check(readText(b, two) == QStringLiteral("A-two"), "missing session copied (B gets A's)");
    check(!readText(c, one) && !readText(c, two), "running folder untouched");
    check(!readText(b, tasks), "scheduled tasks never copied");

    // Deleting B's copy after a pass that had put it there is what makes this a deletion and not a
    // session B never had. The same sync object must run both passes, since it has to remember the
    // first. No folder counts as running now, so C should catch up.
    QFile::remove(session(b, two));
    sync.sync(folders, {}, std::nullopt);
    check(!readText(b, two), "deleted session not copied back");
    check(readText(a, two) == QStringLiteral("A-two"), "deletion does not remove it elsewhere");
    check(readText(c, one) == QStringLiteral("B-one-new") &&
              readText(c, two) == QStringLiteral("A-two"),
          "folder that was running gets sessions later");
    // The two session files count once each, however many folders hold them; the tasks file is not
    // counted.
    check(sync.sessionCount() == 2, "session count");

    QDir(root).removeRecursively();
    return allPassed;
}

namespace {

// Waits while still handling events, which a plain sleep would hold up. The local loop ends when
// its timer fires.
void runLoopFor(qint64 ms)
{
    QEventLoop loop;
    QTimer::singleShot(std::chrono::milliseconds(ms), &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

bool selfTestLaunch(AppKind kind)
{
    const QString name = displayName(kind);
    Launcher launcher; // its construction already looked at what runs
    // This account is built in memory and never added to a store; its folder name is the app's
    // name followed by "-KVSelftest".
    const Profile account{QUuid::createUuid(), QStringLiteral("KV Selftest"),
                          name + QStringLiteral("-KVSelftest"), kind};
    if (!isInstalled(kind)) {
        std::printf("SKIP  %s is not installed\n", qPrintable(name));
        std::fflush(stdout);
        return true;
    }
    bool allPassed = true;
    const auto check = [&](bool passed, const QString& text, bool counts = true) {
        std::printf("%s  %s\n", passed ? "PASS" : "FAIL", qPrintable(text));
        std::fflush(stdout);
        if (counts)
            allPassed = allPassed && passed;
    };

    // The process ids from before the launch serve twice: to tell a new instance from an old one,
    // and to verify that the old ones survived.
    QSet<qint64> before;
    for (qint64 pid : launcher.running())
        before.insert(pid);

    // The app gets nine seconds to start and create its files. The refresh must follow the wait,
    // as the lookup below reads the launcher's list of running instances.
    launcher.open(account);
    runLoopFor(9000);
    launcher.refresh();

    const auto found = launcher.running().constFind(account.instanceKey());
    // 0 when no new instance showed up.
    const qint64 testPid =
        found != launcher.running().cend() && !before.contains(*found) ? *found : 0;
    check(testPid != 0, name + QStringLiteral(" opened a separate window for the account"));

    const std::unique_ptr<ProcessTable> processes = createProcessTable();
    const bool untouched = std::all_of(before.begin(), before.end(),
                                       [&](qint64 pid) { return processes->isAlive(pid); });
    check(untouched, QStringLiteral("existing ") + name + QStringLiteral(" windows untouched"));
    check(QFileInfo::exists(account.dataURL() + QStringLiteral("/Local State")),
          QStringLiteral("own data folder created"));

    if (const auto home = account.codexHome()) {
        // Hidden entries are included so that a home holding only dot files counts as used; a
        // missing folder lists nothing and fails the check.
        const bool used =
            !QDir(*home)
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                 .isEmpty();
        check(used, QStringLiteral("Codex used its own home (~/") + home->section(u'/', -1) + u')');
        check(!QFileInfo::exists(*home + QStringLiteral("/auth.json")),
              QStringLiteral("new Codex home is signed out"));
    }

    bool quitOk = true;
    // Without a new instance there is nothing to quit and this check passes, but the result is
    // already false from the check for a separate window.
    if (testPid != 0) {
        processes->terminate(testPid);
        QElapsedTimer waited;
        waited.start();
        // Polls about every 300 ms for up to ten seconds. The state is read once more afterwards
        // because the loop can also end by running out of time.
        while (processes->isAlive(testPid) && waited.elapsed() < 10000)
            runLoopFor(300);
        quitOk = !processes->isAlive(testPid);
    }
    check(quitOk, QStringLiteral("test window quit"));

    QDir(account.dataURL()).removeRecursively();
    if (const auto home = account.codexHome())
        QDir(*home).removeRecursively();
    // Success is judged by what is left on disk, not by what the removal calls returned. The Codex
    // home counts only for an account that has one.
    const bool removed = !QFileInfo::exists(account.dataURL()) &&
                         !(account.codexHome() && QFileInfo::exists(*account.codexHome()));
    check(removed, QStringLiteral("test folders removed"));
    return allPassed;
}

bool snapshot(const QString&)
{
    return notBuilt("--snapshot");
}

} // namespace tovali::Debug
