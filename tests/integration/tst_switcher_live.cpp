// The switcher window under a real X server with a window manager and a private session bus,
// over a store of fixture accounts whose apps are the stand-in: placement, focus from a real hot
// key press while another client is active, typing, opening, creating, and every way it closes.
#include "LivePlatform.h"
#include "StandinWorld.h"

#include "core/ProfileFile.h"
#include "core/ProfileStore.h"
#include "design/Theme.h"
#include "platform/DesktopWindows.h"
#include "platform/linux/LinuxPlatform.h"
#include "switcher/HotKeys.h"
#include "switcher/SwitcherModel.h"
#include "switcher/ui/SearchField.h"
#include "switcher/ui/SwitcherController.h"
#include "switcher/ui/SwitcherRow.h"
#include "switcher/ui/SwitcherView.h"

#include <QApplication>
#include <QScreen>

using namespace tovali;

namespace {

constexpr int kWait = 15000;

bool xdo(const QStringList& args)
{
    return QProcess::execute("xdotool", args) == 0;
}

QString xprop(const QStringList& args)
{
    QProcess p;
    p.start("xprop", args);
    p.waitForFinished();
    return QString::fromUtf8(p.readAll());
}

// The root window's active window, as a number.
quint64 activeWindow()
{
    return xprop({"-root", "_NET_ACTIVE_WINDOW"})
        .section("# ", 1)
        .trimmed()
        .toULongLong(nullptr, 0);
}

// Where the X server has the window, in root coordinates, whatever frame the window manager
// put around it.
QPoint serverPosition(quint64 window)
{
    QProcess p;
    p.start("xdotool", {"getwindowgeometry", QString::number(window)});
    p.waitForFinished();
    const QString position =
        QString::fromUtf8(p.readAll()).section("Position: ", 1).section(' ', 0, 0);
    return QPoint(position.section(',', 0, 0).toInt(), position.section(',', 1, 1).toInt());
}

// Three accounts of our own beside the two apps' default accounts, the apps being the stand-in,
// and a switcher over them.
struct Live {
    StandinWorld world;
    LivePlatform live;
    std::unique_ptr<ProfileStore> store;
    std::unique_ptr<Launcher> launcher;
    std::unique_ptr<SwitcherController> switcher;
    QStringList created;
    QStringList launched; // accounts, as the launcher starts them
    bool shownAtLaunch = false;
    QString program;

    Live()
    {
        program = world.install("claude");
        world.install("chatgpt");
        const QList<Profile> accounts{
            {QUuid::createUuid(), "Work", "Claude-Work", AppKind::claude},
            {QUuid::createUuid(), "Home", "Claude-Home", AppKind::claude},
            {QUuid::createUuid(), "Research", "ChatGPT-Research", AppKind::chatgpt}};
        TestEnv::write(Paths::storeFile(), ProfileFile::encode(accounts));
        store = std::make_unique<ProfileStore>(TestEnv::apps());
        launcher = std::make_unique<Launcher>(live.platform());
        launcher->beforeLaunch = [this](const Profile& p, const std::function<void()>& proceed) {
            launched.append(p.name);
            shownAtLaunch = switcher->isVisible();
            proceed();
        };
        switcher = std::make_unique<SwitcherController>(
            *store, *launcher, [this](const QString& name) { created.append(name); });
    }
    ~Live() { switcher->hide(); }

    KeyPanel* panel() const { return switcher->window().panel(); }
    SearchField* field() const { return switcher->view()->field(); }
    QStringList rows() const
    {
        QStringList titles;
        for (SwitcherRow* row : switcher->view()->rows())
            titles.append(row->row().title);
        return titles;
    }
    // The switcher is on screen, the window manager's active window, and its field has the
    // keyboard.
    bool focused() const
    {
        const bool ok = QTest::qWaitFor(
            [this] {
                return panel()->isVisible() && activeWindow() == panel()->winId() &&
                       panel()->isActiveWindow() && field()->hasFocus();
            },
            kWait);
        if (!ok)
            qWarning() << "visible" << panel()->isVisible() << "active window" << activeWindow()
                       << "ours" << panel()->winId() << "Qt active" << panel()->isActiveWindow()
                       << "field focus" << field()->hasFocus() << "qt focus window"
                       << QGuiApplication::focusWindow() << QApplication::activeWindow()
                       << xprop({"-root", "_NET_ACTIVE_WINDOW"}) << [] {
                              QProcess p;
                              p.start("xdotool", {"getwindowfocus", "-f"});
                              p.waitForFinished();
                              return p.readAll();
                          }();
        return ok;
    }

