#include "app/Debug.h"
#include "app/Services.h"

#include "launcher/Launcher.h"
#include "platform/AppLocator.h"
#include "platform/ProcessTable.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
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

} // namespace

bool selfTestLaunch(Services& services, AppKind kind)
{
    const QString name = displayName(kind);
    Launcher launcher(services.launcherPlatform()); // its construction already looked at what runs
    const Profile account{QUuid::createUuid(), QStringLiteral("KV Selftest"),
                          name + QStringLiteral("-KVSelftest"), kind};
    if (!isInstalled(*services.apps, kind)) {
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
