#pragma once

#include "updates/Appcast.h"

#include <QString>

#include <optional>

namespace tovali {

// What the updater asks of the program that embeds it, and what it tells it. Called on the main
// thread.
class UpdaterDelegate {
public:
    virtual ~UpdaterDelegate() = default;

    // A feed address that takes precedence over the one built into the program; absent for none.
    virtual std::optional<QString> feedUrlString() { return std::nullopt; }
    // A check found an update this copy can take.
    virtual void didFindValidUpdate(const FoundUpdate&) {}
    // A check found nothing newer.
    virtual void didNotFindUpdate() {}
    // A check ended without an answer; the description says why, in words for the user.
    virtual void didAbortWithError(const QString&) {}
    // Whether an update found by a scheduled check may be announced gently (a desktop
    // notification) instead of opening the update window unasked.
    virtual bool supportsGentleScheduledUpdateReminders() { return false; }
    // Whether the updater's own window should present an update found by a scheduled check.
    virtual bool shouldHandleShowingScheduledUpdate() { return true; }
    // The update window is about to present an update.
    virtual void willShowUpdate() {}
};

} // namespace tovali
