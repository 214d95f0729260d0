#include "NetworkHttpClient.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace tovali {

namespace {

// Redirects are followed here, one plain GET per hop, rather than by Qt Network: its own
// following, with a server that closes each connection after answering, now and then ended a
// hop with no answer at all (status 100, no error), so a chain of redirects could end as a
// meaningless status instead of at the redirect limit.
class NetworkTransfer final : public QObject, public HttpTransfer {
public:
    NetworkTransfer(QNetworkAccessManager& network, const HttpRequest& r, HttpHandlers handlers)
        : m_network(network), m_request(r), m_hopsLeft(r.maxRedirects),
          m_handlers(std::move(handlers))
    {
        ask(r.url);
    }

    ~NetworkTransfer() override { stop(); }

    void stop() override
    {
        if (!m_reply)
            return;
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }

private:
    void ask(const QUrl& url)
    {
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        request.setTransferTimeout(m_request.stallMs);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                             QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute,
                             QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute,
                             QNetworkRequest::Manual);
        if (!m_request.userAgent.isEmpty())
            request.setHeader(QNetworkRequest::UserAgentHeader, m_request.userAgent);
        // The reply stays the manager's child: if the manager goes first, it takes the reply
        // along and the guarded pointer here learns of it.
        m_reply = m_network.get(request);

        // Each handler is copied before it is called and nothing here is touched after it
        // returns without checking: a handler may stop the transfer or end its owner.
        connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] {
            const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
            const auto head = m_handlers.head;
            if (head)
                head(m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                     length.isValid() ? length.toLongLong() : -1);
        });
        connect(m_reply, &QNetworkReply::readyRead, this, [this] { passBody(); });
        connect(m_reply, &QNetworkReply::finished, this, [this] { onFinished(); });
    }

    void onFinished()
    {
        const QPointer<NetworkTransfer> self(this);
        if (!passBody() || !self || !m_reply)
            return;
        HttpEnd end;
        end.status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        end.reason = m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        end.url = m_reply->url();
        const QUrl location =
            m_reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        const bool redirect = m_reply->error() == QNetworkReply::NoError &&
                              isRedirect(end.status) && location.isValid();
        if (m_reply->error() != QNetworkReply::NoError)
            end.error = m_reply->errorString();
        m_reply->disconnect(this);
        m_reply->deleteLater();
        m_reply = nullptr;
        if (redirect) {
            const QUrl target = end.url.resolved(location);
            if (m_hopsLeft-- <= 0) {
                end.error = QStringLiteral("too many redirects");
            } else {
                const auto follow = m_handlers.redirect;
                const bool allowed = follow && follow(target);
                if (self && allowed)
                    ask(target);
                return;
            }
        }
        const auto done = m_handlers.end;
        if (done)
            done(end);
    }

    static bool isRedirect(int status)
    {
        return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    }

    // Hands on what arrived; false when the transfer was stopped or ended meanwhile.
    bool passBody()
    {
        if (!m_reply)
            return false;
        const QByteArray piece = m_reply->readAll();
        if (piece.isEmpty())
            return true;
        const QPointer<NetworkTransfer> self(this);
        const auto body = m_handlers.body;
        if (body)
            body(piece);
        return self && m_reply;
    }

    QNetworkAccessManager& m_network;
    const HttpRequest m_request;
    int m_hopsLeft;
    HttpHandlers m_handlers;
    QPointer<QNetworkReply> m_reply;
};

class NetworkHttpClient final : public HttpClient {
public:
    std::unique_ptr<HttpTransfer> get(const HttpRequest& request, HttpHandlers handlers) override
    {
        return std::make_unique<NetworkTransfer>(m_network, request, std::move(handlers));
    }

private:
    QNetworkAccessManager m_network;
};

} // namespace

std::unique_ptr<HttpClient> makeNetworkHttpClient()
{
    return std::make_unique<NetworkHttpClient>();
}

} // namespace tovali
