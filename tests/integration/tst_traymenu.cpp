// The tray item's menu as tray hosts read it: a com.canonical.dbusmenu client on the private
// session bus against the item and the menu model over a store and a launcher on fakes, and the
// XEmbed icon's own menu built from the same entries.
#include "TestEnv.h"
#include "TrayWatcherStandin.h"
#include "unit/FakePlatform.h"

#include "app/TrayMenu.h"
#include "core/ProfileFile.h"
#include "core/ProfileStore.h"
#include "launcher/Launcher.h"
#include "platform/TrayItem.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/TrayTypes.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusReply>
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QtTest>

using namespace tovali;

namespace {

const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");

// One entry as a host shows it, written out for comparing: "label [keys] (radio on)".
QString describe(const QVariantMap& p)
{
    if (p.value("type").toString() == "separator")
        return "---";
    QString text = p.value("label").toString();
    if (p.contains("shortcut")) {
        const QVariant value = p.value("shortcut");
        QList<QStringList> keys;
        if (value.canConvert<QDBusArgument>())
            value.value<QDBusArgument>() >> keys;
        else
            keys = value.value<QList<QStringList>>();
        text += " [" + keys.value(0).join('+') + "]";
    }
    if (p.value("toggle-type").toString() == "radio")
        text += p.value("toggle-state").toInt() == 1 ? " (on)" : " (off)";
    return text;
}

// Hears the menu's signals as a host does.
class MenuListener : public QObject {
    Q_OBJECT
public:
    QList<uint> layouts;
    QList<DBusMenuItemList> updates;
public slots:
    void onLayout(uint revision, int) { layouts.append(revision); }
    void onProperties(const QDBusMessage& m)
    {
        DBusMenuItemList list;
        m.arguments().value(0).value<QDBusArgument>() >> list;
        updates.append(list);
    }
};

// Claude accounts Work and Per_sonal and ChatGPT account Code, with the apps' usual accounts Main
// and ChatGPT the store adds (display order: Work, Per_sonal, Main, Code, ChatGPT), a watcher,
// the item and the menu.
struct World {
    TestEnv env;
    FakeClock clock;
    FakeProcessTable processes;
    FakeWatcher watcher;
    FakeWindows windows;
    std::unique_ptr<ProfileStore> store;
    std::unique_ptr<Launcher> launcher;
    std::unique_ptr<TrayMenu> menu;
    std::unique_ptr<TrayItem> tray;

    explicit World(TrayWatcherStandin* trayWatcher)
    {
        processes.clock = &clock;
        env.makeProgram("fakeapp");
        for (AppKind kind : {AppKind::claude, AppKind::chatgpt})
            TestEnv::write(env.dataHome() + "/applications/" + desktopId(kind),
                           "[Desktop Entry]\nType=Application\nName=X\nExec=fakeapp\n");
        TestEnv::write(
            Paths::storeFile(),
            ProfileFile::encode(
                {{QUuid::createUuid(), "Work", "Claude-Work", AppKind::claude},
                 {QUuid::createUuid(), "Code", "ChatGPT-Code", AppKind::chatgpt},
                 {QUuid::createUuid(), "Per_sonal", "Claude-Personal", AppKind::claude}}));
        store = std::make_unique<ProfileStore>(TestEnv::apps());
        launcher = std::make_unique<Launcher>(
            Launcher::Platform{&processes, &TestEnv::apps(), &clock, &watcher, &windows});
        menu = std::make_unique<TrayMenu>(*store, *launcher);
        tray = createTrayItem("live.tovali", {}, QString());
        QObject::connect(menu.get(), &TrayMenu::changed, [this] { tray->setMenu(menu->items()); });
        tray->setMenu(menu->items());
        QObject::connect(tray.get(), &TrayItem::menuTriggered, menu.get(), &TrayMenu::trigger);
        if (trayWatcher)
            QTRY_COMPARE(trayWatcher->registered.size(), 1);
    }
    Profile account(int index) const { return store->ordered().value(index); }
    // Brings the account at index to the front as pid.
    void front(int index, qint64 pid)
    {
        processes.add(desktopId(account(index).app), pid,
                      {"/usr/bin/app", "--user-data-dir=" + account(index).dataFolder()});
        launcher->refresh();
        windows.bringToFront(pid);
    }
};

// A dbusmenu client reading the item's menu. Its calls go out on the test's own connection, which
// answers them at once: a second connection would wait for this thread, blocked in the call.
struct Host {
    QDBusConnection bus;
    QString service;
    QString path;