    // A stand-in window started by hand, placed clear of the switcher and made active.
    quint64 otherClientWindow()
    {
        const qint64 pid = world.startByHand(
            program, {"--app-name=Claude", "--user-data-dir=" + world.root() + "/elsewhere"});
        if (!QTest::qWaitFor([&] { return StandinWorld::windowsOf(pid) > 0; }, kWait))
            return 0;
        const QString id = StandinWorld::windowIds(pid).first();
        xdo({"windowsize", "--sync", id, "300", "200"});
        xdo({"windowmove", "--sync", id, "40", "40"});
        xdo({"windowactivate", "--sync", id});
        if (!QTest::qWaitFor([&] { return activeWindow() == id.toULongLong(nullptr, 0); }, kWait))
            return 0;
        return id.toULongLong(nullptr, 0);
    }
};

} // namespace

class TestSwitcherLive : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void opensUnderPointerWithFocus();
    void focusFromAnotherClient_data();
    void focusFromAnotherClient();
    void typingNarrowsAndReturnOpens();
    void escapeClosesAndNextShowingIsFresh();
    void clickIntoAnotherClientCloses();
    void createRowHandsOverTrimmedName();
    void deadKeysCompose();

private:
    std::unique_ptr<DesktopWindows> m_desktop;
};

void TestSwitcherLive::initTestCase()
{
    if (QGuiApplication::platformName() != "xcb")
        QSKIP("needs the X server of scripts/test.sh");
    QVERIFY(QFileInfo(StandinWorld::standin()).isExecutable());
    // Tovali's windows get the desktop's means, as in the application.
    m_desktop = createDesktopWindows();
    Theme::setDesktop(nullptr, m_desktop.get(), nullptr);
}

