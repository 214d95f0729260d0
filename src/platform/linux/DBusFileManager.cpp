#include "platform/FileManager.h"
#include "platform/linux/LinuxPlatform.h"

#include "filemanager1.h"
#include "platform/SystemLog.h"
#include "platform/linux/SessionBus.h"

#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace tovali {

namespace {

const QString kService = QStringLiteral("org.freedesktop.FileManager1");
const QString kPath = QStringLiteral("/org/freedesktop/FileManager1");

// The folder itself when it exists, else the nearest folder above it that does: an account that
// was never opened has no folder yet, and none is made for it.
QString nearestExisting(const QString& path)
{
    QString folder = QFileInfo(path).absoluteFilePath();
    while (!QFileInfo(folder).isDir()) {
        const QString parent = QFileInfo(folder).absolutePath();
        if (parent == folder)
            break;
        folder = parent;
    }
    return folder;
}

// Asks the file manager on the session bus (Nautilus, Dolphin, Nemo, Thunar … own the name) to
// show the folder selected, or the nearest existing folder above it selected; without one, the
// desktop's default handler for folders opens the folder it would be seen in, which cannot select.
class DBusFileManager final : public FileManager {
public:
    void showFolder(const QString& path) override
    {
        const QString shown = nearestExisting(path);
        // The account folder among its neighbours; a folder that does not exist yet, as the place
        // it would be made in.
        const QString opened = shown == QFileInfo(path).absoluteFilePath()
                                   ? nearestExisting(QFileInfo(shown).absolutePath())
                                   : shown;
        if (!sessionBusReachable()) {
            openWithDefaultHandler(opened);
            return;
        }
        auto* proxy =
            new OrgFreedesktopFileManager1Interface(kService, kPath, QDBusConnection::sessionBus());
        auto* call = new QDBusPendingCallWatcher(
            proxy->ShowItems({QUrl::fromLocalFile(shown).toString()}, QString()), proxy);
        QObject::connect(call, &QDBusPendingCallWatcher::finished, proxy, [proxy, call, opened] {
            if (call->isError())
                openWithDefaultHandler(opened);
            proxy->deleteLater();
        });
    }

private:
    static void openWithDefaultHandler(const QString& folder)
    {
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
            SystemLog::write(
                QStringLiteral("could not show the folder %1").arg(SystemLog::value(folder)));
    }
};

} // namespace

std::unique_ptr<FileManager> createFileManager()
{
    return std::make_unique<DBusFileManager>();
}

} // namespace tovali
