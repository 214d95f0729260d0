// The panel's actions without a widget: what each asks of the windows, the panel state and the
// store, what it asks the user, and when it hides the panel.
#include "TestEnv.h"
#include "unit/FakeAccountWindows.h"

#include "core/PanelController.h"
#include "core/PanelState.h"
#include "core/ProfileStore.h"
#include "platform/LoginItem.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace tovali;

// Test table cells are held as QVariant, so AlertAnswer is registered here for the columns of
// restartAll and confirm; the macro has to stand outside every namespace.
Q_DECLARE_METATYPE(tovali::AlertAnswer)

namespace {

// A login item held in memory, so the controller can be seen to turn it on, be refused, or merely
// read it.
class FakeLoginItem final : public LoginItem {
public:
    bool enabled = false;
    std::optional<QString> refusal; // setEnabled fails with it when set
    Failure setEnabled(bool on) override
    {
        // The refusal is checked before enabled is touched, so a refused call leaves the old
        // value; openAtLogin relies on that when it expects enabled to be still false. An empty
        // optional as the result means success.
        if (refusal)
            return refusal;
        enabled = on;
        return std::nullopt;
    }
    bool isEnabled() const override { return enabled; }
};

// Claude and ChatGPT installed, each with its usual account, and the controller over them; every
// alert is recorded and answered with answer.
struct World {
    // Declaration order matters: the environment is set up before the store is made in it, and
    // panel comes after the windows, login item, store and state it works over, so it is destroyed
    // before them.
    TestEnv env;
    FakeAccountWindows windows;
    FakeLoginItem login;
    std::unique_ptr<ProfileStore> store;
    PanelState ui;
    std::unique_ptr<PanelController> panel;
    QList<Alert> asked;
    // A test sets this before it calls the controller, because ask hands it back during the call.
    // Left alone, it stands for an alert closed without a choice.
    AlertAnswer answer = AlertAnswer::none;
    int hides = 0;
    int syncs = 0;

    explicit World(bool withLoginItem = true)
    {
        // The entries' Exec lines name this program, so it and the entries are put in place before
        // the store and the controller are given the apps.
        env.makeProgram("fakeapp");
        for (AppKind kind : allAppKinds())
            TestEnv::write(env.dataHome() + "/applications/" + desktopId(kind),
                           "[Desktop Entry]\nType=Application\nName=" + displayName(kind).toUtf8() +
                               "\nExec=fakeapp %U\n");
        store = std::make_unique<ProfileStore>(TestEnv::apps());
        // With withLoginItem false the controller gets a null login item, the case of a desktop
        // that offers none.
        panel = std::make_unique<PanelController>(
            PanelController::Models{.store = *store,
                                    .ui = ui,
                                    .windows = windows,
                                    .apps = TestEnv::apps(),
                                    .loginItem = withLoginItem ? &login : nullptr});
        // The three callbacks capture this, so a World has to stay where it was built; the tests
        // keep it as a local and never copy or move it.
        panel->hidePanel = [this] { ++hides; };
        panel->syncNow = [this] { ++syncs; };
        panel->ask = [this](const Alert& alert) {
            asked.append(alert);
            return answer;
        };
    }
    // Returns a copy of the account. The lookup is dereferenced unchecked, so the name must exist:
    // Main is there from the start, while names such as Work or Lab must be added first.
    Profile named(const QString& name) const { return *store->find(name); }
};

} // namespace

class TestPanelController : public QObject {
    Q_OBJECT
private slots:
    void openAccount_data();
    void openAccount();
    void startSignIn_data();
    void startSignIn();
    void restartAll_data();
    void restartAll();
    void confirm_data();
    void confirm();
    void addGoesOnToSignIn_data();
    void addGoesOnToSignIn();
    void reopenAfterSignIn();
    void otherOpenWindows();
    void rename();
    void openAtLogin_data();
    void openAtLogin();
    void appear();
};

void TestPanelController::openAccount_data()
{
    QTest::addColumn<bool>("fails");
    QTest::newRow("opens") << false;
    QTest::newRow("fails: the panel stays with the error") << true;
}

