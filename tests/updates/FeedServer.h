#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for the updater's tests: it serves fixed answers by path,
// can cut an answer short, hold it, send one without a length, or redirect; and it counts what
// was asked of it. One request per connection.

#include <QByteArray>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <optional>

#include "SigningKey.h"

class FeedServer : public QObject {
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        // Announced in Content-Length when set and different from the body's size (a cut answer).
        std::optional<qint64> announced;
        bool noLength = false; // no Content-Length: the end of the connection ends the body
        bool hold = false;     // sends half the body, then waits until the client gives up
        int trickleMs = 0;     // sends the body one byte at a time, this far apart
        QByteArray location;   // for redirects

        static Answer ok(const QByteArray& body)
        {
            Answer a;
            a.body = body;
            return a;
        }
        static Answer withStatus(int code, const QByteArray& body = {})
        {
            Answer a;
            a.status = code;
            a.body = body;
            return a;
        }
        static Answer redirect(const QByteArray& location)
        {
            Answer a = withStatus(302);
            a.location = location;
            return a;
        }
    };

    FeedServer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection())
                serve(s);
        });
        m_server.listen(QHostAddress::LocalHost);
    }

    quint16 port() const { return m_port ? m_port : m_server.serverPort(); }
    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
    }
    void set(const QString& path, Answer answer) { m_answers.insert(path, std::move(answer)); }
    void set(const QString& path, const QByteArray& body) { set(path, Answer::ok(body)); }
    // Stops listening; the port then refuses connections.
    void stop()
    {
        m_port = m_server.serverPort();
        m_server.close();
    }
    // Paths asked for, in order.
    QStringList requests() const { return m_requests; }
    int count(const QString& path) const { return int(m_requests.count(path)); }

private:
    void serve(QTcpSocket* socket)
    {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            m_pending[socket] += socket->readAll();
            const QByteArray& request = m_pending[socket];
            if (!request.contains("\r\n\r\n"))
                return;
            const QList<QByteArray> words = request.left(request.indexOf("\r\n")).split(' ');
            m_pending.remove(socket);
            const QString path = words.size() > 1 ? QString::fromLatin1(words[1]) : QString();
            m_requests.append(path);
            answer(socket, m_answers.value(path, Answer::withStatus(404, "not here\n")));
        });
    }

    static QByteArray reason(int status)
    {
        switch (status) {
        case 200:
            return "OK";
        case 302:
            return "Found";
        case 404:
            return "Not Found";
        default:
            return "Status";
        }
    }

    void answer(QTcpSocket* socket, const Answer& a)
    {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(a.status) + ' ' + reason(a.status) +
                          "\r\nConnection: close\r\n";
        if (!a.location.isEmpty())
            head += "Location: " + a.location + "\r\n";
        if (!a.noLength)
            head += "Content-Length: " + QByteArray::number(a.announced.value_or(a.body.size())) +
                    "\r\n";
        socket->write(head + "\r\n");
        if (a.hold) {
            socket->write(a.body.left(a.body.size() / 2));
            return; // the client ends the connection
        }
        if (a.trickleMs > 0) {
            // Slow, but never so slow that the client's stall timer would give up.
            auto* timer = new QTimer(socket);
            connect(timer, &QTimer::timeout, socket,
                    [socket, timer, body = a.body, sent = 0]() mutable {
                        if (sent < body.size())
                            socket->write(body.mid(sent++, 1));
                        if (sent == body.size()) {
                            timer->stop();
                            socket->disconnectFromHost();
                        }
                    });
            timer->start(a.trickleMs);
            return;
        }
        socket->write(a.body);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    quint16 m_port = 0;
    QHash<QString, Answer> m_answers;
    QHash<QTcpSocket*, QByteArray> m_pending;
    QStringList m_requests;
};

// Writes appcast documents.
namespace Feed {

struct Archive {
    QString type;
    QString url;
    qint64 length;
    QByteArray signature;
};

struct Item {
    QString version;
    QString displayVersion;
    QList<Archive> archives;
    QString notes = QStringLiteral("Fixes.");
    QString link = QStringLiteral("https://tovali.example/releases");
};

inline QByteArray item(const Item& i)
{
    QString xml = QStringLiteral("<item><title>Tovali %1</title>").arg(i.displayVersion);
    xml += QStringLiteral("<sparkle:version>%1</sparkle:version>").arg(i.version);
    if (!i.displayVersion.isEmpty())
        xml += QStringLiteral("<sparkle:shortVersionString>%1</sparkle:shortVersionString>")
                   .arg(i.displayVersion);
    xml += QStringLiteral("<link>%1</link>").arg(i.link);
    xml += QStringLiteral("<description sparkle:format=\"markdown\"><![CDATA[%1]]></description>")
               .arg(i.notes);
    for (const Archive& a : i.archives)
        xml += QStringLiteral("<enclosure url=\"%1\" length=\"%2\" type=\"%3\" "
                              "sparkle:edSignature=\"%4\"/>")
                   .arg(a.url)
                   .arg(a.length)
                   .arg(a.type, QString::fromLatin1(a.signature));
    xml += QStringLiteral("</item>");
    return xml.toUtf8();
}

inline QByteArray document(const QList<Item>& items)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                     "<rss version=\"2.0\" "
                     "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">"
                     "<channel><title>Tovali</title>";
    for (const Item& i : items)
        xml += item(i);
    return xml + "</channel></rss>\n";
}

} // namespace Feed
