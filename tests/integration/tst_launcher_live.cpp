// The launcher against real stand-in processes, a real X server with a window manager and a
// private session bus.
#include "StandinWorld.h"

#include "LivePlatform.h"

#include "launcher/LaunchRules.h"

#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <xcb/xcb.h>

using namespace tovali;

namespace {
constexpr int kWait = 15000;

// The lock is a symbolic link to "<host>-<pid>", which names no file.
bool hasLock(const QString& folder)
{
    return QFileInfo(folder + "/SingletonLock").isSymLink();
}

Profile account(const QString& folder, AppKind kind = AppKind::claude)
{
    return Profile{QUuid::createUuid(), folder,
                   folder.isEmpty() ? std::nullopt : std::optional(folder), kind};
}

// Listens on the root window, from a connection of its own, for the startup-notification
// messages every launcher and app on the display broadcasts, and reads them back into a type and
// its keys.
class StartupListener {
public:
    struct Message {
        QString type;
        QMap<QString, QString> keys;
    };

    StartupListener()
    {
        int screen = 0;
        m_c = xcb_connect(nullptr, &screen);
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_c));
        for (int i = 0; i < screen; ++i)
            xcb_screen_next(&it);
        m_root = it.data->root;
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(m_c, m_root, XCB_CW_EVENT_MASK, &mask);
        m_begin = atom("_NET_STARTUP_INFO_BEGIN");
        m_more = atom("_NET_STARTUP_INFO");
        m_timeAtom = atom("_TEST_TIME");
    }
    ~StartupListener() { xcb_disconnect(m_c); }

    // Every message complete so far, in order.
    QList<Message> messages()
    {
        while (xcb_generic_event_t* ev = xcb_poll_for_event(m_c)) {
            take(ev);
            std::free(ev);
        }
        return m_messages;
    }
    std::optional<Message> find(const QString& type, const QString& id)
    {
        for (const Message& m : messages()) {
            if (m.type == type && m.keys.value("ID") == id)
                return m;
        }
        return std::nullopt;
    }

    // The server's time now: a property change comes back stamped with it.
    quint32 serverTime()
    {
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_root, m_timeAtom, XCB_ATOM_CARDINAL, 32,
                            0, nullptr);
        xcb_flush(m_c);
        while (xcb_generic_event_t* ev = xcb_wait_for_event(m_c)) {
            quint32 time = 0;
            if ((ev->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                const auto* pn = reinterpret_cast<xcb_property_notify_event_t*>(ev);
                if (pn->atom == m_timeAtom)
                    time = pn->time;
            }
            take(ev);
            std::free(ev);
            if (time)
                return time;
        }
        return 0;
    }

private:
    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
            m_c, xcb_intern_atom(m_c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : 0;
        std::free(r);
        return a;
    }

    void take(xcb_generic_event_t* ev)
    {
        if ((ev->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return;
        const auto* cm = reinterpret_cast<xcb_client_message_event_t*>(ev);
        if (cm->type != m_begin && cm->type != m_more)
            return;
        QByteArray& text = m_partial[cm->window];
        if (cm->type == m_begin)
            text.clear();
        const QByteArray piece(reinterpret_cast<const char*>(cm->data.data8), 20);
        const qsizetype end = piece.indexOf('\0');
        text += piece.left(end < 0 ? 20 : end);
        if (end >= 0)
            m_messages.append(parse(m_partial.take(cm->window)));
    }

    // "type: KEY=value KEY="quoted \"value\"" …"
    static Message parse(const QByteArray& bytes)
    {
        const QString text = QString::fromUtf8(bytes);
        Message m;
        const qsizetype colon = text.indexOf(':');
        m.type = text.left(colon);
        qsizetype i = colon + 1;
        while (i < text.size()) {
            while (i < text.size() && text[i] == ' ')
                ++i;
            const qsizetype eq = text.indexOf('=', i);
            if (eq < 0)
                break;
            const QString key = text.mid(i, eq - i);
            QString value;
            bool quoted = false;
            for (i = eq + 1; i < text.size(); ++i) {
                const QChar ch = text[i];
                if (ch == '\\' && i + 1 < text.size())
                    value += text[++i];
                else if (ch == '"')
                    quoted = !quoted;
                else if (ch == ' ' && !quoted)
                    break;
                else
                    value += ch;
            }
            m.keys.insert(key, value);
        }
        return m;
    }

    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_begin = 0, m_more = 0, m_timeAtom = 0;
    QHash<xcb_window_t, QByteArray> m_partial;
    QList<Message> m_messages;
};

// Points this process's standard output and error at a file while it lives.
class CapturedOutput {
public:
    CapturedOutput()
    {
        m_file.open();
        std::fflush(stdout);
        std::fflush(stderr);
        m_out = ::dup(1);
        m_err = ::dup(2);
        ::dup2(m_file.handle(), 1);
        ::dup2(m_file.handle(), 2);
    }
    ~CapturedOutput() { restore(); }
    QByteArray text()
    {
        restore();
        return TestEnv::read(m_file.fileName());
    }
    QString target() const { return QFile::symLinkTarget("/proc/self/fd/1"); }

private:
    void restore()
    {
        if (m_out < 0)
            return;
        std::fflush(stdout);
        std::fflush(stderr);
        ::dup2(m_out, 1);
        ::dup2(m_err, 2);
        ::close(m_out);
        ::close(m_err);
        m_out = m_err = -1;
    }
    QTemporaryFile m_file;
    int m_out = -1, m_err = -1;
};
} // namespace