void TestPanelController::openAccount()
{
    QFETCH(bool, fails);
    World w;
    if (fails)
        w.windows.openFails = "Claude is not installed";
    w.store->add("Work", AppKind::claude);
    w.panel->openAccount(w.named("Work"));
    // The attempt is logged in both rows, so the log does not tell them apart; the hide count
    // does.
    QCOMPARE(w.windows.log, QStringList{"open Work"});
    QCOMPARE(w.hides, fails ? 0 : 1);
}

void TestPanelController::startSignIn_data()
{
    QTest::addColumn<QStringList>("closing");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<int>("syncs");
    // clang-format off
    QTest::newRow("nothing to close: it opens") << QStringList{} << "open Lab" << 0;
    // Closing and opening are one request, not two: quitAll closes the app's windows and is told
    // to bring back Lab alone. Main and Work are only remembered, for reopening after the sign-in.
    QTest::newRow("others close first, with a sync between") << QStringList{"Main", "Work"} << "quitAll Claude reopen Lab" << 1;
    // clang-format on
}

void TestPanelController::startSignIn()
{
    QFETCH(QStringList, closing);
    QFETCH(QString, asked);
    QFETCH(int, syncs);
    World w;
    w.store->add("Work", AppKind::claude);
    w.store->add("Lab", AppKind::claude);
    // Starts on the sign-in page, so the check for the list page below proves a real move.
    w.ui.goForward(PanelPage::signIn(w.named("Lab")));
    QList<Profile> others;
    for (const QString& name : closing)
        others.append(w.named(name));
    w.panel->startSignIn(w.named("Lab"), others);
    QCOMPARE(w.windows.log, QStringList{asked});
    QCOMPARE(w.hides, 1);
    QCOMPARE(w.syncs, syncs);
    QCOMPARE(w.ui.page(), PanelPage::list());
    // Remembered only when there are windows to bring back.
    QCOMPARE(w.ui.signingIn().has_value(), !closing.isEmpty());
    // FakeAccountWindows::names writes an empty list as "-" and joins others with a plus, so
    // closing Main and Work gives "Main+Work".
    QCOMPARE(FakeAccountWindows::names(w.ui.reopenAfterSignIn()),
             closing.isEmpty() ? "-" : closing.join('+'));
}

void TestPanelController::restartAll_data()
{
    QTest::addColumn<AlertAnswer>("answer");
    QTest::addColumn<QStringList>("log");
    // clang-format off
    QTest::newRow("Restart All: the open ones come back") << AlertAnswer::first << QStringList{"quitAll Claude reopen Main+Lab"};
    // Quit All makes the same quitAll request with an empty list to reopen, shown as "-".
    QTest::newRow("Quit All: none come back") << AlertAnswer::second << QStringList{"quitAll Claude reopen -"};
    QTest::newRow("Cancel") << AlertAnswer::third << QStringList{};
    QTest::newRow("closed without an answer") << AlertAnswer::none << QStringList{};
    // clang-format on
}

void TestPanelController::restartAll()
{
    QFETCH(AlertAnswer, answer);
    QFETCH(QStringList, log);
    World w;
    w.store->add("Work", AppKind::claude);
    w.store->add("Lab", AppKind::claude);
    w.store->add("Home", AppKind::chatgpt);
    // Open now: the usual Claude account and Lab, and a ChatGPT one that is left alone.
    w.windows.running = {"Main", "Lab", "Home"};
    // The usual result is Main+Lab: Work is left out because it is not running, Home because it
    // belongs to ChatGPT.
    w.answer = answer;
    w.panel->restartAll(AppKind::claude);

    QCOMPARE(w.asked.size(), 1);
    const Alert& alert = w.asked.first();
    QCOMPARE(alert.title, "Restart every Claude window?");
    QVERIFY(alert.message.startsWith("Use this after a Claude update"));
    QCOMPARE(alert.buttons, (QStringList{"Restart All", "Quit All", "Cancel"}));
    // The escape value is an index into buttons counted from zero, so 2 is Cancel.
    QCOMPARE(alert.escape, 2);
    QCOMPARE(w.windows.log, log);
    // The expected log doubles as the expected count: one entry for Restart All or Quit All means
    // one hide and one sync, and an empty log for Cancel or no answer means neither.
    QCOMPARE(w.hides, log.size());
    QCOMPARE(w.syncs, log.size());
}