    QDBusMessage call(const QString& method, const QVariantList& args) const
    {
        QDBusMessage m = QDBusMessage::createMethodCall(service, path, kMenuInterface, method);
        m.setArguments(args);
        return bus.call(m);
    }
    QVariant property(const QString& name) const
    {
        QDBusMessage m =
            QDBusMessage::createMethodCall(service, path, "org.freedesktop.DBus.Properties", "Get");
        m << kMenuInterface << name;
        return bus.call(m).arguments().value(0).value<QDBusVariant>().variant();
    }
    // The root's children, described; and the entry ids in the same order.
    QStringList layout(QList<int>* ids = nullptr, uint* revision = nullptr) const
    {
        const QDBusMessage reply = call("GetLayout", {0, -1, QStringList()});
        if (reply.type() != QDBusMessage::ReplyMessage)
            return {"error: " + reply.errorMessage()};
        if (revision)
            *revision = reply.arguments().value(0).toUInt();
        DBusMenuLayout root;
        reply.arguments().value(1).value<QDBusArgument>() >> root;
        QStringList out;
        for (const QDBusVariant& child : root.children) {
            DBusMenuLayout entry;
            child.variant().value<QDBusArgument>() >> entry;
            out.append(describe(entry.properties));
            if (ids)
                ids->append(entry.id);
        }
        return out;
    }
    bool click(int id) const
    {
        return call("Event", {id, QString("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u})
                   .type() == QDBusMessage::ReplyMessage;
    }
};

} // namespace

class TestTrayMenu : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void hostReadsTheMenu();
    void clicksReachTheirActions();
    void followsTheAccounts();
    void fallbackMenuHasTheSameEntries();
};

void TestTrayMenu::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        QSKIP("needs the session bus of scripts/test.sh");
    registerTrayTypes();
}

void TestTrayMenu::hostReadsTheMenu()
{
    TrayWatcherStandin trayWatcher;
    QVERIFY(trayWatcher.start());
    World w(&trayWatcher);
    const QString service = trayWatcher.registered.first();

    // The item names its menu and is no menu itself, so a click still opens the panel.
    QDBusMessage get = QDBusMessage::createMethodCall(service, "/StatusNotifierItem",
                                                      "org.freedesktop.DBus.Properties", "Get");
    get << QString("org.kde.StatusNotifierItem") << QString("Menu");
    const QString path = QDBusConnection::sessionBus()
                             .call(get)
                             .arguments()
                             .value(0)
                             .value<QDBusVariant>()
                             .variant()
                             .value<QDBusObjectPath>()
                             .path();
    QCOMPARE(path, "/MenuBar");
    const Host host{QDBusConnection::sessionBus(), service, path};
    QCOMPARE(host.property("Version").toUInt(), 3u);
    QCOMPARE(host.property("TextDirection").toString(), "ltr");
    QCOMPARE(host.property("Status").toString(), "normal");

    w.front(3, 31); // Code
    QTRY_COMPARE(host.layout().value(6), "Code [Control+Alt+4] (on)");
    QList<int> ids;
    QCOMPARE(host.layout(&ids),
             (QStringList{"Show Accounts", "Switch Account… [Control+Alt+space]", "---",
                          "Work [Control+Alt+1] (off)", "Per__sonal [Control+Alt+2] (off)",
                          "Main [Control+Alt+3] (off)", "Code [Control+Alt+4] (on)",
                          "ChatGPT [Control+Alt+5] (off)", "---", "Settings…", "Quit Tovali"}));
    // Asked for a few properties only, the entries carry just those.
    const QDBusMessage some =
        host.call("GetGroupProperties",
                  {QVariant::fromValue(QList<int>{ids[6], 4242}), QStringList{"toggle-state"}});
    DBusMenuItemList props;
    some.arguments().value(0).value<QDBusArgument>() >> props;
    QCOMPARE(props.size(), 1);
    QCOMPARE(props[0].properties.keys(), QStringList{"toggle-state"});
    QCOMPARE(props[0].properties.value("toggle-state").toInt(), 1);

    // Opening the menu makes the launcher look again; nothing needs updating.
    const QDBusMessage about = host.call("AboutToShow", {0});
    QCOMPARE(about.type(), QDBusMessage::ReplyMessage);
    QCOMPARE(about.arguments().value(0).toBool(), false);
    QCOMPARE(host.call("AboutToShow", {4242}).type(), QDBusMessage::ErrorMessage);
    QCOMPARE(
        host.call("Event", {4242, QString("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u})
            .type(),
        QDBusMessage::ErrorMessage);
}

void TestTrayMenu::clicksReachTheirActions()
{
    TrayWatcherStandin trayWatcher;
    QVERIFY(trayWatcher.start());
    World w(&trayWatcher);
    const Host host{QDBusConnection::sessionBus(), trayWatcher.registered.first(), "/MenuBar"};
    QList<int> ids;
    host.layout(&ids);

    QSignalSpy show(w.menu.get(), &TrayMenu::showAccountsRequested);
    QSignalSpy switcher(w.menu.get(), &TrayMenu::switcherRequested);
    QSignalSpy open(w.menu.get(), &TrayMenu::openRequested);
    QSignalSpy settings(w.menu.get(), &TrayMenu::settingsRequested);
    QSignalSpy quit(w.menu.get(), &TrayMenu::quitRequested);
    QVERIFY(host.click(ids[0]));
    QTRY_COMPARE(show.size(), 1);
    QVERIFY(host.click(ids[1]));
    QTRY_COMPARE(switcher.size(), 1);
    QVERIFY(host.click(ids[4])); // Per_sonal, second of the display order
    QTRY_COMPARE(open.size(), 1);
    QCOMPARE(open.first().first().value<Profile>().name, "Per_sonal");
    QVERIFY(host.click(ids[9]));
    QTRY_COMPARE(settings.size(), 1);
    // A separator does nothing; the last click is the marker that it was handled.
    QVERIFY(host.click(ids[2]));
    QVERIFY(host.click(ids[10]));
    QTRY_COMPARE(quit.size(), 1);
    QCOMPARE(show.size() + switcher.size() + open.size() + settings.size(), 4);

    // Several at once, as some hosts send them; unknown ids come back as errors.
    DBusMenuEventList events{{ids[0], "clicked", QDBusVariant(0), 0}, {4242, "clicked", {}, 0}};
    events[1].data = QDBusVariant(0);
    const QDBusMessage group = host.call("EventGroup", {QVariant::fromValue(events)});
    QVERIFY2(group.type() == QDBusMessage::ReplyMessage, qPrintable(group.errorMessage()));
    QCOMPARE(qdbus_cast<QList<int>>(group.arguments().value(0)), QList<int>{4242});
    QTRY_COMPARE(show.size(), 2);
}

void TestTrayMenu::followsTheAccounts()
{
    TrayWatcherStandin trayWatcher;
    QVERIFY(trayWatcher.start());
    World w(&trayWatcher);
    const Host host{QDBusConnection::sessionBus(), trayWatcher.registered.first(), "/MenuBar"};
    MenuListener listener;
    QVERIFY(trayWatcher.bus.connect(host.service, host.path, kMenuInterface, "LayoutUpdated",
                                    &listener, SLOT(onLayout(uint, int))));
    QVERIFY(trayWatcher.bus.connect(host.service, host.path, kMenuInterface,
                                    "ItemsPropertiesUpdated", &listener,
                                    SLOT(onProperties(QDBusMessage))));
    QList<int> before;
    uint revision = 0;
    host.layout(&before, &revision);

    // A front change only changes properties: Work's radio turns on.
    w.front(0, 30);
    QTRY_COMPARE(listener.updates.size(), 1);
    QCOMPARE(listener.updates[0].size(), 1);
    QCOMPARE(listener.updates[0][0].id, before[3]);
    QCOMPARE(listener.updates[0][0].properties.value("toggle-state").toInt(), 1);
    QCOMPARE(listener.layouts.size(), 0);

    // A rename, an added account and a removed one each give a new layout; the other entries
    // keep their ids.
    w.store->rename(w.account(0).id, "Job");
    QTRY_COMPARE(listener.layouts.size(), 1);
    QVERIFY(listener.layouts[0] > revision);
    QList<int> ids;
    QCOMPARE(host.layout(&ids).value(3), "Job [Control+Alt+1] (on)");
    QCOMPARE(ids, before);

    w.store->add("Extra", AppKind::claude);
    QTRY_COMPARE(listener.layouts.size(), 2);
    ids.clear();
    QCOMPARE(host.layout(&ids).value(6), "Extra [Control+Alt+4] (off)");
    QCOMPARE(ids.mid(0, 6), before.mid(0, 6));
    QCOMPARE(ids[7], before[6]); // Code moved down a row with its id

    w.store->remove(w.account(1).id); // Per_sonal
    QTRY_COMPARE(listener.layouts.size(), 3);
    QVERIFY(listener.layouts[2] > listener.layouts[1]);
    QCOMPARE(host.layout(),
             (QStringList{"Show Accounts", "Switch Account… [Control+Alt+space]", "---",
                          "Job [Control+Alt+1] (on)", "Main [Control+Alt+2] (off)",
                          "Extra [Control+Alt+3] (off)", "Code [Control+Alt+4] (off)",
                          "ChatGPT [Control+Alt+5] (off)", "---", "Settings…", "Quit Tovali"}));

    // No more than nine account rows.
    for (int n = 0; n < 8; ++n)
        w.store->add(QString("More %1").arg(n), AppKind::chatgpt);
    QTRY_COMPARE(host.layout().size(), 6 + 9);
}

void TestTrayMenu::fallbackMenuHasTheSameEntries()
{
    // No watcher: the XEmbed icon's context menu holds the same entries and acts the same.
    World w(nullptr);
    w.front(0, 30);
    QTRY_VERIFY(w.menu->items().value(3).checked);
    QTRY_VERIFY(w.tray->findChild<QSystemTrayIcon*>());
    const QSystemTrayIcon* icon = w.tray->findChild<QSystemTrayIcon*>();
    QTRY_VERIFY(icon->contextMenu());
    QStringList shown;
    const QList<QAction*> actions = icon->contextMenu()->actions();
    for (const QAction* action : actions) {
        QString text = action->isSeparator() ? "---" : action->text();
        if (!action->shortcut().isEmpty())
            text += " [" + action->shortcut().toString() + "]";
        if (action->isCheckable())
            text += action->isChecked() ? " (on)" : " (off)";
        shown.append(text);
    }
    QCOMPARE(shown, (QStringList{"Show Accounts", "Switch Account… [Ctrl+Alt+Space]", "---",
                                 "Work [Ctrl+Alt+1] (on)", "Per_sonal [Ctrl+Alt+2] (off)",
                                 "Main [Ctrl+Alt+3] (off)", "Code [Ctrl+Alt+4] (off)",
                                 "ChatGPT [Ctrl+Alt+5] (off)", "---", "Settings…", "Quit Tovali"}));
    QSignalSpy open(w.menu.get(), &TrayMenu::openRequested);
    actions[6]->trigger();
    QTRY_COMPARE(open.size(), 1);
    QCOMPARE(open.first().first().value<Profile>().name, "Code");
    w.store->rename(w.account(3).id, "R&D");
    QTRY_COMPARE(icon->contextMenu()->actions().value(6)->text(), "R&&D");
}

QTEST_MAIN(TestTrayMenu)
#include "tst_traymenu.moc"
