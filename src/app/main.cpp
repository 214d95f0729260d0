#include "app/AppDelegate.h"
#include "app/CommandLine.h"
#include "app/Debug.h"
#include "app/Services.h"
#include "core/IniDefaults.h"
#include "core/Migration.h"
#include "core/Paths.h"
#include "platform/MessageBus.h"
#include "platform/SystemLog.h"
#include "platform/linux/LinuxPlatform.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

using namespace tovali;

namespace {

bool hasGraphicalSession()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

int runTrayApplication(int argc, char** argv, const QStringList& args, Defaults& defaults)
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
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));

    const StartupAction action = chooseStartupAction(args);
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
    case Kind::run:
        break;
    }
    return runTrayApplication(argc, argv, args, defaults);
}
