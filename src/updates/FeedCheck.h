#pragma once

#include "updates/Appcast.h"

#include <QObject>
#include <QPointer>

#include <optional>

namespace tovali {

class Clock;
class HttpClient;
class SafeFetch;

// What one look at the feed found.
struct CheckOutcome {
    enum class Kind { found, none, failed };
    Kind kind = Kind::failed;
    std::optional<FoundUpdate> update; // with found
    QString error;                     // with failed, in words for the user
};

// Fetches the feed and its signature file (the feed's address with ".sig" added to its path),
// verifies the signature over the feed's exact bytes with the public key, then picks the update.
// Nothing in a feed is trusted before its signature verified.
class FeedCheck : public QObject {
    Q_OBJECT
public:
    struct Request {
        QUrl feed;
        QByteArray publicKey;   // base64
        QString currentVersion; // ours
        QString archiveType;    // this copy's kind; empty for a copy that installs nothing
    };

    // Starts at once; finished follows exactly once, later, unless the check is deleted first.
    // The clock keeps each fetch's deadline.
    FeedCheck(HttpClient& http, Clock& clock, Request request, QObject* parent = nullptr);

    // The address of a feed's signature file.
    static QUrl signatureUrl(const QUrl& feed);

    static constexpr qint64 kFeedLimit = 1024 * 1024;
    static constexpr qint64 kSignatureLimit = 1024;
    // However slowly a server sends, a check ends within a minute and a half.
    static constexpr qint64 kFeedDeadlineMs = 60 * 1000;
    static constexpr qint64 kSignatureDeadlineMs = 30 * 1000;

signals:
    void finished(const tovali::CheckOutcome& outcome);

private:
    void fetchSignature(const QByteArray& feed);
    void conclude(const QByteArray& feed, const QByteArray& signature);
    void fail(const QString& error);

    HttpClient& m_http;
    Clock& m_clock;
    Request m_request;
    QPointer<SafeFetch> m_fetch;
};

} // namespace tovali
