/*
 * Runs one update check as a chain of callbacks. The constructor starts the feed's download, whose
 * success starts the signature's download, and conclude then verifies, parses and picks. The
 * outcome leaves through finished, emitted by conclude on success and by fail otherwise.
 */
#include "updates/FeedCheck.h"

#include "updates/SafeFetch.h"
#include "updates/Signature.h"

namespace tovali {

FeedCheck::FeedCheck(HttpClient& http, Clock& clock, Request request, QObject* parent)
    : QObject(parent), m_http(http), m_clock(clock), m_request(std::move(request))
{
    m_fetch =
        new SafeFetch(m_http, m_clock, m_request.feed, kFeedLimit, kFeedDeadlineMs, nullptr, this);
    connect(m_fetch, &SafeFetch::finished, this, [this](std::optional<QString> error) {
        // Deletion waits for the event loop, so tooLarge() and bytes() can still be read below.
        m_fetch->deleteLater();
        if (error) {
            fail(m_fetch->tooLarge() ? QStringLiteral("the feed is larger than 1 MB")
                                     : QStringLiteral("the feed could not be fetched: ") + *error);
            return;
        }
        fetchSignature(m_fetch->bytes());
    });
}

QUrl FeedCheck::signatureUrl(const QUrl& feed)
{
    QUrl url = feed;
    // Only the path changes and a query stays behind it: "/feed.xml?c=1" becomes
    // "/feed.xml.sig?c=1".
    url.setPath(feed.path() + QStringLiteral(".sig"));
    return url;
}

void FeedCheck::fetchSignature(const QByteArray& feed)
{
    m_fetch = new SafeFetch(m_http, m_clock, signatureUrl(m_request.feed), kSignatureLimit,
                            kSignatureDeadlineMs, nullptr, this);
    // The feed is captured by value, because the fetch that delivered it is deleted before this
    // one ends.
    connect(m_fetch, &SafeFetch::finished, this, [this, feed](std::optional<QString> error) {
        m_fetch->deleteLater();
        if (error) {
            fail(QStringLiteral("the feed's signature could not be fetched: ") + *error);
            return;
        }
        conclude(feed, m_fetch->bytes());
    });
}

void FeedCheck::conclude(const QByteArray& feed, const QByteArray& signature)
{
    // Must stay ahead of parse, so that the XML reader sees only bytes whose signature matched.
    if (!Signature::verify(feed, signature, m_request.publicKey)) {
        fail(QStringLiteral("the feed's signature does not match this program's key"));
        return;
    }
    QString parseError;
    const auto items = Appcast::parse(feed, &parseError);
    if (!items) {
        fail(QStringLiteral("the feed could not be read: ") + parseError);
        return;
    }
    CheckOutcome outcome;
    outcome.update = Appcast::bestUpdate(*items, m_request.currentVersion, m_request.archiveType);
    // A feed with nothing newer, or nothing of this archive type, gives none, which is a
    // successful check and carries no error text.
    outcome.kind = outcome.update ? CheckOutcome::Kind::found : CheckOutcome::Kind::none;
    emit finished(outcome);
}

void FeedCheck::fail(const QString& error)
{
    CheckOutcome outcome;
    outcome.kind = CheckOutcome::Kind::failed;
    outcome.error = error;
    emit finished(outcome);
}

} // namespace tovali
