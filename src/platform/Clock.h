#pragma once

#include <QDateTime>
#include <QObject>

#include <functional>

namespace tovali {

// Time as the launcher and the updater see it, so their waits can be driven by tests.
class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds on a monotonic scale.
    virtual qint64 nowMs() const = 0;
    // The time of day, for what is stored and shown as a date (the last update check). It may
    // jump when the user sets the clock or the machine sleeps; waits use nowMs and after.
    virtual QDateTime wallTime() const { return QDateTime::currentDateTimeUtc(); }
    // Runs f on the main thread after ms milliseconds, unless context is gone by then.
    virtual void after(qint64 ms, QObject* context, std::function<void()> f) = 0;
};

} // namespace tovali