class TestLauncherLive : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void twoQuickOpensStartOne();
    void openRunningActivates();
    void handStartedAndHelpers();
    void launcherScript();
    void rewrittenTitle();
    void windowlessHandOver();
    void quitAndReopen();
    void missingApp();
    void literalArguments();
    void quitIsNoticed();
    void staleLock();
    void lockOfRealInstance_data();
    void lockOfRealInstance();
    void logViewerIsNoInstance();
    void realChromium();
    void sharedRuntime_data();
    void sharedRuntime();
    void ownStreams();
    void startupNotification();
    void failedStartWithdrawn();
};

void TestLauncherLive::init()
{
    qInfo() << "start" << QTest::currentTestFunction();
}

void TestLauncherLive::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs the X server of scripts/test.sh");
    QVERIFY(QFileInfo(StandinWorld::standin()).isExecutable());
}

void TestLauncherLive::twoQuickOpensStartOne()
{
    StandinWorld w;
    w.install("claude");
    LivePlatform live;
    Launcher l(live.platform());
    const Profile a = account("Claude-Work");
    l.open(a);
    l.open(a);
    QTRY_VERIFY_WITH_TIMEOUT(l.isRunning(a), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(a.dataFolder() + "/Local State"), kWait);
    // Once its window is managed the instance can be brought to the front.
    QTRY_VERIFY_WITH_TIMEOUT(StandinWorld::windowsOf(l.running().value(a.instanceKey())) > 0,
                             kWait);
    const int starts = live.processes->starts;
    l.open(a); // now running: shown, not started
    QCOMPARE(live.processes->starts, starts);
    // A second start the app handed over to the first ends on its own.
    QTRY_COMPARE_WITH_TIMEOUT(w.instancesFor(a.dataFolder()), 1, kWait);
    QCOMPARE(l.frontKey(), a.instanceKey());
}