void TestSwitcherLive::opensUnderPointerWithFocus()
{
    Live s;
    QVERIFY(xdo({"mousemove", "--sync", "1200", "700"}));
    s.switcher->show();
    QVERIFY(s.focused());
    QCOMPARE(s.rows(), (QStringList{"Work", "Home", "Main", "Research", "ChatGPT"}));

    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize size = s.panel()->size();
    QCOMPARE(size.width(), 520);
    const QPoint expected(available.x() + (available.width() - 520) / 2,
                          available.y() + qRound(available.height() * 0.2));
    QCOMPARE(s.panel()->pos(), expected);
    QTRY_COMPARE(serverPosition(s.panel()->winId()), expected);

    // On top, out of the task bar and the pager, on every desktop.
    const QString state = xprop({"-id", QString::number(s.panel()->winId()), "_NET_WM_STATE"});
    for (const char* atom :
         {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
        QVERIFY2(state.contains(atom), qPrintable(state));
    QTRY_COMPARE(s.panel()->windowOpacity(), 1.0); // faded in
}

void TestSwitcherLive::focusFromAnotherClient_data()
{
    QTest::addColumn<bool>("hotKey");
    QTest::newRow("the hot key, pressed through the X server") << true;
    QTest::newRow("a request without a time (the command line)") << false;
}

void TestSwitcherLive::focusFromAnotherClient()
{
    QFETCH(bool, hotKey);
    Live s;
    HotKeys keys(createX11HotKeyBackend());
    keys.registerHotKey(HotKeys::kSwitcherId, HotKeys::kSwitcherKeys, "switcher",
                        [&] { s.switcher->toggle(keys.pressTime()); });
    QVERIFY(keys.isRegistered(HotKeys::kSwitcherId));
    const quint64 other = s.otherClientWindow();
    QVERIFY(other);

    if (hotKey)
        QVERIFY(xdo({"key", "--clearmodifiers", "ctrl+alt+space"}));
    else
        s.switcher->show();
    QVERIFY(s.focused());
    // Typed on the real keyboard, the letters land in the field.
    QVERIFY(xdo({"type", "--delay", "20", "hom"}));
    QTRY_COMPARE(s.field()->text(), "hom");
    QTRY_COMPARE(s.rows(), (QStringList{"Home", "Add “hom”"}));

    // The hot key again closes it, and the other client has the keyboard back.
    QVERIFY(xdo({"key", "--clearmodifiers", "ctrl+alt+space"}));
    QTRY_VERIFY(!s.switcher->isVisible());
    QTRY_COMPARE(activeWindow(), other);
    // Once more: open again, empty, with the focus.
    QVERIFY(xdo({"key", "--clearmodifiers", "ctrl+alt+space"}));
    QVERIFY(s.focused());
    QCOMPARE(s.field()->text(), QString());
    QCOMPARE(s.rows().size(), 5);
    QVERIFY(s.launched.isEmpty());
}

void TestSwitcherLive::typingNarrowsAndReturnOpens()
{
    Live s;
    s.switcher->show();
    QVERIFY(s.focused());
    QVERIFY(xdo({"type", "--delay", "20", "res"}));
    QTRY_COMPARE(s.rows(), (QStringList{"Research", "Add “res”"}));
    QVERIFY(xdo({"key", "Return"}));
    QTRY_COMPARE(s.launched, QStringList{"Research"});
    // Hidden first, then opened.
    QVERIFY(!s.shownAtLaunch);
    QVERIFY(!s.switcher->isVisible());
    const QString folder = s.world.configHome() + "/ChatGPT-Research";
    QTRY_COMPARE_WITH_TIMEOUT(s.world.instancesFor(folder), 1, kWait);
}

void TestSwitcherLive::escapeClosesAndNextShowingIsFresh()
{
    Live s;
    s.switcher->show();
    QVERIFY(s.focused());
    QVERIFY(xdo({"type", "--delay", "20", "wo"}));
    QTRY_COMPARE(s.rows(), (QStringList{"Work", "Add “wo”"}));
    QVERIFY(xdo({"key", "Escape"}));
    QTRY_VERIFY(!s.switcher->isVisible());
    // Opening would have started within the same call that hid the window.
    QVERIFY(s.launched.isEmpty());
    QVERIFY(s.created.isEmpty());

    s.switcher->show();
    QVERIFY(s.focused());
    QCOMPARE(s.field()->text(), QString());
    QCOMPARE(s.rows().size(), 5);
}

void TestSwitcherLive::clickIntoAnotherClientCloses()
{
    Live s;
    const quint64 other = s.otherClientWindow();
    QVERIFY(other);
    s.switcher->show();
    QVERIFY(s.focused());
    QVERIFY(xdo({"mousemove", "--sync", "150", "140", "click", "1"}));
    QTRY_VERIFY(!s.switcher->isVisible());
    QTRY_COMPARE(activeWindow(), other);
    QVERIFY(s.launched.isEmpty());
}

void TestSwitcherLive::createRowHandsOverTrimmedName()
{
    Live s;
    s.switcher->show();
    QVERIFY(s.focused());
    QVERIFY(xdo({"type", "--delay", "20", "  Team X "}));
    QTRY_COMPARE(s.rows(), QStringList{"Add “Team X”"});
    QVERIFY(xdo({"key", "Return"}));
    QTRY_COMPARE(s.created, QStringList{"Team X"});
    QVERIFY(!s.switcher->isVisible());
    QVERIFY(s.launched.isEmpty());
}

void TestSwitcherLive::deadKeysCompose()
{
    // A layout with dead keys (its apostrophe is an acute accent waiting for a letter), put back
    // to the plain one whatever happens.
    struct Layout {
        Layout() { QProcess::execute("setxkbmap", {"-layout", "us", "-variant", "intl"}); }
        ~Layout() { QProcess::execute("setxkbmap", {"-layout", "us"}); }
    } layout;
    Live s;
    s.switcher->show();
    QVERIFY(s.focused());
    // The keys reach Qt after the new layout does: the server keeps their order. Qt hands a
    // composed character over ahead of plain keys still queued, so the plain ones go first.
    QVERIFY(xdo({"type", "--delay", "20", "caf"}));
    QTRY_COMPARE(s.field()->text(), "caf");
    QVERIFY(xdo({"key", "--delay", "30", "dead_acute", "e"}));
    QTRY_COMPARE(s.field()->text(), "café");
    QCOMPARE(s.rows(), QStringList{"Add “café”"});
}

QTEST_MAIN(TestSwitcherLive)
#include "tst_switcher_live.moc"
