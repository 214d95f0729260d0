#include "app/Debug.h"
#include "app/Services.h"

#include "core/ProfileStore.h"
#include "launcher/Launcher.h"
#include "platform/SystemLog.h"

#include <QTextStream>

namespace tovali::Debug {

void printStatus(Services& services)
{
    ProfileStore store(*services.apps);
    // One scan of the processes; no watcher and no window system are needed for a report.
    Launcher launcher(services.launcherPlatform());

    QTextStream out(stdout);
    const QList<Profile> accounts = store.ordered();
    for (qsizetype i = 0; i < accounts.size(); ++i) {
        const Profile& p = accounts[i];
        const QString key = p.instanceKey();
        const auto pid = launcher.running().constFind(key);
        // Names and paths come from files and from other processes: escaped, so none of them
        // can break a line or pose as one.
        out << (i + 1) << ". [" << displayName(p.app) << "] " << SystemLog::escaped(p.name) << " | "
            << SystemLog::escaped(key) << " | pid "
            << (pid == launcher.running().cend() ? QStringLiteral("-") : QString::number(*pid));
        if (p.app == AppKind::chatgpt) {
            const auto home = p.codexHome();
            out << " | CODEX_HOME "
                << (home ? QStringLiteral("~/") + SystemLog::escaped(home->section(u'/', -1))
                         : QStringLiteral("~/.codex"));
        }
        out << "\n";
    }
    for (auto it = launcher.running().cbegin(); it != launcher.running().cend(); ++it) {
        if (!store.profile(it.key()))
            out << "untracked window: " << SystemLog::escaped(it.key()) << " | pid " << it.value()
                << "\n";
    }
    out.flush();
}

} // namespace tovali::Debug
