#include "updates/SafeFetch.h"

#include "platform/Clock.h"
#include "updates/HttpClient.h"
#include "updates/UpdatesLog.h"

#include <QIODevice>
#include <QTimer>

#include <algorithm>

namespace tovali {

namespace {

bool isLoopback(const QUrl& url)
{
    const QString host = url.host();
    if (host.compare(u"localhost", Qt::CaseInsensitive) == 0)
        return true;
    // What is checked is the host as QUrl has normalised it, which is also the host the
    // connection goes to: IPv6 in its short form, and IPv4 in plain dotted decimal, since QUrl
    // rewrites the other forms a resolver accepts ("http://0177.0.0.1" and "http://2130706433"
    // are 127.0.0.1 by the time they are looked at; "0127.0.0.1" is octal for 87.0.0.1). A
    // dotted form QUrl leaves alone is loopback here only when it is plain dotted decimal.
    if (host == u"::1")
        return true;
    const QStringList parts = host.split(u'.');
    if (parts.size() != 4)
        return false;
    for (const QString& part : parts) {
        const bool digits =
            !part.isEmpty() && part.size() <= 3 &&
            std::all_of(part.begin(), part.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
        if (!digits || (part.size() > 1 && part.startsWith(u'0')) || part.toUInt() > 255)
            return false;
    }
    return parts.first() == u"127";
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

SafeFetch::SafeFetch(HttpClient& http, Clock& clock, const QUrl& url, qint64 limit,
                     qint64 deadlineMs, QIODevice* sink, QObject* parent)
    : QObject(parent), m_sink(sink), m_limit(limit)
{
    if (!isAllowed(url)) {
        // Reported from the event loop, like every other outcome.
        QTimer::singleShot(0, this, [this, url] { fail(refusal(url)); });
        return;
    }
    clock.after(deadlineMs, this, [this, deadlineMs] {
        fail(QStringLiteral("the transfer took longer than the %1 seconds allowed")
                 .arg(deadlineMs / 1000));
    });
    m_loopbackHttp = url.scheme() == u"http";
    m_visited.append(url);
    HttpHandlers handlers;
    handlers.redirect = [this](const QUrl& target) {
        // Counted here rather than left to the client, which ends a loop in a state that says
        // nothing useful; an address already visited ends it at once.
        if (m_visited.contains(target) || m_visited.size() > kMaxRedirects) {
            fail(QStringLiteral("too many redirects"));
            return false;
        }
        m_visited.append(target);
        // Plain HTTP is only ever allowed between loopback addresses; HTTPS never steps down.
        const bool ok =
            target.scheme() == u"https" ? isAllowed(target) : m_loopbackHttp && isAllowed(target);
        if (!ok)
            fail(QStringLiteral("the server sent us on to %1, which does not use HTTPS")
                     .arg(target.toString(QUrl::RemoveUserInfo)));
        return ok;
    };
    handlers.head = [this](int status, qint64 length) {
        m_status = status;
        m_announced = length;
        if (length > m_limit) {
            m_tooLarge = true;
            fail(QStringLiteral("the server announced %1, more than the %2 allowed")
                     .arg(sizeText(length), sizeText(m_limit)));
        }
    };
    handlers.body = [this](const QByteArray& piece) { onBody(piece); };
    handlers.end = [this](const HttpEnd& end) { onEnd(end); };
    m_transfer = http.get({url, kMaxRedirects + 1, kStallMs, QByteArrayLiteral("Tovali")},
                          std::move(handlers));
}

SafeFetch::~SafeFetch() = default;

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
    emit progress(m_received, m_announced);
    return true;
}

void SafeFetch::onBody(const QByteArray& piece)
{
    // Only what a 2xx answer carries is ours; an error page is read and dropped, so it cannot
    // pile up in memory either.
    if (!m_done && m_status >= 200 && m_status < 300)
        take(piece);
}

void SafeFetch::onEnd(const HttpEnd& end)
{
    if (m_done)
        return;
    if (end.status >= 400) {
        fail(QStringLiteral("the server answered %1%2 for %3")
                 .arg(end.status)
                 .arg(end.reason.isEmpty() ? QString() : u' ' + end.reason)
                 .arg(end.url.toString(QUrl::RemoveUserInfo)));
        return;
    }
    if (!end.error.isEmpty()) {
        fail(end.error);
        return;
    }
    if (end.status < 200 || end.status >= 300) {
        fail(QStringLiteral("the server answered %1 for %2")
                 .arg(end.status)
                 .arg(end.url.toString(QUrl::RemoveUserInfo)));
        return;
    }
    // A connection that closes early without an announced length ends as if complete; the
    // caller checks lengths and signatures, which such a cut never passes.
    m_done = true;
    emit finished(std::nullopt);
}

void SafeFetch::fail(const QString& error)
{
    if (m_done)
        return;
    m_done = true;
    qCInfo(lcUpdates) << "fetch failed:" << error;
    if (m_transfer)
        m_transfer->stop();
    // Delivered from the event loop, so a caller never hears of the end inside its own call.
    QTimer::singleShot(0, this, [this, error] { emit finished(error); });
}

} // namespace tovali
