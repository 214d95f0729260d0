#include "NetworkHttpClient.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace tovali {

namespace {

class NetworkTransfer final : public QObject, public HttpTransfer {
public:
    NetworkTransfer(QNetworkAccessManager& network, const HttpRequest& r, HttpHandlers handlers)
        : m_handlers(std::move(handlers))
    {
        QNetworkRequest request(r.url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::UserVerifiedRedirectPolicy);
        request.setMaximumRedirectsAllowed(r.maxRedirects);
        request.setTransferTimeout(r.stallMs);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                             QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute,
                             QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute,
                             QNetworkRequest::Manual);
        if (!r.userAgent.isEmpty())
            request.setHeader(QNetworkRequest::UserAgentHeader, r.userAgent);
        // The reply stays the manager's child: if the manager goes first, it takes the reply
        // along and the guarded pointer here learns of it.
        m_reply = network.get(request);

        // Each handler is copied before it is called and nothing here is touched after it
        // returns without checking: a handler may stop the transfer or end its owner.
        connect(m_reply, &QNetworkReply::redirected, this, [this](const QUrl& target) {
            const auto ask = m_handlers.redirect;
            const QPointer<NetworkTransfer> self(this);
            const bool follow = ask && ask(target);
            if (!self)
                return;
            if (!follow)
                stop();
            else if (m_reply)
                emit m_reply->redirectAllowed();
        });
        connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] {
            const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
            const auto head = m_handlers.head;
            if (head)
                head(m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                     length.isValid() ? length.toLongLong() : -1);
        });
        connect(m_reply, &QNetworkReply::readyRead, this, [this] { passBody(); });
        connect(m_reply, &QNetworkReply::finished, this, [this] {
            const QPointer<NetworkTransfer> self(this);
            if (!passBody() || !self || !m_reply)
                return;
            HttpEnd end;
            end.status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            end.reason = m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
            if (m_reply->error() != QNetworkReply::NoError)
                end.error = m_reply->errorString();
            end.url = m_reply->url();
            m_reply->disconnect(this);
            m_reply->deleteLater();
            m_reply = nullptr;
            const auto done = m_handlers.end;
            if (done)
                done(end);
        });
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
