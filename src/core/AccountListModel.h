#pragma once

#include "core/AppKind.h"

#include <QDateTime>
#include <QString>

#include <functional>

namespace tovali {

class AccountWindows;
class AppLocator;
class Clock;
class PanelState;
class ProfileStore;
class SessionSync;
class Settings;

// What the panel's account list says, read from the models at the moment it is asked: how many
// accounts are open, the header's subtitle, each app's section count, whether the hint to add
// accounts stands, and the session bar's texts. The list page shows these; they are decided here.
class AccountListModel {
public:
    // The models read, which must all outlive this one.
    struct Models {
        const ProfileStore& store;
        const AccountWindows& windows;
        const AppLocator& apps;
        const Settings& settings;
        const SessionSync& sessions;
        const PanelState& ui;
        const Clock& clock;
    };
    // A time relative to now in words ("5 minutes ago").
    using InWords = std::function<QString(const QDateTime& then, const QDateTime& now)>;

    AccountListModel(const Models& models, InWords inWords);

    // The accounts whose window runs, of every app.
    int openCount() const;
    // The header's line under the title: no app installed, windows being closed, or the counts
    // and the switcher's key.
    QString subtitle() const;
    // Whether the app's section has a title: only while accounts of two apps or more are listed.
    bool sectionShown(AppKind kind) const;
    // The count beside the app's section title, or that the app is not installed.
    QString sectionCount(AppKind kind) const;
    // The hint to add accounts stands while only the apps' usual accounts exist and no reopen
    // is offered.
    bool hintVisible() const;

    // Whether coding sessions are shared, and the line under the session bar's title.
    bool sharing() const;
    QString barDetail() const;
    // How recent the last session sync is: not yet, up to date within a minute, or how long ago.
    QString lastSyncText() const;

private:
    Models m_models;
    InWords m_inWords;
};

} // namespace tovali
