#include "platform/Clock.h"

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
        QTimer::singleShot(std::chrono::milliseconds(ms), Qt::PreciseTimer, context, std::move(f));
    }

private:
    QElapsedTimer m_timer;
};

} // namespace

Clock& Clock::system()
{
    static SystemClock clock;
    return clock;
}

} // namespace tovali
