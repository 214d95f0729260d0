/*
 * Works out the account list's texts and flags from the models each time it is asked and stores no
 * result, so the answers follow the models without any update step. Counts come from walking the
 * store's profiles and asking the windows which of them run. The wording of older sync times is
 * left to the function given at construction.
 */
#include "core/AccountListModel.h"

#include "core/AccountWindows.h"
#include "core/PanelController.h"
#include "core/PanelState.h"
#include "core/ProfileStore.h"
#include "core/SessionSync.h"
#include "core/Settings.h"
#include "platform/Clock.h"

namespace tovali {

AccountListModel::AccountListModel(const Models& models, InWords inWords)
    : m_models(models), m_inWords(std::move(inWords))
{
}

int AccountListModel::openCount() const
{
    int open = 0;
    for (const Profile& p : m_models.store.profiles())
        open += m_models.windows.isRunning(p) ? 1 : 0;
    return open;
}

QString AccountListModel::subtitle() const
{
    // The order of the checks sets which message wins: with no app installed, neither closing
    // windows nor the counts are mentioned.
    if (PanelController::installedApps(m_models.apps).isEmpty())
        return QStringLiteral("Claude and ChatGPT aren't installed");
    if (m_models.windows.busy())
        return QStringLiteral("Closing windows\u2026");
    return QString::number(openCount()) + QStringLiteral(" of ") +
           QString::number(m_models.store.profiles().size()) +
           QStringLiteral(" open \u00B7 Ctrl+Alt+Space to switch");
}

bool AccountListModel::sectionShown(AppKind kind) const
{
    const QList<AppKind> apps = m_models.store.apps();
    // With one app listed its title would tell nothing apart, so even that app's section gets
    // none.
    return apps.size() >= 2 && apps.contains(kind);
}

QString AccountListModel::sectionCount(AppKind kind) const
{
    // Comes before counting, so accounts of an app that is not installed are not counted in the
    // text.
    if (!isInstalled(m_models.apps, kind))
        return QStringLiteral("Not installed");
    int total = 0, open = 0;
    for (const Profile& p : m_models.store.profiles()) {
        if (p.app != kind)
            continue;
        ++total;
        open += m_models.windows.isRunning(p) ? 1 : 0;
    }
    return QString::number(open) + QStringLiteral(" of ") + QString::number(total) +
           QStringLiteral(" open");
}

bool AccountListModel::hintVisible() const
{
    // One profile with a folder name of its own is enough to take the hint away; an empty store
    // leaves it standing.
    bool ownFolder = false;
    for (const Profile& p : m_models.store.profiles())
        ownFolder = ownFolder || p.folderName.has_value();
    return !ownFolder && m_models.ui.reopenAfterSignIn().isEmpty();
}

bool AccountListModel::sharing() const
{
    return m_models.settings.shareSessions();
}

QString AccountListModel::barDetail() const
{
    if (!sharing())
        return QStringLiteral("Turn it on in Settings");
    return QString::number(m_models.sessions.sessionCount()) + QStringLiteral(" sessions \u00B7 ") +
           lastSyncText();
}

QString AccountListModel::lastSyncText() const
{
    const auto last = m_models.sessions.lastSync();
    if (!last)
        return QStringLiteral("not checked yet");
    const QDateTime now = m_models.clock.wallTime();
    // 59 seconds still reads as up to date, 60 goes to the words. A sync time ahead of the clock
    // gives a negative number and also counts as up to date.
    if (last->secsTo(now) < 60)
        return QStringLiteral("up to date");
    return QStringLiteral("checked ") + m_inWords(*last, now);
}

} // namespace tovali
