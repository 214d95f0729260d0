/*
 * Measures milliseconds from the clock object's construction, not wall time, and runs delayed
 * callbacks once through Qt's event loop.
 */
#include "platform/Clock.h"
#include "platform/linux/LinuxPlatform.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

namespace tovali {

namespace {

class SystemClock final : public Clock {
public:
    SystemClock() { m_timer.start(); }
    qint64 nowMs() const override { return m_timer.elapsed(); }
    void after(qint64 ms, QObject* context, std::function<void()> f) override
    {
        // Qt drops the call if context is destroyed before the delay ends.
        QTimer::singleShot(std::chrono::milliseconds(ms), Qt::PreciseTimer, context, std::move(f));
    }

private:
    QElapsedTimer m_timer;
};

} // namespace

std::unique_ptr<Clock> createClock()
{
    return std::make_unique<SystemClock>();
}

} // namespace tovali
