#pragma once

#include <QString>

#include <functional>

namespace tovali {

// The desktop's notification bubbles.
class Notifications {
public:
    virtual ~Notifications() = default;

    // Shows a notification with a one-line summary and an optional body. activated runs on the
    // main thread when the user clicks it; failed runs there when no notification service took
    // it, so the caller can fall back to showing its own window. Returns at once.
    virtual void post(const QString& summary, const QString& body, std::function<void()> activated,
                      std::function<void()> failed) = 0;
    // Shows a notification that takes the place of the one shown last under the same tag, if
    // that one is still up, instead of adding another. Returns at once.
    virtual void postReplacing(const QString& tag, const QString& summary, const QString& body)
    {
        Q_UNUSED(tag)
        post(summary, body, {}, {});
    }
};

} // namespace tovali
