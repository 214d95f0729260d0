#pragma once

#include <QObject>

#include <functional>

namespace tovali {

// Time as the launcher sees it, so its waits can be driven by tests.
class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds on a monotonic scale.
    virtual qint64 nowMs() const = 0;
    // Runs f on the main thread after ms milliseconds, unless context is gone by then.
    virtual void after(qint64 ms, QObject* context, std::function<void()> f) = 0;
};

} // namespace tovali