void TestPanelController::confirm_data()
{
    QTest::addColumn<AlertAnswer>("answer");
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("the confirming button") << AlertAnswer::first << true;
    QTest::newRow("Cancel") << AlertAnswer::second << false;
    // Only the first button confirms; an alert closed without an answer counts as a no, so nothing
    // goes ahead by default.
    QTest::newRow("closed without an answer") << AlertAnswer::none << false;
}

void TestPanelController::confirm()
{
    QFETCH(AlertAnswer, answer);
    QFETCH(bool, confirmed);
    World w;
    w.answer = answer;
    QCOMPARE(w.panel->confirm("Remove?", "Nothing is deleted.", "Remove"), confirmed);
    QCOMPARE(w.asked.size(), 1);
    QCOMPARE(w.asked.first().title, "Remove?");
    QCOMPARE(w.asked.first().message, "Nothing is deleted.");
    QCOMPARE(w.asked.first().buttons, (QStringList{"Remove", "Cancel"}));
    // With two buttons Cancel is index 1, not 2 as in the restart alert.
    QCOMPARE(w.asked.first().escape, 1);
}

void TestPanelController::addGoesOnToSignIn_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("made"); // empty: nothing made, the form stays
    // The typed name is trimmed at both ends, tabs included, before the account is made.
    QTest::newRow("a name") << "  Lab \t"
                            << "Lab";
    QTest::newRow("blank") << " \n "
                           << "";
}

void TestPanelController::addGoesOnToSignIn()
{
    QFETCH(QString, typed);
    QFETCH(QString, made);
    World w;
    // Text left from an earlier visit shows that startAdd empties the name field.
    w.ui.setNewName("left over");
    w.panel->startAdd();
    QCOMPARE(w.ui.page(), PanelPage::add());
    QCOMPARE(w.ui.newName(), "");
    w.ui.setNewApp(AppKind::chatgpt);
    // Typed after startAdd, which would have cleared it.
    w.ui.setNewName(typed);
    const qsizetype before = w.store->profiles().size();
    w.panel->add();
    if (made.isEmpty()) {
        QCOMPARE(w.store->profiles().size(), before);
        QCOMPARE(w.ui.page(), PanelPage::add());
        return;
    }
    // Found under the trimmed name, which also proves the account reached the store.
    const Profile p = w.named(made);
    QCOMPARE(p.app, AppKind::chatgpt);
    QCOMPARE(w.ui.page(), PanelPage::signIn(p));
    // Adding only leads to the sign-in page; no window is opened until the sign-in is started.
    QVERIFY(w.windows.log.isEmpty());
}

void TestPanelController::reopenAfterSignIn()
{
    World w;
    w.store->add("Work", AppKind::claude);
    w.store->add("Lab", AppKind::claude);
    // The pending sign-in is set on the state directly, so the window log holds nothing but the
    // reopening.
    w.ui.startSignIn(w.named("Lab"), {w.named("Main"), w.named("Work")});
    w.panel->reopenAfterSignIn();
    QCOMPARE(w.windows.log, QStringList{"openAll Main+Work"});
    QCOMPARE(w.hides, 1);
    // Reopening uses up the remembered list, so the same accounts are not offered again.
    QVERIFY(w.ui.reopenAfterSignIn().isEmpty());
}

void TestPanelController::otherOpenWindows()
{
    World w;
    w.store->add("Work", AppKind::claude);
    w.store->add("Lab", AppKind::claude);
    w.store->add("Home", AppKind::chatgpt);
    // Lab is listed before Work here but was added after it. The expected "Work+Lab" for Main
    // therefore shows that the order comes from the store, not from what is running.
    w.windows.running = {"Lab", "Work", "Home", "ChatGPT"};
    // The same app's running accounts in display order, the account itself left out.
    QCOMPARE(FakeAccountWindows::names(w.panel->otherOpenWindows(w.named("Work"))), "Lab");
    QCOMPARE(FakeAccountWindows::names(w.panel->otherOpenWindows(w.named("Main"))), "Work+Lab");
    QCOMPARE(FakeAccountWindows::names(w.panel->otherOpenWindows(w.named("Home"))), "ChatGPT");
}