void TestLauncherLive::openRunningActivates()
{
    StandinWorld w;
    w.install("claude");
    LivePlatform live;
    Launcher l(live.platform());
    const Profile a = account("Claude-A");
    const Profile b = account("Claude-B");
    l.open(a);
    QTRY_VERIFY_WITH_TIMEOUT(l.isRunning(a), kWait);
    if (!QTest::qWaitFor(
            [&] { return StandinWorld::windowsOf(l.running().value(a.instanceKey())) > 0; },
            kWait)) {
        QProcess p;
        p.start("xprop", {"-root"});
        p.waitForFinished();
        qWarning() << l.running() << w.processes() << p.readAll();
        QFAIL("no window");
    }
    l.open(b);
    QTRY_VERIFY_WITH_TIMEOUT(l.isRunning(b), kWait);
    const qint64 pidA = l.running().value(a.instanceKey());
    const qint64 pidB = l.running().value(b.instanceKey());
    QTRY_COMPARE_WITH_TIMEOUT(StandinWorld::activePid(), pidB, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(l.frontKey().value_or(""), b.instanceKey(), kWait);

    l.open(a);
    QTRY_COMPARE_WITH_TIMEOUT(StandinWorld::activePid(), pidA, kWait);
    QCOMPARE(l.frontKey(), a.instanceKey());
    QCOMPARE(w.instancesFor(a.dataFolder()), 1);

    // Activation made elsewhere (here: through the window manager) is followed too.
    const QStringList windowsB = StandinWorld::windowIds(pidB);
    QCOMPARE(windowsB.size(), 1);
    QCOMPARE(QProcess::execute("xdotool", {"windowactivate", windowsB.first()}), 0);
    QTRY_COMPARE_WITH_TIMEOUT(l.frontKey().value_or(""), b.instanceKey(), kWait);
}

void TestLauncherLive::handStartedAndHelpers()
{
    StandinWorld w;
    const QString program = w.install("claude");
    w.startByHand(program, {"--app-name=Claude"});
    w.startByHand(program, {"--app-name=Claude", "--user-data-dir=" + w.root() + "/elsewhere"});
    LivePlatform live;
    Launcher l(live.platform());
    QTRY_COMPARE_WITH_TIMEOUT(l.running().size(), 2, kWait);
    // The default instance is listed under the default account's key.
    QVERIFY(l.isRunning(account("")));
    QVERIFY(l.running().contains(w.root() + "/elsewhere"));
    // Each instance has a helper; none of them is listed. A helper shows its parent's arguments
    // until it has executed, so the count is of helpers with their own.
    QTRY_COMPARE_WITH_TIMEOUT(w.helpers(), 2, kWait);
    QCOMPARE(w.processes().size(), 4);
    l.refresh();
    QCOMPARE(l.running().size(), 2);
    for (qint64 pid : l.running())
        QVERIFY(!w.processes().value(pid).join(' ').contains("--type="));
}

void TestLauncherLive::launcherScript()
{
    StandinWorld w;
    const QString script = w.installBehindScript("claude");
    LivePlatform live;
    Launcher l(live.platform());
    const Profile a = account("Claude-Script");
    l.open(a);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(a.dataFolder() + "/Local State"), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(w.helpers(), 1, kWait); // the instance has settled
    l.refresh();
    QVERIFY(l.isRunning(a));
    // Started by hand through the same script, with no folder: found by its lock.
    w.startByHand(script, {"--app-name=Claude"});
    QTRY_VERIFY_WITH_TIMEOUT(hasLock(w.configHome() + "/Claude"), kWait);
    QTRY_VERIFY_WITH_TIMEOUT((l.refresh(), l.isRunning(account(""))), kWait);
    QCOMPARE(l.running().size(), 2);
}

void TestLauncherLive::rewrittenTitle()
{
    StandinWorld w;
    const QString program = w.install("claude", "--rewrite-title");
    LivePlatform live;
    Launcher l(live.platform());
    const Profile a = account("Claude-Title");
    l.open(a);
    QTRY_VERIFY_WITH_TIMEOUT(hasLock(a.dataFolder()), kWait);
    // Started by hand with a folder of its own, then its arguments become one word.
    w.startByHand(
        program, {"--app-name=Claude", "--rewrite-title", "--user-data-dir=" + w.root() + "/hand"});
    QTRY_VERIFY_WITH_TIMEOUT(hasLock(w.root() + "/hand"), kWait);
    // It takes the lock first and rewrites its title after.
    const auto oneWord = [&] {
        for (const QStringList& args : w.processes()) {
            if (args.first().contains("/hand") && !args.first().contains("--type="))
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(oneWord(), kWait);
    // The hand-started one is not below the config folder, so its lock is not looked at: it is
    // known by its executable, and its one word, split again, names its own folder; it is never
    // taken for the default account's instance.
    QTRY_VERIFY_WITH_TIMEOUT((l.refresh(), l.isRunning(a)), kWait);
    QVERIFY(l.running().contains(w.root() + "/hand"));
    QVERIFY(!l.isRunning(account("")));
    QCOMPARE(l.running().size(), 2);
}

void TestLauncherLive::windowlessHandOver()
{
    StandinWorld w;
    w.install("claude", "--windowless");
    LivePlatform live;
    Launcher l(live.platform());
    const Profile a = account("Claude-Quiet");
    l.open(a);
    QTRY_VERIFY_WITH_TIMEOUT(l.isRunning(a), kWait);
    const qint64 pid = l.running().value(a.instanceKey());
    // It listens for hand-overs once it is up, and would have shown a window by then.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(a.dataFolder() + "/SingletonSocket"), kWait);
    QCOMPARE(StandinWorld::windowsOf(pid), 0);
    l.open(a); // no window to activate: the app is started again and hands over
    QCOMPARE(live.processes->starts, 2);
    QTRY_COMPARE_WITH_TIMEOUT(StandinWorld::windowsOf(pid), 1, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(w.instancesFor(a.dataFolder()), 1, kWait); // the second one ends
    QCOMPARE(l.running().value(a.instanceKey()), pid);
}

void TestLauncherLive::quitAndReopen()
{
    StandinWorld w;
    w.install("claude");
    w.install("chatgpt");
    LivePlatform live;
    Launcher l(live.platform());
    const Profile a = account("Claude-A"), b = account("Claude-B");
    const Profile x = account("ChatGPT-X", AppKind::chatgpt);
    l.openAll({a, b, x});
    QTRY_VERIFY_WITH_TIMEOUT(l.isRunning(a) && l.isRunning(b) && l.isRunning(x), kWait);
    const qint64 xPid = l.running().value(x.instanceKey());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(*x.codexHome() + "/config.toml"), kWait);

    l.quit(a);
    QTRY_VERIFY_WITH_TIMEOUT(!l.isRunning(a), kWait);

    QStringList order;
    l.quitAll(AppKind::claude, {b, a}, [&] { order.append(l.running().keys().join(",")); });
    QVERIFY(l.busy());
    QTRY_VERIFY_WITH_TIMEOUT(!l.busy(), kWait);
    QCOMPARE(order, QStringList{x.instanceKey()}); // between ran while no Claude instance lived
    QTRY_VERIFY_WITH_TIMEOUT(l.isRunning(a) && l.isRunning(b), kWait);
    QCOMPARE(l.running().value(x.instanceKey()), xPid);

    // Opened in list order, then reopened in the order given: the order of Tovali's own start
    // calls, which the instances' start-up speed cannot change.
    QStringList claudeStarts;
    for (const QStringList& arguments : live.processes->started) {
        const auto dir = LaunchRules::userDataDir(arguments);
        if (dir && !dir->contains("ChatGPT"))
            claudeStarts.append(dir->section('/', -1));
    }
    QCOMPARE(claudeStarts, (QStringList{"Claude-A", "Claude-B", "Claude-B", "Claude-A"}));
}

void TestLauncherLive::missingApp()
{
    StandinWorld w;
    LivePlatform live;
    Launcher l(live.platform());
    const Profile a = account("Claude-None");
    l.open(a);
    QCOMPARE(l.lastError(), "Claude isn't installed. Get it from claude.ai/download.");
    QVERIFY(!QFileInfo::exists(a.dataFolder()));
}

void TestLauncherLive::literalArguments()
{
    StandinWorld w;
    const QString odd = "odd dir \"q\" $(touch pwned) `touch pwned2`";
    const QString program = w.install("chatgpt", {}, w.root() + "/" + odd);
    LivePlatform live;
    Launcher l(live.platform());
    const Profile a = account("ChatGPT-a b \"c\" $(touch pwned3) `id`", AppKind::chatgpt);
    l.open(a);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(a.dataFolder() + "/Local State"), kWait);
    const QJsonArray argv = StandinWorld::localState(a.dataFolder()).value("argv").toArray();
    QCOMPARE(argv.size(), 3);
    QCOMPARE(argv.at(0).toString(), program);
    QCOMPARE(argv.at(1).toString(), "--app-name=ChatGPT");
    QCOMPARE(argv.at(2).toString(), "--user-data-dir=" + a.dataFolder());
    QVERIFY(QFileInfo::exists(*a.codexHome() + "/config.toml"));
    QTRY_VERIFY_WITH_TIMEOUT(l.isRunning(a), kWait);
    QDirIterator it(w.root(), {"pwned*"}, QDir::Files, QDirIterator::Subdirectories);
    QVERIFY(!it.hasNext());
    QVERIFY(!QFileInfo::exists(QDir::currentPath() + "/pwned"));
}

void TestLauncherLive::quitIsNoticed()
{
    StandinWorld w;
    w.install("claude");
    LivePlatform live;
    Launcher l(live.platform());
    QList<AppKind> quit;
    l.onInstanceQuit = [&](AppKind k) { quit.append(k); };
    const Profile a = account("Claude-Q");
    l.open(a);
    QTRY_VERIFY_WITH_TIMEOUT(l.isRunning(a), kWait);
    ::kill(pid_t(l.running().value(a.instanceKey())), SIGTERM);
    QTRY_COMPARE_WITH_TIMEOUT(quit, QList<AppKind>{AppKind::claude}, kWait);
    QVERIFY(!l.isRunning(a));
    QCOMPARE(l.frontKey(), a.instanceKey());
    QVERIFY(!l.isFront(a));
}

void TestLauncherLive::staleLock()
{
    StandinWorld w;
    w.install("claude");
    // A lock that a crash left in an account folder, naming a pid now reused by an unrelated
    // program of the user's (an editor; here a sleep), and one naming it in the default folder.
    QProcess editor;
    editor.start("sleep", {"600"});
    QVERIFY(editor.waitForStarted());
    const qint64 pid = editor.processId();
    for (const QString folder : {"Claude-Work", "Claude"}) {
        QDir().mkpath(w.configHome() + "/" + folder);
        QVERIFY(QFile::link(StandinWorld::hostName() + "-" + QString::number(pid),
                            w.configHome() + "/" + folder + "/SingletonLock"));
    }
    QProcess another; // the same program again: its executable must not have been learnt
    another.start("sleep", {"601"});
    QVERIFY(another.waitForStarted());

    LivePlatform live;
    Launcher l(live.platform());
    QVERIFY(l.running().isEmpty());
    l.quitAll(AppKind::claude, {});
    QTRY_VERIFY_WITH_TIMEOUT(!l.busy(), kWait);
    QVERIFY(live.processes->isAlive(pid));
    QVERIFY(live.processes->isAlive(another.processId()));
    QVERIFY(l.running().isEmpty());
    editor.kill();
    another.kill();
    editor.waitForFinished();
    another.waitForFinished();
}

void TestLauncherLive::lockOfRealInstance_data()
{
    QTest::addColumn<QStringList>("extraArgs");
    // clang-format off
    QTest::newRow("as started") << QStringList{};
    QTest::newRow("title rewritten into one word") << QStringList{"--rewrite-title"};
    // clang-format on
}

void TestLauncherLive::lockOfRealInstance()
{
    QFETCH(QStringList, extraArgs);
    StandinWorld w;
    w.install("claude");
    // Another copy of the app, started by hand on the default folder: Tovali did not start it and
    // it does not run the app's program, but the folder's lock names it.
    const QString copy = StandinWorld::copyStandin(w.root() + "/elsewhere/claude-copy");
    const qint64 pid = w.startByHand(copy, QStringList{"--app-name=Claude"} + extraArgs);
    // A process of the copy on a folder of its own, whose socket another link may name.
    const QString other = w.root() + "/other";
    w.startByHand(copy, QStringList{"--app-name=Claude", "--user-data-dir=" + other} + extraArgs);
    const QString folder = w.configHome() + "/Claude";
    const QString link = folder + "/SingletonSocket";
    QTRY_VERIFY_WITH_TIMEOUT(
        QFileInfo(link).exists() && QFileInfo(other + "/SingletonSocket").exists(), kWait);
    const QString own = QFileInfo(link).symLinkTarget();
    // It counts only while it holds the folder's process singleton: not with the socket link
    // gone, nor with it pointing at another process's socket.
    QVERIFY(QFile::remove(link));
    LivePlatform live;
    Launcher l(live.platform());
    const QString defaultKey = account("").instanceKey();
    QVERIFY(l.running().isEmpty());
    QVERIFY(QFile::link(QFileInfo(other + "/SingletonSocket").symLinkTarget(), link));
    l.refresh();
    QVERIFY(l.running().isEmpty());
    QVERIFY(QFile::remove(link) && QFile::link(own, link));
    l.refresh();
    QCOMPARE(l.running().value(defaultKey), pid);
    // Its executable, learnt from it, makes a further start of that copy an instance too, listed
    // under its own folder also when its title is one word.
    const qint64 second = w.startByHand(
        copy,
        QStringList{"--app-name=Claude", "--user-data-dir=" + w.root() + "/second"} + extraArgs);
    QTRY_VERIFY_WITH_TIMEOUT((l.refresh(), l.running().value(w.root() + "/second") == second),
                             kWait);
    QCOMPARE(l.running().value(defaultKey), pid);
}

// A program that has a file of an account's folder open (a log viewer) while a lock a crash left
// there names it is no instance: it is never listed, its executable is never learnt, and quitting
// the app leaves it and a later process of the same program alone.
void TestLauncherLive::logViewerIsNoInstance()
{
    StandinWorld w;
    w.install("claude");
    const QString tail = w.bin() + "/tail";
    QVERIFY(QFile::copy(QStandardPaths::findExecutable("tail", {"/usr/bin", "/bin"}), tail));
    const Profile work = account("Claude-Work");
    TestEnv::write(work.dataFolder() + "/Local State", "{}");
    QProcess viewer;
    viewer.start(tail, {"-f", work.dataFolder() + "/Local State"});
    QVERIFY(viewer.waitForStarted());
    QVERIFY(QFile::link(StandinWorld::hostName() + "-" + QString::number(viewer.processId()),
                        work.dataFolder() + "/SingletonLock"));
    // It has the file open.
    const auto hasOpen = [](qint64 pid, const QString& file) {
        const QString fds = "/proc/" + QString::number(pid) + "/fd";
        for (const QString& fd :
             QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            if (QFile::symLinkTarget(fds + "/" + fd) == file)
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(hasOpen(viewer.processId(), work.dataFolder() + "/Local State"),
                             kWait);

    LivePlatform live;
    Launcher l(live.platform());
    QVERIFY(!l.isRunning(work));
    QProcess later;
    later.start(tail, {"-f", "/dev/null"});
    QVERIFY(later.waitForStarted());
    l.refresh();
    QVERIFY(!l.isRunning(account("")));
    QVERIFY(l.running().isEmpty());
    l.quit(account(""));
    l.quitAll(AppKind::claude, {});
    QTRY_VERIFY_WITH_TIMEOUT(!l.busy(), kWait);
    QVERIFY(live.processes->isAlive(viewer.processId()));
    QVERIFY(live.processes->isAlive(later.processId()));
    viewer.kill();
    later.kill();
    viewer.waitForFinished();
    later.waitForFinished();
}

// Real Chromium, started by hand on an account's folder: Tovali did not start it, and it runs
// the browser the entry's script execs rather than the entry's program, so only its process
// singleton makes it an instance. It rewrites its title into one word, from which a folder
// outside the config folder is read.
void TestLauncherLive::realChromium()
{
    const QString chromium = "/usr/bin/chromium";
    if (!QFileInfo(chromium).isExecutable())
        QSKIP("needs Chromium (the chromium package)");
    StandinWorld w;
    const QStringList flags{"--no-sandbox", "--no-first-run", "--password-store=basic",
                            "--disable-gpu"};
    w.writeEntry("claude", chromium + " " + flags.join(' ') + " about:blank");
    QList<qint64> started;
    const auto cleanUp = qScopeGuard([&] {
        for (qint64 pid : started)
            ::kill(pid_t(pid), SIGKILL);
    });
    const auto startChromium = [&](const QString& folder) {
        QProcess p; // by hand, its chatter kept out of the test's output
        p.setProgram(chromium);
        p.setArguments(flags + QStringList{"--user-data-dir=" + folder, "about:blank"});
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        // Its socket's private folder in the world, which goes with the test.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TMPDIR", w.root());
        p.setProcessEnvironment(environment);
        qint64 pid = 0;
        QVERIFY(p.startDetached(&pid));
        started.append(pid);
        // The script execs the browser, which keeps the pid and takes the folder's lock.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(folder + "/SingletonSocket").exists(), 60000);
        QCOMPARE(QFileInfo(folder + "/SingletonLock").symLinkTarget().section('-', -1),
                 QString::number(started.last()));
    };
    const Profile work = account("Claude-Work");
    startChromium(work.dataFolder());
    const qint64 pid = started.last();
    const QByteArray title = TestEnv::read("/proc/" + QString::number(pid) + "/cmdline");
    QCOMPARE(QString::fromUtf8(title).split(QChar(0), Qt::SkipEmptyParts).size(), 1);
    LivePlatform live;
    Launcher l(live.platform());
    QTRY_VERIFY_WITH_TIMEOUT((l.refresh(), l.running().value(work.instanceKey()) == pid), kWait);
    QCOMPARE(l.running().size(), 1);
    // Its executable is learnt: another one on a folder outside the config folder is found by it
    // and listed under its own folder.
    const QString elsewhere = w.root() + "/elsewhere";
    startChromium(elsewhere);
    QTRY_VERIFY_WITH_TIMEOUT((l.refresh(), l.running().value(elsewhere) == started.last()), kWait);
    QCOMPARE(l.running().value(work.instanceKey()), pid);
    l.quit(work);
    QTRY_VERIFY_WITH_TIMEOUT(!live.processes->isAlive(pid), 30000);
    QTRY_VERIFY_WITH_TIMEOUT((l.refresh(), !l.isRunning(work)), kWait);
    QVERIFY(live.processes->isAlive(started.last()));
}

void TestLauncherLive::sharedRuntime_data()
{
    QTest::addColumn<QString>("exec");        // "@" is the shared runtime's path
    QTest::addColumn<QStringList>("appArgs"); // how the app is started by hand
    // clang-format off
    QTest::newRow("runtime with the app's own file") << "@ /opt/claude/app.asar %U" << QStringList{"/opt/claude/app.asar"};
    QTest::newRow("env, then the runtime") << "env -u NOTHING ELECTRON_X=1 @ /opt/claude/app.asar %U" << QStringList{"/opt/claude/app.asar"};
    QTest::newRow("runtime alone: by lock") << "@ %U" << QStringList{};
    // clang-format on
}

void TestLauncherLive::sharedRuntime()
{
    QFETCH(QString, exec);
    QFETCH(QStringList, appArgs);
    StandinWorld w;
    // A system-wide Electron on PATH that other software runs too.
    const QString electron = StandinWorld::copyStandin(w.bin() + "/electron");
    w.writeEntry("claude", exec.replace("@", StandinWorld::quoteExec(electron)));
    const qint64 unrelated =
        w.startByHand(electron, {"--app-name=Other", "--user-data-dir=" + w.root() + "/other"});
    const qint64 byHand = w.startByHand(electron, appArgs);
    LivePlatform live;
    Launcher l(live.platform());
    const Profile a = account("Claude-Run");
    l.open(a);
    QTRY_VERIFY_WITH_TIMEOUT(l.isRunning(a), kWait);
    const QString defaultKey = account("").instanceKey();
    QTRY_VERIFY_WITH_TIMEOUT((l.refresh(), l.running().value(defaultKey) == byHand), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(hasLock(w.root() + "/other"), kWait);
    l.refresh();
    QCOMPARE(l.running().size(), 2);
    QVERIFY(!l.running().values().contains(unrelated));
    // Quitting the app leaves the other program alone.
    l.quitAll(AppKind::claude, {});
    QTRY_VERIFY_WITH_TIMEOUT(!l.busy(), kWait);
    QVERIFY(live.processes->isAlive(unrelated));
    QVERIFY(!live.processes->isAlive(byHand));
}

void TestLauncherLive::ownStreams()
{
    StandinWorld w;
    w.install("claude", "--chatter");
    LivePlatform live;
    Launcher l(live.platform());
    const Profile a = account("Claude-Streams");
    QString ours;
    QByteArray written;
    {
        CapturedOutput output;
        ours = output.target();
        l.open(a);
        // "start" is logged after the chatter was written.
        QTRY_VERIFY_WITH_TIMEOUT(w.logLines().contains("start " + a.dataFolder()), kWait);
        written = output.text();
    }
    QVERIFY2(!written.contains("standin chatter"), written.constData());
    const QList<QStringList> streams = w.logged("streams", a.dataFolder());
    QCOMPARE(streams.size(), 1);
    const QStringList fds = streams.first();
    QCOMPARE(fds.value(0), "/dev/null");
    QCOMPARE(fds.value(1), fds.value(2));
    // The system log's stream where there is one, else nowhere; never this process's output.
    QVERIFY2(fds.value(1) == "/dev/null" || fds.value(1).startsWith("socket:"),
             qPrintable(fds.join(' ')));
    QVERIFY(fds.value(1) != ours);
}

void TestLauncherLive::startupNotification()
{
    StandinWorld w;
    const QString program = w.install("claude");
    w.writeEntry("claude", StandinWorld::quoteExec(program) + " --app-name=Claude %U",
                 "Icon=claude-test-icon\n");
    StartupListener listener;
    LivePlatform live;
    QVERIFY(live.windows);
    Launcher l(live.platform());

    // Asked for by a key press or click at time 4242.
    const Profile a = account("Claude-Key");
    l.open(a, 4242);
    QTRY_COMPARE_WITH_TIMEOUT(w.logged("startup-id", a.dataFolder()).size(), 1, kWait);
    const QString id = w.logged("startup-id", a.dataFolder()).first().value(0);
    QVERIFY2(id.endsWith("_TIME4242"), qPrintable(id));
    const auto announced = listener.find("new", id);
    QVERIFY(announced);
    QCOMPARE(announced->keys.value("NAME"), "Claude");
    QCOMPARE(announced->keys.value("SCREEN"), "0");
    QCOMPARE(announced->keys.value("BIN"), "claude-app");
    QCOMPARE(announced->keys.value("ICON"), "claude-test-icon");
    // The app's toolkit (Qt here) takes the id for its first window and, once the window shows,
    // tells the desktop the start is over.
    QTRY_VERIFY_WITH_TIMEOUT(l.isRunning(a), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(listener.find("remove", id), kWait);
    QCOMPARE(StandinWorld::windowsOf(l.running().value(a.instanceKey())), 1);

    // Asked for by nothing the desktop saw: the server's time at the request stands for it.
    const quint32 before = listener.serverTime();
    const Profile b = account("Claude-Later");
    l.open(b);
    const quint32 after = listener.serverTime();
    QTRY_COMPARE_WITH_TIMEOUT(w.logged("startup-id", b.dataFolder()).size(), 1, kWait);
    const QString later = w.logged("startup-id", b.dataFolder()).first().value(0);
    const quint32 time = later.section("_TIME", -1).toUInt();
    QVERIFY2(time >= before && time <= after,
             qPrintable(QString("%1 not in %2..%3").arg(later).arg(before).arg(after)));
    QVERIFY(listener.find("new", later));
}

void TestLauncherLive::failedStartWithdrawn()
{
    StandinWorld w;
    const QString program = w.install("claude");
    // Executable, yet no program the system can run.
    TestEnv::write(program, "not a program\n");
    StartupListener listener;
    LivePlatform live;
    Launcher l(live.platform());
    l.open(account("Claude-Broken"), 77);
    QTRY_COMPARE_WITH_TIMEOUT(l.lastError().value_or(""), "Couldn't open Claude: Exec format error",
                              kWait);
    QTRY_VERIFY_WITH_TIMEOUT(listener.messages().size() >= 2, kWait);
    const auto announced = listener.messages().first();
    QCOMPARE(announced.type, "new");
    QVERIFY(announced.keys.value("ID").endsWith("_TIME77"));
    QVERIFY(listener.find("remove", announced.keys.value("ID")));
}

QTEST_MAIN(TestLauncherLive)
#include "tst_launcher_live.moc"
