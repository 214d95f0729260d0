#pragma once

#include "platform/Clock.h"
#include "platform/Notifications.h"
#include "updates/http/NetworkHttpClient.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>

#include <map>

// The updater's downloads over the real HTTP client, linked in rather than loaded as a module.
inline std::unique_ptr<tovali::HttpClient> networkClient(QString*)
{
    return tovali::makeNetworkHttpClient();
}

// A clock the test moves by hand: the monotonic time and the time of day move together.
class UpdateClock final : public tovali::Clock {
public:
    qint64 nowMs() const override { return m_now; }
    QDateTime wallTime() const override { return m_wallStart.addMSecs(m_now); }
    void after(qint64 ms, QObject* context, std::function<void()> f) override
    {
        m_queue.emplace(std::make_pair(m_now + ms, m_seq++),
                        Task{QPointer<QObject>(context), std::move(f)});
    }
    // Moves time forward, running every task that falls due on the way, in order.
    void advance(qint64 ms)
    {
        const qint64 target = m_now + ms;
        while (!m_queue.empty() && m_queue.begin()->first.first <= target) {
            auto node = m_queue.extract(m_queue.begin());
            m_now = node.key().first;
            if (node.mapped().context)
                node.mapped().f();
        }
        m_now = target;
    }
    // How many tasks wait.
    size_t pending() const { return m_queue.size(); }

private:
    struct Task {
        QPointer<QObject> context;
        std::function<void()> f;
    };
    qint64 m_now = 0;
    qint64 m_seq = 0;
    QDateTime m_wallStart = QDateTime(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC);
    std::map<std::pair<qint64, qint64>, Task> m_queue;
};

// Records notifications; the test clicks them.
class RecordingNotifications final : public tovali::Notifications {
public:
    struct Posted {
        QString summary;
        QString body;
        std::function<void()> activated;
        std::function<void()> failed;
    };
    QList<Posted> posted;
    bool refuse = false; // as when no notification service runs

    void post(const QString& summary, const QString& body, std::function<void()> activated,
              std::function<void()> failed) override
    {
        if (refuse) {
            failed();
            return;
        }
        posted.append({summary, body, std::move(activated), std::move(failed)});
    }
};
