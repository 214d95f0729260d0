#include "updates/SafeFetch.h"

#include "updates/UpdatesLog.h"

#include <QHostAddress>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace tovali {

namespace {

bool isLoopback(const QUrl& url)
{
    const QString host = url.host();
    if (host.compare(u"localhost", Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QString sizeText(qint64 bytes)
{
    return QStringLiteral("%1 bytes").arg(bytes);
}

} // namespace

bool SafeFetch::isAllowed(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == u"https")
        return true;
    return url.scheme() == u"http" && isLoopback(url);
}

QString SafeFetch::refusal(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return QStringLiteral("the address “%1” is not valid")
            .arg(url.toString(QUrl::RemoveUserInfo));
    return QStringLiteral("the address %1 does not use HTTPS")
        .arg(url.toString(QUrl::RemoveUserInfo));
}

SafeFetch::SafeFetch(QNetworkAccessManager& network, const QUrl& url, qint64 limit, QIODevice* sink,
                     QObject* parent)
    : QObject(parent), m_sink(sink), m_limit(limit)
{
    if (!isAllowed(url)) {
        // Reported from the event loop, like every other outcome.
        QTimer::singleShot(0, this, [this, url] { fail(refusal(url)); });
        return;
    }
    m_loopbackHttp = url.scheme() == u"http";
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    request.setTransferTimeout(kStallMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Tovali"));
    // The reply stays the manager's child: if the manager goes first, it takes the reply along
    // and the guarded pointer here learns of it.
    m_reply = network.get(request);
    connect(m_reply, &QNetworkReply::redirected, this, [this](const QUrl& target) {
        // Plain HTTP is only ever allowed between loopback addresses; HTTPS never steps down.
        const bool ok =
            target.scheme() == u"https" ? isAllowed(target) : m_loopbackHttp && isAllowed(target);
        if (!ok) {
            fail(QStringLiteral("the server sent us on to %1, which does not use HTTPS")
                     .arg(target.toString(QUrl::RemoveUserInfo)));
            return;
        }
        emit m_reply->redirectAllowed();
    });
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] {
        const QVariant announced = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (announced.isValid() && announced.toLongLong() > m_limit) {
            m_tooLarge = true;
            fail(QStringLiteral("the server announced %1, more than the %2 allowed")
                     .arg(sizeText(announced.toLongLong()), sizeText(m_limit)));
        }
    });
    connect(m_reply, &QNetworkReply::readyRead, this, &SafeFetch::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &SafeFetch::onFinished);
}

SafeFetch::~SafeFetch()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

void SafeFetch::abort()
{
    fail(QStringLiteral("the download was cancelled"));
}

bool SafeFetch::take(const QByteArray& chunk)
{
    if (chunk.isEmpty())
        return true;
    if (m_received + chunk.size() > m_limit) {
        m_tooLarge = true;
        fail(QStringLiteral("the server sent more than the %1 allowed").arg(sizeText(m_limit)));
        return false;
    }
    m_received += chunk.size();
    if (!m_sink) {
        m_bytes += chunk;
    } else if (m_sink->write(chunk) != chunk.size()) {
        fail(QStringLiteral("the download could not be written: %1").arg(m_sink->errorString()));
        return false;
    }
    const QVariant announced =
        m_reply ? m_reply->header(QNetworkRequest::ContentLengthHeader) : QVariant();
    emit progress(m_received, announced.isValid() ? announced.toLongLong() : -1);
    return true;
}

void SafeFetch::onReadyRead()
{
    if (m_done || !m_reply)
        return;
    // Only what a 2xx answer carries is ours; an error page is read and dropped, so it cannot
    // pile up in memory either.
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray chunk = m_reply->readAll();
    if (status >= 200 && status < 300)
        take(chunk);
}

void SafeFetch::onFinished()
{
    if (m_done || !m_reply)
        return;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 400) {
        const QString reason =
            m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        fail(QStringLiteral("the server answered %1%2 for %3")
                 .arg(status)
                 .arg(reason.isEmpty() ? QString() : u' ' + reason)
                 .arg(m_reply->url().toString(QUrl::RemoveUserInfo)));
        return;
    }
    if (m_reply->error() != QNetworkReply::NoError) {
        fail(m_reply->errorString());
        return;
    }
    if (status < 200 || status >= 300) {
        fail(QStringLiteral("the server answered %1 for %2")
                 .arg(status)
                 .arg(m_reply->url().toString(QUrl::RemoveUserInfo)));
        return;
    }
    if (!take(m_reply->readAll()))
        return;
    // A connection that closes early without an announced length ends as if complete; the
    // caller checks lengths and signatures, which such a cut never passes.
    m_done = true;
    m_reply->deleteLater();
    emit finished(std::nullopt);
}

void SafeFetch::fail(const QString& error)
{
    if (m_done)
        return;
    m_done = true;
    qCInfo(lcUpdates) << "fetch failed:" << error;
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
    // Delivered from the event loop, so a caller never hears of the end inside its own call.
    QTimer::singleShot(0, this, [this, error] { emit finished(error); });
}

} // namespace tovali
