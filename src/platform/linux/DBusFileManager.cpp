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

// Asks the file manager on the session bus (Nautilus, Dolphin, Nemo, Thunar … own the name);
// without one, the parent folder opens in the desktop's default handler for folders.
class DBusFileManager final : public FileManager {
public:
    void showFolder(const QString& path) override
    {
        const QString shown = QFileInfo(path).isDir() ? path : QFileInfo(path).absolutePath();
        const QString parent = QFileInfo(shown).absolutePath();
        if (!sessionBusReachable()) {
            openWithDefaultHandler(parent);
            return;
        }
        auto* proxy =
            new OrgFreedesktopFileManager1Interface(kService, kPath, QDBusConnection::sessionBus());
        auto* call = new QDBusPendingCallWatcher(
            proxy->ShowItems({QUrl::fromLocalFile(shown).toString()}, QString()), proxy);
        QObject::connect(call, &QDBusPendingCallWatcher::finished, proxy, [proxy, call, parent] {
            if (call->isError())
                openWithDefaultHandler(parent);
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
