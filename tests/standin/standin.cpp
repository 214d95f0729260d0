// A stand-in for the Claude and ChatGPT desktop apps: a small program that honours every fact
// Tovali relies on from them on Linux.
//   --user-data-dir=DIR  its data folder (default ~/.config/<name>); "Local State" is written
//                        there, holding the arguments it got
//   --app-name=NAME      the product name (default Claude)
//   --type=renderer      runs as a helper: sleeps until its parent ends
//   --ignore-sigterm     does not quit on SIGTERM
//   --windowless         opens no window until a second start asks it to show
//   --rewrite-title      rewrites its process title into one space-joined word, as Chromium does
//   --chatter            writes a line to its standard output and error when it starts
// It keeps its data folder's process singleton as Chromium does: SingletonLock (a link to
// "<hostname>-<pid>"), SingletonCookie, and SingletonSocket, a link to a listening Unix socket in
// a private folder of $XDG_RUNTIME_DIR (else the temporary folder). A second start with the same
// folder waits for that socket, hands over to the running instance, which shows and raises its
// window, and exits; it never runs beside it, and ends with status 21 when the holder does not
// answer within 30 s (STANDIN_PATIENCE_MS, when set). Like Chromium it keeps a file of its data
// folder open ("Cookies") while it runs. With CODEX_HOME set, it puts a config.toml there.
// STANDIN_LOG, when set, names a file to which it appends "start <folder>" and "quit <folder>",
// and when it starts "startup-id <DESKTOP_STARTUP_ID or -> <folder>" and "streams <fd 0> <fd 1>
// <fd 2> <folder>" (what its standard streams are).
#include "FolderSingleton.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSocketNotifier>
#include <QVBoxLayout>
#include <QWidget>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2];

void onTerm(int)
{
    const char b = 1;
    [[maybe_unused]] ssize_t n = ::write(g_signalPipe[1], &b, 1);
}

void logLine(const QString& line)
{
    const QString path = qEnvironmentVariable("STANDIN_LOG");
    if (path.isEmpty())
        return;
    QFile f(path);
    if (f.open(QIODevice::Append))
        f.write(line.toUtf8() + '\n');
}

void rewriteTitle(int argc, char** argv)
{
    char* start = argv[0];
    char* end = argv[argc - 1] + std::strlen(argv[argc - 1]);
    QByteArray joined;
    for (int i = 0; i < argc; ++i)
        joined += (i ? " " : "") + QByteArray(argv[i]);
    const size_t room = size_t(end - start);
    std::memset(start, 0, room + 1);
    std::memcpy(start, joined.constData(), std::min(room, size_t(joined.size())));
}

} // namespace

int main(int argc, char** argv)
{
    QString dataDir, name = QStringLiteral("Claude");
    bool helper = false, ignoreTerm = false, windowless = false, rewrite = false, chatter = false;
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a.startsWith("--user-data-dir="))
            dataDir = a.mid(16);
        else if (a == "--user-data-dir" && i + 1 < args.size())
            dataDir = args[++i];
        else if (a.startsWith("--app-name="))
            name = a.mid(11);
        else if (a.startsWith("--type="))
            helper = true;
        else if (a == "--ignore-sigterm")
            ignoreTerm = true;
        else if (a == "--windowless")
            windowless = true;
        else if (a == "--rewrite-title")
            rewrite = true;
        else if (a == "--chatter")
            chatter = true;
    }
    if (helper) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() == 1)
            return 0;
        for (;;)
            ::pause();
    }
    if (dataDir.isEmpty()) {
        QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        if (config.isEmpty())
            config = QDir::homePath() + "/.config";
        dataDir = config + "/" + name;
    }
    QDir().mkpath(dataDir);
    // Hand a second start over to the instance that holds the folder.
    FolderSingleton singleton(dataDir);
    const int patience = qEnvironmentVariableIntValue("STANDIN_PATIENCE_MS");
    switch (singleton.takeOrHandOver("show\n",
                                     std::chrono::milliseconds(patience > 0 ? patience : 30000))) {
    case FolderSingleton::Outcome::Owner:
        break;
    case FolderSingleton::Outcome::HandedOver:
        return 0;
    case FolderSingleton::Outcome::InUse:
        return 21;
    }

    // Read before the toolkit starts: Qt takes the id out of the environment for its first window.
    const QByteArray startupId = qgetenv("DESKTOP_STARTUP_ID");
    logLine("startup-id " + (startupId.isEmpty() ? QString("-") : QString::fromUtf8(startupId)) +
            " " + dataDir);
    QStringList streams;
    for (int fd = 0; fd < 3; ++fd) {
        char target[512];
        const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
        const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
        streams.append(n > 0 ? QString::fromLocal8Bit(target, int(n)) : QString("closed"));
    }
    logLine("streams " + streams.join(' ') + " " + dataDir);
    if (chatter) {
        std::fputs("standin chatter on stdout\n", stdout);
        std::fflush(stdout);
        std::fputs("standin chatter on stderr\n", stderr);
    }

    if (rewrite)
        rewriteTitle(argc, argv);

    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    QFile cookies(dataDir + "/Cookies");
    if (!cookies.open(QIODevice::ReadWrite))
        qWarning("standin: cannot open %s", qPrintable(cookies.fileName()));

    QJsonArray recorded;
    for (const QString& a : args)
        recorded.append(a);
    QFile state(dataDir + "/Local State");
    if (state.open(QIODevice::WriteOnly))
        state.write(
            QJsonDocument(QJsonObject{{"argv", recorded}, {"pid", qint64(::getpid())}}).toJson());
    state.close();
    const QString codexHome = qEnvironmentVariable("CODEX_HOME");
    if (!codexHome.isEmpty()) {
        QDir().mkpath(codexHome);
        QFile cfg(codexHome + "/config.toml");
        if (cfg.open(QIODevice::WriteOnly))
            cfg.write("# stand-in\n");
    }
    logLine("start " + dataDir);

    QProcess helperProcess;
    helperProcess.start(QCoreApplication::applicationFilePath(),
                        {"--type=renderer", "--user-data-dir=" + dataDir});

    QWidget window;
    window.setWindowTitle(name + " — " + QFileInfo(dataDir).fileName());
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(name + "\n" + dataDir));
    window.resize(360, 160);
    const auto present = [&window] {
        window.show();
        window.showNormal();
        window.raise();
        window.activateWindow();
    };
    if (!windowless)
        present();

    QLocalServer server;
    const QString socketPath = singleton.privateSocketPath();
    if (socketPath.isEmpty() || !server.listen(socketPath) || !singleton.publish())
        qWarning("standin: cannot set up the singleton socket of %s", qPrintable(dataDir));
    QObject::connect(&server, &QLocalServer::newConnection, [&] {
        while (QLocalSocket* s = server.nextPendingConnection()) {
            QObject::connect(s, &QLocalSocket::readyRead, [s, &present] {
                if (s->readAll().contains("show"))
                    present();
            });
            QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        }
    });

    ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe);
    QSocketNotifier notifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    if (ignoreTerm)
        ::signal(SIGTERM, SIG_IGN);
    else
        ::signal(SIGTERM, onTerm);
    ::signal(SIGINT, onTerm);

    const int rc = app.exec();
    helperProcess.kill();
    helperProcess.waitForFinished(2000);
    server.close();
    singleton.release();
    logLine("quit " + dataDir);
    return rc;
}
