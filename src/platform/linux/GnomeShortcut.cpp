/*
 * Registers a global shortcut with GNOME by running the gsettings command and editing GVariant
 * text. The constructor settles whether to offer this: outside GNOME or without a session bus the
 * answer stays no, otherwise the desktop portal is asked over D-Bus and offeredChanged announces a
 * later yes. isSetUp and setUp look for one fixed entry path in GNOME's list, so running setUp
 * again rewrites the same entry instead of adding another. Both block their caller while gsettings
 * runs.
 */
#include "platform/DesktopShortcut.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/SessionBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace tovali {

namespace {

const QString kSchema = QStringLiteral("org.gnome.settings-daemon.plugins.media-keys");
const QString kListKey = QStringLiteral("custom-keybindings");
// This text is the entry's identity: with a different path, an entry made earlier would no longer
// be recognised and a second one would be listed beside it.
const QString kPath = QStringLiteral(
    "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/tovali-switcher/");
const QString kEntrySchema =
    QStringLiteral("org.gnome.settings-daemon.plugins.media-keys.custom-keybinding");
// The limit holds for one gsettings run. setUp makes up to five (one get, three entry keys, one
// list), so it can block for about 25 seconds.
constexpr int kGsettingsMs = 5000;

// Runs gsettings with the arguments; its standard output, or absent when it failed.
std::optional<QString> gsettings(const QStringList& arguments, QString* error = nullptr)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (program.isEmpty()) {
        if (error)
            *error = QStringLiteral("gsettings is not installed");
        return std::nullopt;
    }
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(kGsettingsMs) || p.exitStatus() != QProcess::NormalExit ||
        p.exitCode() != 0) {
        if (error)
            *error = QString::fromUtf8(p.readAllStandardError()).trimmed();
        // Still running here means the wait timed out, so the process is ended rather than left to
        // finish a late write.
        if (p.state() != QProcess::NotRunning)
            p.kill();
        return std::nullopt;
    }
    // A successful set prints nothing, so an empty string is still success; callers test the
    // optional, not the text.
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The paths of a GVariant text of type "as": "@as []" or "['/a/', '/b/']".
QStringList paths(const QString& text)
{
    QStringList out;
    static const QRegularExpression quoted(QStringLiteral("'([^']*)'"));
    for (const QRegularExpressionMatch& m : quoted.globalMatch(text))
        out.append(m.captured(1));
    return out;
}

// The inverse of paths(): /a/ and /b/ become ['/a/', '/b/']. An empty array needs the "@as"
// prefix, because a bare [] doesn't tell its element type.
QString pathList(const QStringList& list)
{
    if (list.isEmpty())
        return QStringLiteral("@as []");
    QStringList quoted;
    for (const QString& p : list)
        quoted.append(u'\'' + p + u'\'');
    return u'[' + quoted.join(QStringLiteral(", ")) + u']';
}

// A custom shortcut of GNOME's media-keys plugin, set through the gsettings command.
class GnomeShortcut final : public DesktopShortcut {
public:
    explicit GnomeShortcut(bool gnome)
    {
        if (!gnome || !sessionBusReachable())
            return;
        // The portal answers for its GlobalShortcuts interface only when it has one.
        QDBusMessage get = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.portal.Desktop"),
            QStringLiteral("/org/freedesktop/portal/desktop"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.freedesktop.portal.GlobalShortcuts")
            << QStringLiteral("version");
        auto* watcher =
            new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(get), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this](QDBusPendingCallWatcher* w) {
                    w->deleteLater();
                    // A version came back, so the portal has the interface and this shortcut stays
                    // unoffered. An error reply, also one because no portal runs, leads to the
                    // offer.
                    if (!w->isError())
                        return;
                    m_offered = true;
                    emit offeredChanged();
                });
    }

    bool isOffered() const override { return m_offered; }

    bool isSetUp() const override
    {
        const auto list = gsettings({QStringLiteral("get"), kSchema, kListKey});
        return list && paths(*list).contains(kPath);
    }

    std::optional<QString> setUp() override
    {
        QString error;
        const auto list = gsettings({QStringLiteral("get"), kSchema, kListKey}, &error);
        if (!list)
            return error;
        // The entry schema has no fixed path, so gsettings takes it as "schema:path".
        const QString entry = kEntrySchema + u':' + kPath;
        // The entry first, so GNOME never sees it listed half made. Values in GVariant's text
        // form: strings quoted.
        for (const auto& [key, value] :
             {std::pair{QStringLiteral("name"), QStringLiteral("'Tovali switcher'")},
              std::pair{QStringLiteral("command"), QStringLiteral("'tovali --show switcher'")},
              std::pair{QStringLiteral("binding"), QStringLiteral("'<Control><Alt>space'")}}) {
            if (!gsettings({QStringLiteral("set"), entry, key, value}, &error))
                return error;
        }
        QStringList all = paths(*list);
        if (all.contains(kPath))
            return std::nullopt;
        // The list is written back whole, so the user's other shortcuts must be kept in it.
        all.append(kPath);
        if (!gsettings({QStringLiteral("set"), kSchema, kListKey, pathList(all)}, &error))
            return error;
        return std::nullopt;
    }

private:
    bool m_offered = false;
};

} // namespace

std::unique_ptr<DesktopShortcut> createDesktopShortcut()
{
    // The variable can hold several names, as in "ubuntu:GNOME", hence a search instead of a
    // comparison.
    return std::make_unique<GnomeShortcut>(
        qEnvironmentVariable("XDG_CURRENT_DESKTOP").contains(u"GNOME", Qt::CaseInsensitive));
}

} // namespace tovali
