/*
 * Holds the fixed facts about each app, such as its names, desktop IDs and reserved folders, and
 * looks up its installed entry through the locator. appEntry() makes the choice among candidates;
 * desktopEntry() and isInstalled() build on it, so they agree on which entry counts. The per-app
 * choices test for Claude and give ChatGPT's value otherwise, so a further kind would get
 * ChatGPT's values without a compile error.
 */
#include "core/AppKind.h"

namespace tovali {

QList<AppKind> allAppKinds()
{
    return {AppKind::claude, AppKind::chatgpt};
}

QString rawValue(AppKind kind)
{
    return kind == AppKind::claude ? QStringLiteral("claude") : QStringLiteral("chatgpt");
}

std::optional<AppKind> appKindFromRaw(const QString& raw)
{
    // Searching through rawValue() keeps reading and writing of the raw form in step, with no
    // second table.
    for (AppKind kind : allAppKinds()) {
        if (rawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

QString displayName(AppKind kind)
{
    return kind == AppKind::claude ? QStringLiteral("Claude") : QStringLiteral("ChatGPT");
}

QString desktopId(AppKind kind)
{
    return kind == AppKind::claude ? QStringLiteral("com.anthropic.claudefordesktop.desktop")
                                   : QStringLiteral("com.openai.codex.desktop");
}

QStringList reservedFolders(AppKind kind)
{
    // "Claude-3p" must be listed because it looks like an account folder with the slug "3p".
    if (kind == AppKind::claude)
        return {QStringLiteral("Claude"), QStringLiteral("Claude-3p")};
    return {QStringLiteral("ChatGPT")};
}

QStringList desktopIds(AppKind kind)
{
    QStringList ids{desktopId(kind)};
    // The names that Linux packages of the apps install their entries under.
    if (kind == AppKind::claude)
        ids.append(QStringLiteral("claude-desktop.desktop"));
    else
        ids.append(QStringLiteral("chatgpt.desktop"));
    return ids;
}

std::optional<AppEntry> appEntry(const AppLocator& apps, AppKind kind)
{
    const QList<AppEntry> candidates = apps.find(desktopIds(kind));
    if (candidates.isEmpty())
        return std::nullopt;
    if (kind == AppKind::chatgpt) {
        // Another app may share the identifier; the one called ChatGPT is the one we want.
        for (const AppEntry& entry : candidates) {
            // If no candidate has this exact name, the first one is still taken below, so a
            // renamed entry counts as installed.
            if (entry.name == QLatin1String("ChatGPT"))
                return entry;
        }
    }
    return candidates.first();
}

std::optional<QString> desktopEntry(const AppLocator& apps, AppKind kind)
{
    // The locator is asked again on each call, so an app installed or removed meanwhile shows up
    // without a restart.
    if (auto entry = appEntry(apps, kind))
        return entry->location;
    return std::nullopt;
}

bool isInstalled(const AppLocator& apps, AppKind kind)
{
    return desktopEntry(apps, kind).has_value();
}

QString downloadPage(AppKind kind)
{
    return kind == AppKind::claude ? QStringLiteral("claude.ai/download")
                                   : QStringLiteral("chatgpt.com/download");
}

} // namespace tovali
