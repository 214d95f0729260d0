#pragma once
// The time of day for the benchmarks that date passes; nothing in them waits on the clock.
#include "platform/Clock.h"

#include <QElapsedTimer>
#include <QTimer>

class WallClock final : public tovali::Clock {
public:
    WallClock() { m_since.start(); }
    qint64 nowMs() const override { return m_since.elapsed(); }
    void after(qint64 ms, QObject* context, std::function<void()> f) override
    {
        QTimer::singleShot(ms, context, std::move(f));
    }

private:
    QElapsedTimer m_since;
};