void TestPanelController::rename()
{
    World w;
    w.store->add("Work", AppKind::claude);
    // A delay above zero leaves room to check that the focus has not moved yet. The spy is created
    // before startRename so that it sees the change.
    w.panel->setFocusDelay(10);
    QSignalSpy focus(w.panel.get(), &PanelController::focusFieldChanged);
    w.panel->startRename(w.named("Work"));
    QCOMPARE(w.panel->editName(), "Work");
    QCOMPARE(w.ui.editingId(), w.named("Work").id);
    // The field gets the keyboard a moment later, not at once.
    QCOMPARE(focus.count(), 0);
    QVERIFY(focus.wait());
    QCOMPARE(w.panel->focusField(), Field::rename);

    w.panel->setEditName("Studio");
    w.panel->commitRename();
    // Committing also ends the rename, so no account is left marked as being edited.
    QVERIFY(!w.ui.editingId());
    QVERIFY(w.store->find("Studio"));
    QVERIFY(!w.store->find("Work"));
    // A blank name changes nothing.
    w.panel->startRename(w.named("Studio"));
    w.panel->setEditName("  ");
    w.panel->commitRename();
    QVERIFY(w.store->find("Studio"));
}

void TestPanelController::openAtLogin_data()
{
    QTest::addColumn<bool>("hasLoginItem");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<bool>("on");       // the mirror afterwards
    QTest::addColumn<QString>("error"); // the windows' last error afterwards
    // clang-format off
    QTest::newRow("registered") << true << "" << true << "";
    // The message is a fixed beginning followed by the login item's own reason; without a login
    // item the controller supplies the reason itself.
    QTest::newRow("refused: snaps back") << true << "read-only folder" << false << "Couldn't change the login setting: read-only folder";
    QTest::newRow("no login item") << false << "" << false << "Couldn't change the login setting: this desktop offers no way";
    // clang-format on
}

void TestPanelController::openAtLogin()
{
    QFETCH(bool, hasLoginItem);
    QFETCH(QString, refusal);
    QFETCH(bool, on);
    QFETCH(QString, error);
    World w(hasLoginItem);
    // An empty cell leaves the optional unset. Assigning the empty text would still count as a
    // refusal, since the fake tests whether a value is present, not whether it has characters.
    if (!refusal.isEmpty())
        w.login.refusal = refusal;
    QSignalSpy changed(w.panel.get(), &PanelController::openAtLoginChanged);
    w.panel->setOpenAtLogin(true);
    QCOMPARE(w.panel->openAtLogin(), on);
    QCOMPARE(w.login.enabled, on);
    // No error at all and an empty cell compare equal here.
    QCOMPARE(w.windows.error.value_or(QString()), error);
    // Turned on, and back off when refused: two changes; one when it held.
    QCOMPARE(changed.count(), on ? 1 : 2);
}

void TestPanelController::appear()
{
    World w;
    w.panel->setFocusDelay(0);
    // Turned on elsewhere while the panel was hidden: the mirror follows, nothing is written.
    w.login.enabled = true;
    // A trap: if appear wrote the setting instead of reading it, this refusal would turn up in the
    // windows' error, which is checked to be absent.
    w.login.refusal = "must not be written";
    w.panel->appear();
    QVERIFY(w.panel->openAtLogin());
    QVERIFY(!w.windows.error);
    QCOMPARE(w.windows.log, QStringList{"refresh"});
    // On the add page the name field is to get the keyboard.
    QSignalSpy focus(w.panel.get(), &PanelController::focusFieldChanged);
    w.panel->startAdd();
    w.panel->appear();
    // The wait counts only signals emitted after it starts, so even with a delay of zero the focus
    // change has to arrive through the event loop, not inside appear.
    QVERIFY(focus.wait());
    QCOMPARE(w.panel->focusField(), Field::newName);
}

// Runs on QCoreApplication: no display is needed, yet delayed focus changes still have an event
// loop.
QTEST_GUILESS_MAIN(TestPanelController)
#include "tst_panelcontroller.moc"
