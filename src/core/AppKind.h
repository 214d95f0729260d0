#pragma once

#include "platform/AppLocator.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tovali {

// The two desktop apps, in the order of every per-app list in the program.
enum class AppKind { claude, chatgpt };

// [claude, chatgpt].
QList<AppKind> allAppKinds();

// "claude" or "chatgpt": the form the profile file and the command line use.
QString rawValue(AppKind kind);
// The kind of a raw value, compared exactly ("Claude" is no kind).
std::optional<AppKind> appKindFromRaw(const QString& raw);

// "Claude" or "ChatGPT": also the app's default data folder and every account folder's prefix.
QString displayName(AppKind kind);
// The desktop ID the app installs its entry under ("com.anthropic.claudefordesktop.desktop");
// also the app's identity in the process table.
QString desktopId(AppKind kind);
// Folders in the config folder that belong to the app itself and never become accounts.
QStringList reservedFolders(AppKind kind);
// The desktop IDs to look the app up by: desktopId first, then known aliases.
QStringList desktopIds(AppKind kind);

// The installed app, looked up afresh on every call; for ChatGPT an entry named exactly
// "ChatGPT" wins over other candidates.
std::optional<AppEntry> appEntry(const AppLocator& apps, AppKind kind);
// Where the app is installed (its desktop entry's file), or absent.
std::optional<QString> desktopEntry(const AppLocator& apps, AppKind kind);
bool isInstalled(const AppLocator& apps, AppKind kind);

// The web address, without scheme, where the app can be downloaded ("claude.ai/download").
QString downloadPage(AppKind kind);

} // namespace tovali
