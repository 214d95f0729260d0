#pragma once

#include "core/AppKind.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace tovali {

// One account: which app it is for, what it is called and which data folder it owns.
struct Profile {
    QUuid id;
    QString name;
    // The account's own data folder in the config folder; absent for the app's default account.
    std::optional<QString> folderName;
    AppKind app = AppKind::claude;

    bool operator==(const Profile&) const = default;

    // The data folder's path: the folder name, or the app's display name, in the config folder.
    QString dataFolder() const;
    // ~/.codex-<suffix> for a ChatGPT account with a folder of its own; absent otherwise.
    std::optional<QString> codexHome() const;
    // The shell line that starts the account's Codex command-line companion.
    QString codexCommand() const;
    // The instance key: the normalised data folder path.
    QString instanceKey() const;

    // Up to two upper-cased first characters of the name's words; "?" when there are none.
    static QString initials(const QString& name);
};

} // namespace tovali
