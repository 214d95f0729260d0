/*
 * Stands in for a real client when none can be had: every GET ends with status 0 and the one
 * reason given at creation. A request becomes a transfer object that queues its end handler and
 * touches no network.
 */
#include "updates/HttpClient.h"

#include <QObject>
#include <QTimer>

namespace tovali {

namespace {

class FailedTransfer final : public QObject, public HttpTransfer {
public:
    FailedTransfer(const QUrl& url, const QString& reason, HttpHandlers handlers)
    {
        // Passing this as the timer's context drops the queued call if the transfer is destroyed
        // first; a stop() before it runs is caught by m_stopped.
        QTimer::singleShot(0, this, [this, url, reason, end = std::move(handlers.end)] {
            if (!m_stopped && end)
                end(HttpEnd{0, {}, reason, url});
        });
    }
    void stop() override { m_stopped = true; }

private:
    bool m_stopped = false;
};

class UnavailableClient final : public HttpClient {
public:
    explicit UnavailableClient(QString reason) : m_reason(std::move(reason)) {}
    std::unique_ptr<HttpTransfer> get(const HttpRequest& request, HttpHandlers handlers) override
    {
        return std::make_unique<FailedTransfer>(request.url, m_reason, std::move(handlers));
    }

private:
    QString m_reason;
};

} // namespace

std::unique_ptr<HttpClient> unavailableHttpClient(const QString& reason)
{
    return std::make_unique<UnavailableClient>(reason);
}

} // namespace tovali
