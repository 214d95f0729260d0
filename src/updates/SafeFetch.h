#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <optional>

#include <memory>

class QIODevice;

namespace tovali {

class Clock;
class HttpClient;
class HttpTransfer;
struct HttpEnd;

// One download under the updater's rules: HTTPS only, except plain HTTP to a loopback address
// (tests and local mirrors); every redirect is held to the same rule and never leaves HTTPS;
// no more than a set number of bytes is taken, whatever the server announces; and the whole
// transfer ends by a deadline, so a server that sends a byte now and then cannot hold it open.
class SafeFetch : public QObject {
    Q_OBJECT
public:
    // Fetches into memory (sink null, read it with bytes()) or into the open sink, giving up
    // deadlineMs after the start on the clock. Starts at once; finished is always emitted, later,
    // exactly once (also after abort()).
    SafeFetch(HttpClient& http, Clock& clock, const QUrl& url, qint64 limit, qint64 deadlineMs,
              QIODevice* sink, QObject* parent = nullptr);
    ~SafeFetch() override;

    // Whether the address may be fetched at all.
    static bool isAllowed(const QUrl& url);
    // Why an address is refused, in words for the user.
    static QString refusal(const QUrl& url);

    QByteArray bytes() const { return m_bytes; }
    qint64 received() const { return m_received; }
    // Whether the transfer failed because it would have passed the limit.
    bool tooLarge() const { return m_tooLarge; }
    // Stops the transfer; finished follows with an error.
    void abort();

    // A transfer that sends nothing for this long is given up.
    static constexpr int kStallMs = 30000;
    static constexpr int kMaxRedirects = 5;
    // The deadline for a download of that many bytes: a minute, and the time it takes at
    // 32 KiB a second, which even a poor connection keeps up.
    static constexpr qint64 deadlineFor(qint64 bytes)
    {
        return kDeadlineBaseMs + bytes * 1000 / kSlowestBytesPerSecond;
    }
    static constexpr qint64 kDeadlineBaseMs = 60 * 1000;
    static constexpr qint64 kSlowestBytesPerSecond = 32 * 1024;

signals:
    // After every piece that arrived; total is what the server announced, or -1.
    void progress(qint64 received, qint64 total);
    // No error: every byte arrived, within the limit.
    void finished(std::optional<QString> error);

private:
    void fail(const QString& error);
    void onBody(const QByteArray& piece);
    void onEnd(const HttpEnd& end);
    bool take(const QByteArray& chunk);

    std::unique_ptr<HttpTransfer> m_transfer;
    int m_status = 0;
    qint64 m_announced = -1;
    QIODevice* m_sink;
    qint64 m_limit;
    qint64 m_received = 0;
    QByteArray m_bytes;
    std::optional<QString> m_error;
    bool m_done = false;
    bool m_loopbackHttp = false;
    bool m_tooLarge = false;
    QList<QUrl> m_visited; // the address asked for, and every redirect followed
};

} // namespace tovali
