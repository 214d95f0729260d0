#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace tovali {

// What the updater's downloads run on: plain HTTP GETs, with the rules (which addresses, how
// many bytes) kept by SafeFetch above it. The implementation over Qt Network lives in a module of
// its own that is loaded when the first download starts, so a Tovali that never updates never
// maps the network stack (Qt Network and the Kerberos, proxy and TLS libraries under it).
//
// Everything here is defined in this header, so the program and the module agree on it without
// either exporting symbols to the other.

struct HttpRequest {
    QUrl url;
    int maxRedirects = 5;
    // A transfer that receives nothing for this long fails.
    int stallMs = 30000;
    QByteArray userAgent;
};

// How a transfer ended: error is empty when the exchange itself worked, whatever the status.
struct HttpEnd {
    int status = 0;
    QString reason;
    QString error;
    QUrl url; // the last address asked, after redirects
};

// What a transfer tells, always from the event loop and in this order: a head per answer (with
// its status and the length it announces, or -1), pieces of the body, one end. Before a redirect
// is followed, redirect is asked; false stops the transfer.
struct HttpHandlers {
    std::function<bool(const QUrl& target)> redirect;
    std::function<void(int status, qint64 length)> head;
    std::function<void(const QByteArray& piece)> body;
    std::function<void(const HttpEnd& end)> end;
};

// One GET under way. No handler is called after stop() or once it is destroyed, which stops it.
class HttpTransfer {
public:
    virtual ~HttpTransfer() = default;
    virtual void stop() = 0;
};

class HttpClient {
public:
    virtual ~HttpClient() = default;
    virtual std::unique_ptr<HttpTransfer> get(const HttpRequest& request,
                                              HttpHandlers handlers) = 0;
};

// Where an updater gets its client, once, when its first download starts. Null gives a client
// whose every transfer fails with the reason given.
using HttpClientSource = std::function<std::unique_ptr<HttpClient>(QString* whyNot)>;

// A client for when none could be had: every transfer ends, from the event loop, with the reason
// as its error.
std::unique_ptr<HttpClient> unavailableHttpClient(const QString& reason);

// The module's one entry point: a new client, which the caller owns.
inline constexpr char kHttpModuleEntry[] = "tovali_http_client_create";
using HttpModuleEntry = HttpClient* (*)();

} // namespace tovali
