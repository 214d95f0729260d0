#include "app/Debug.h"
#include "app/Services.h"

#include "core/ProfileStore.h"
#include "launcher/Launcher.h"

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
        out << (i + 1) << ". [" << displayName(p.app) << "] " << p.name << " | " << key << " | pid "
            << (pid == launcher.running().cend() ? QStringLiteral("-") : QString::number(*pid));
        if (p.app == AppKind::chatgpt) {
            const auto home = p.codexHome();
            out << " | CODEX_HOME "
                << (home ? QStringLiteral("~/") + home->section(u'/', -1)
                         : QStringLiteral("~/.codex"));
        }
        out << "\n";
    }
    for (auto it = launcher.running().cbegin(); it != launcher.running().cend(); ++it) {
        if (!store.profile(it.key()))
            out << "untracked window: " << it.key() << " | pid " << it.value() << "\n";
    }
    out.flush();
}

} // namespace tovali::Debug
