#include "app/AppDelegate.h"
#include "app/CommandLine.h"
#include "app/Debug.h"
#include "app/Services.h"
#include "core/IniDefaults.h"
#include "core/Migration.h"
#include "core/Paths.h"
#include "core/ProfileStore.h"
#include "platform/LogCategories.h"
#include "platform/MessageBus.h"
#include "platform/SystemLog.h"
#include "platform/linux/LinuxPlatform.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <optional>

using namespace tovali;

namespace {

bool hasGraphicalSession()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

// An account to open once the tray application runs, or in the one already running.
struct OpenRequest {
    QString accountId;
    QString startupId; // the desktop's, for the start of `tovali --open`; may be empty
};

int runTrayApplication(int argc, char** argv, const QStringList& args, Defaults& defaults,
                       const std::optional<OpenRequest>& open = std::nullopt)
{
    if (!hasGraphicalSession()) {
        SystemLog::write(QStringLiteral(
            "no graphical session to run in (DISPLAY and WAYLAND_DISPLAY are unset)"));
        return 1;
    }
    preferXwayland(args);
    QApplication app(argc, argv);

    // One Tovali per session: a second start shows the first one's panel instead of adding a
    // second tray item that would fight over the hot keys and the files. A copy started by an
    // update it installed first lets the old one end.
    waitForPredecessor();
    std::unique_ptr<MessageBus> bus = createMessageBus();
    if (!bus->claimSession()) {
        if (open) {
            bus->sendOpen(open->accountId, open->startupId);
            return 0;
        }
        qCInfo(lcApp) << "Tovali already runs in this session; showing its panel";
        bus->sendShow(QStringLiteral("list"));
        return 0;
    }
    QApplication::setApplicationName(QStringLiteral("Tovali"));
    QApplication::setDesktopFileName(QStringLiteral("live.tovali"));
    // A tray utility: closing its last window must not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    quitOnTerminationSignals(&app);

    AppDelegate delegate(defaults, std::move(bus));
    QTimer::singleShot(0, &delegate, &AppDelegate::start);
    if (open)
        delegate.openAccount(open->accountId, open->startupId);
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));

    const StartupAction action = chooseStartupAction(args);
    // The desktop's startup id belongs to the account's app when this start only opens an
    // account: taken out of the environment before Qt sees it, which would end it with a window
    // of Tovali's own.
    QString startupId;
    if (action.kind == StartupAction::Kind::open) {
        startupId = qEnvironmentVariable("DESKTOP_STARTUP_ID");
        qunsetenv("DESKTOP_STARTUP_ID");
    }
    using Kind = StartupAction::Kind;
    // Answered before the migration and without a log: asking what the program is writes
    // nothing anywhere, and works without a home folder.
    if (action.kind == Kind::help || action.kind == Kind::version) {
        const QString text = action.kind == Kind::help ? helpText() : versionText();
        std::fputs(text.toLocal8Bit().constData(), stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    for (const QString& note : action.notes)
        std::fprintf(stderr, "tovali: %s\n", note.toLocal8Bit().constData());

    installSystemLog();
    if (Paths::configHome().isEmpty()) {
        SystemLog::write(QStringLiteral("no configuration folder can be found; set HOME"));
        return 1;
    }
    IniDefaults defaults(Paths::defaultsFile());
    migrateFromOlderVersions(defaults);

    switch (action.kind) {
    case Kind::help:
    case Kind::version:
        return 0; // answered above
    case Kind::printStatus: {
        QCoreApplication app(argc, argv);
        Services services;
        Debug::printStatus(services);
        return 0;
    }
    case Kind::selfTestSync: {
        QCoreApplication app(argc, argv);
        return Debug::selfTestSync() ? 0 : 1;
    }
    case Kind::selfTestLaunch: {
        QCoreApplication app(argc, argv);
        Services services;
        return Debug::selfTestLaunch(services, action.app) ? 0 : 1;
    }
    case Kind::snapshot: {
        // The images are drawn by widgets, off screen: with no display to connect to, Qt's
        // offscreen platform serves.
        if (!hasGraphicalSession())
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        Services services;
        Debug::snapshot(services, defaults, action.value);
        return 0;
    }
    case Kind::show: {
        QCoreApplication app(argc, argv);
        createMessageBus()->sendShow(action.value);
        return 0;
    }
    case Kind::open: {
        std::optional<Profile> profile;
        {
            QCoreApplication app(argc, argv);
            Services services;
            const ProfileStore store(*services.apps, ProfileStore::Writes::never);
            profile = store.find(action.value);
        }
        if (!profile) {
            // Said back escaped: the name may come from a script's input.
            std::fprintf(stderr, "tovali: no account named %s\n",
                         SystemLog::escaped(action.value).toLocal8Bit().constData());
            return 1;
        }
        return runTrayApplication(
            argc, argv, args, defaults,
            OpenRequest{profile->id.toString(QUuid::WithoutBraces), startupId});
    }
    case Kind::run:
        break;
    }
    return runTrayApplication(argc, argv, args, defaults);
}
