#include "app/Debug.h"
#include "app/Services.h"

#include "core/Paths.h"
#include "core/ProfileFile.h"
#include "launcher/Launcher.h"
#include "platform/AppLocator.h"
#include "platform/ProcessTable.h"
#include "platform/RegularFile.h"
#include "platform/SystemLog.h"
#include "platform/WindowSystem.h"
#include "platform/linux/LinuxPlatform.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <cstdio>

namespace tovali::Debug {

namespace {

void runLoopFor(qint64 ms)
{
    QEventLoop loop;
    QTimer::singleShot(std::chrono::milliseconds(ms), &loop, &QEventLoop::quit);
    loop.exec();
}

// The accounts the profile files name, read without changing anything: the current file and the
// older version's. A file that cannot be read names none.
QList<Profile> storedAccounts()
{
    constexpr qint64 kLimit = 16 << 20; // far beyond any real list of accounts
    QList<Profile> accounts;
    for (const QString& path : {Paths::storeFile(), Paths::legacyStoreFile()}) {
        // Opened without blocking and checked again once open: a FIFO swapped in never hangs the test.
        const RegularFile::Read read = RegularFile::read(path, kLimit);
        if (!read.ok())
            continue;
        if (const auto decoded = ProfileFile::decode(read.bytes))
            accounts += *decoded;
    }
    return accounts;
}

// The first of the test's folders that is already on disk or belongs to an account (the folders
// of removed accounts stay on disk), since the test removes its folders when it ends.
std::optional<QString> folderInUse(const Profile& test)
{
    QStringList folders{test.dataFolder()};
    if (const auto home = test.codexHome())
        folders.append(*home);
    const QList<Profile> accounts = storedAccounts();
    for (const QString& folder : folders) {
        const QFileInfo info(folder);
        if (info.exists() || info.isSymLink())
            return folder;
        const QString key = Paths::normalize(folder);
        for (const Profile& account : accounts) {
            const auto home = account.codexHome();
            if (Paths::normalize(account.dataFolder()) == key ||
                (home && Paths::normalize(*home) == key))
                return folder;
        }
    }
    return std::nullopt;
}

} // namespace

bool selfTestLaunch(Services& services, AppKind kind)
{
    const QString name = displayName(kind);
    // The test instance is started as the tray starts one: announced to the desktop, so its
    // window may come to the front.
    const std::unique_ptr<WindowSystem> windows = createWindowSystem();
    Launcher::Platform platform = services.launcherPlatform();
    platform.windows = windows.get();
    Launcher launcher(platform); // its construction already looked at what runs
    const Profile account{QUuid::createUuid(), QStringLiteral("KV Selftest"),
                          name + QStringLiteral("-KVSelftest"), kind};
    if (!isInstalled(*services.apps, kind)) {
        std::printf("SKIP  %s is not installed\n", qPrintable(name));
        std::fflush(stdout);
        return true;
    }
    // The test removes its folders when it ends: never ones it did not make.
    if (const auto folder = folderInUse(account)) {
        std::printf("SKIP  %s is in use; the launch self-test would remove it\n",
                    qPrintable(SystemLog::escaped(*folder)));
        std::fflush(stdout);
        return false;
    }
    bool allPassed = true;
    const auto check = [&](bool passed, const QString& text, bool counts = true) {
        std::printf("%s  %s\n", passed ? "PASS" : "FAIL", qPrintable(text));
        std::fflush(stdout);
        if (counts)
            allPassed = allPassed && passed;
    };

    QSet<qint64> before;
    for (qint64 pid : launcher.running())
        before.insert(pid);

    launcher.open(account);
    runLoopFor(9000);
    launcher.refresh();

    const auto found = launcher.running().constFind(account.instanceKey());
    // 0 when no new instance showed up.
    const qint64 testPid =
        found != launcher.running().cend() && !before.contains(*found) ? *found : 0;
    check(testPid != 0, name + QStringLiteral(" opened a separate window for the account"));

    ProcessTable* processes = services.processes.get();
    const bool untouched = std::all_of(before.begin(), before.end(),
                                       [&](qint64 pid) { return processes->isAlive(pid); });
    check(untouched, QStringLiteral("existing ") + name + QStringLiteral(" windows untouched"));
    check(QFileInfo::exists(account.dataFolder() + QStringLiteral("/Local State")),
          QStringLiteral("own data folder created"));

    if (const auto home = account.codexHome()) {
        const bool used =
            !QDir(*home)
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                 .isEmpty();
        check(used, QStringLiteral("Codex used its own home (~/") + home->section(u'/', -1) + u')');
        check(!QFileInfo::exists(*home + QStringLiteral("/auth.json")),
              QStringLiteral("new Codex home is signed out"));
    }

    bool quitOk = true;
    if (testPid != 0) {
        processes->terminate(testPid);
        QElapsedTimer waited;
        waited.start();
        while (processes->isAlive(testPid) && waited.elapsed() < 10000)
            runLoopFor(300);
        quitOk = !processes->isAlive(testPid);
    }
    check(quitOk, QStringLiteral("test window quit"));

    QDir(account.dataFolder()).removeRecursively();
    if (const auto home = account.codexHome())
        QDir(*home).removeRecursively();
    const bool removed = !QFileInfo::exists(account.dataFolder()) &&
                         !(account.codexHome() && QFileInfo::exists(*account.codexHome()));
    check(removed, QStringLiteral("test folders removed"));
    return allPassed;
}

} // namespace tovali::Debug
