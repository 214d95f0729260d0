// The switcher's key as a GNOME custom shortcut: the real gsettings command over its keyfile
// backend and GNOME's own schemas, and the settings row that adds it.
#include "PanelWorld.h"

#include "design/Surfaces.h"
#include "panel/ActionRow.h"
#include "panel/SettingsPage.h"
#include "platform/DesktopShortcut.h"
#include "platform/linux/LinuxPlatform.h"

#include <QProcess>
#include <QtTest>

using namespace tovali;

namespace {

const QString kSchema = "org.gnome.settings-daemon.plugins.media-keys";
const QString kOurs =
    "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/tovali-switcher/";
const QString kUsers = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/";

QString gsettings(const QStringList& args)
{
    QProcess p;
    p.start("gsettings", args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QString entry(const QString& key)
{
    return gsettings({"get", kSchema + ".custom-keybinding:" + kOurs, key});
}

} // namespace

class TestDesktopShortcut : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void addsBesideTheUsersOwn();
    void settingsRowAddsIt();
    void notOfferedOutsideGnome();
};

void TestDesktopShortcut::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        QSKIP("needs the session bus of scripts/test.sh");
    if (!QFileInfo::exists("/usr/share/glib-2.0/schemas/" + kSchema + ".gschema.xml"))
        QSKIP("needs GNOME's media-keys schemas (scripts/setup.sh installs them)");
    qputenv("GSETTINGS_BACKEND", "keyfile");
    qputenv("GSETTINGS_SCHEMA_DIR", "/usr/share/glib-2.0/schemas");
}

void TestDesktopShortcut::init()
{
    qputenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
}

void TestDesktopShortcut::addsBesideTheUsersOwn()
{
    TestEnv env; // the keyfile lives in its config folder
    gsettings({"set", kSchema, "custom-keybindings", "['" + kUsers + "']"});
    QCOMPARE(gsettings({"get", kSchema, "custom-keybindings"}), "['" + kUsers + "']");
    const auto shortcut = createDesktopShortcut();
    // The test's bus has no portal, so none takes the key.
    QTRY_VERIFY(shortcut->isOffered());
    QVERIFY(!shortcut->isSetUp());
    QCOMPARE(shortcut->setUp(), std::nullopt);
    QVERIFY(shortcut->isSetUp());
    const QString both = "['" + kUsers + "', '" + kOurs + "']";
    QCOMPARE(gsettings({"get", kSchema, "custom-keybindings"}), both);
    QCOMPARE(entry("binding"), "'<Control><Alt>space'");
    QCOMPARE(entry("command"), "'tovali --show switcher'");
    // Never a second copy.
    QCOMPARE(shortcut->setUp(), std::nullopt);
    QCOMPARE(gsettings({"get", kSchema, "custom-keybindings"}), both);
}

void TestDesktopShortcut::settingsRowAddsIt()
{
    PanelWorld w;
    const auto shortcut = createDesktopShortcut();
    QTRY_VERIFY(shortcut->isOffered());
    PanelView& view = w.make();
    view.setDesktopShortcut(shortcut.get());
    view.controller().goForward(PanelPage::settings());
    SettingsPage* page = nullptr;
    QTRY_VERIFY((page = view.findChild<SettingsPage*>()));
    QVERIFY(page);
    QCOMPARE(page->desktopShortcutText(), "Set up Ctrl+Alt+Space in GNOME");
    QVERIFY(page->desktopShortcutRow());

    // Cancelled: nothing changes.
    w.answer = 1;
    page->desktopShortcutRow()->click();
    QCOMPARE(w.asked, (QStringList{"Add Ctrl+Alt+Space to GNOME's keyboard shortcuts?",
                                   "It runs \u201Ctovali --show switcher\u201D.", "Add Shortcut",
                                   "Cancel"}));
    QVERIFY(!shortcut->isSetUp());
    QVERIFY(page->desktopShortcutRow());

    w.answer = 0;
    page->desktopShortcutRow()->click();
    QVERIFY(shortcut->isSetUp());
    QCOMPARE(page->desktopShortcutText(), "Ctrl+Alt+Space is set up in GNOME");
    QVERIFY(!page->desktopShortcutRow());
    QCOMPARE(gsettings({"get", kSchema, "custom-keybindings"}), "['" + kOurs + "']");
}

void TestDesktopShortcut::notOfferedOutsideGnome()
{
    // Another desktop: no row, however long one waits; the GNOME one asked at the same time is
    // the marker that the portal's answer has come.
    qputenv("XDG_CURRENT_DESKTOP", "KDE");
    PanelWorld w;
    const auto other = createDesktopShortcut();
    qputenv("XDG_CURRENT_DESKTOP", "GNOME");
    const auto gnome = createDesktopShortcut();
    QTRY_VERIFY(gnome->isOffered());
    QVERIFY(!other->isOffered());
    PanelView& view = w.make();
    view.setDesktopShortcut(other.get());
    view.controller().goForward(PanelPage::settings());
    SettingsPage* page = nullptr;
    QTRY_VERIFY((page = view.findChild<SettingsPage*>()));
    QCOMPARE(page->desktopShortcutText(), "");
}

QTEST_MAIN(TestDesktopShortcut)
#include "tst_desktopshortcut.moc"
