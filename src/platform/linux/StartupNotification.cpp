#include "platform/linux/StartupNotification.h"

#include <QAtomicInteger>

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace tovali::StartupNotification {

namespace {

constexpr int kBytesPerEvent = 20; // a client message of format 8 carries 20 bytes

QByteArray hostName()
{
    char buf[256] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0)
        return QByteArrayLiteral("localhost");
    return QByteArray(buf);
}

} // namespace

QString makeId(const QString& bin, quint32 userTime)
{
    static QAtomicInteger<quint32> sequence;
    // Spaces and slashes would only make the id harder to read in a window manager's log.
    QString safeBin = bin;
    safeBin.replace(u' ', u'_').replace(u'/', u'_');
    return QStringLiteral("tovali-%1-%2-%3-%4_TIME%5")
        .arg(::getpid())
        .arg(QString::fromUtf8(hostName()), safeBin)
        .arg(sequence.fetchAndAddRelaxed(1) + 1)
        .arg(userTime);
}

QByteArray message(const char* type, const Fields& fields)
{
    QByteArray text(type);
    text += ':';
    for (const auto& [key, value] : fields) {
        text += ' ' + key + "=\"";
        for (char ch : value.toUtf8()) {
            if (ch == '"' || ch == '\\')
                text += '\\';
            text += ch;
        }
        text += '"';
    }
    return text;
}

void broadcast(xcb_connection_t* c, xcb_window_t root, xcb_atom_t beginType, xcb_atom_t moreType,
               const QByteArray& text)
{
    // Receivers put a message together from the events naming the same window, so a window of
    // its own keeps it apart from another client's message sent at the same time. It never needs
    // to be mapped, and may go as soon as the events are on their way.
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t overrideRedirect = 1;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, root, -100, -100, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT,
                      &overrideRedirect);

    // The text ends in a nul byte, and no byte before it is nul: the receiver stops there.
    QByteArray bytes = text;
    bytes.replace('\0', ' ');
    bytes.append('\0');
    for (qsizetype offset = 0; offset < bytes.size(); offset += kBytesPerEvent) {
        xcb_client_message_event_t ev = {};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 8;
        ev.window = window;
        ev.type = offset == 0 ? beginType : moreType;
        std::memcpy(ev.data.data8, bytes.constData() + offset,
                    size_t(std::min<qsizetype>(kBytesPerEvent, bytes.size() - offset)));
        // The protocol names PropertyChangeMask: every client that watches the root window's
        // properties (window managers, task bars) gets the message.
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char*>(&ev));
    }
    xcb_destroy_window(c, window);
    xcb_flush(c);
}

} // namespace tovali::StartupNotification
