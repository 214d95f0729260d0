// The add, sign-in and settings pages and the reopen card against real models: a store and
// settings on real files, a launcher on a fake process table and clock, the autostart login
// item on a private config folder, and the updater's model configured or not.
#include "PanelWorld.h"

#include "core/IniDefaults.h"
#include "design/Badges.h"
#include "design/CircleButton.h"
#include "design/InkButton.h"
#include "design/Inputs.h"
#include "design/PageHeader.h"
#include "design/SegmentedControl.h"
#include "design/SoftButton.h"
#include "design/StepList.h"
#include "design/TextButton.h"
#include "panel/ActionRow.h"
#include "panel/AddPage.h"
#include "panel/ListPage.h"
#include "panel/PanelText.h"
#include "panel/ReopenCard.h"
#include "panel/SettingsPage.h"
#include "panel/SignInPage.h"
#include "platform/LoginItem.h"
#include "platform/linux/LinuxPlatform.h"
#include "updates/Updater.h"
#include "updates/Updates.h"

#include <QApplication>
#include <QTimer>

#include <sys/stat.h>

using namespace tovali;

namespace {

// Returns null when the view shows a page of another type, so a QVERIFY on the result also checks
// that navigation landed on the expected page.
template <typename Page> Page* current(PanelView& view)
{
    return qobject_cast<Page*>(view.currentPage());
}

// The account whose instance the fake process table starts as request i.
QString startedFolder(const PanelWorld& w, int i)
{
    // An index past the last start gives a default entry, whose arguments hold no such flag, so
    // the caller gets an empty string and its comparison fails without reading out of range.
    for (const QString& a : w.processes.started.value(i).arguments) {
        if (a.startsWith("--user-data-dir="))
            return a.mid(QStringLiteral("--user-data-dir=").size());
    }
    return {};
}

// Tells a rewritten file from an untouched one: a file put in place of another has a different
// inode, even when its content is the same. The result is 0 when stat fails, for example on a
// missing path.
ino_t inode(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

QStringList titles(const QList<ActionRow*>& rows)
{
    QStringList out;
    for (auto* r : rows)
        out.append(r->text());
    return out;
}

// Lets the launcher's quit-all run through: instances go, the sync runs, the accounts open.
void settle(PanelWorld& w)
{
    // Each round moves the fake clock by one quit poll, 40 at most, so a launcher that stays busy
    // fails the check below and cannot hang the test. Nothing moves in real time here.
    for (int i = 0; i < 40 && w.launcher->busy(); ++i)
        w.clock.advance(Launcher::kQuitPollMs);
    QVERIFY(!w.launcher->busy());
}

} // namespace

// QtTest runs the private slots in the order declared here. A slot ending in _data is not a test
// itself: it fills the table for the slot of the same name, which then runs once per row.
class TestPanelPages : public QObject {
    Q_OBJECT
private slots:
    void addWithOneAppInstalled();
    void addName_data();
    void addName();
    void picker();
    void focusFollowsThePage();
    void signInClosesOthersAndReopens();
    void signInAlone();
    void signInFollowsRunningInstances();
    void reopenCardDismissed();
    void reopenCardComesAndGoes();
    void reopenCardStaysShort_data();
    void reopenCardStaysShort();
    void windowsCard_data();
    void windowsCard();
    void restartAll_data();
    void restartAll();
    void appsMenuSwitch();
    void openAtLogin();
    void openAtLoginFailure();
    void updatesCard_data();
    void updatesCard();
    void footer();
    void quitEndsTheEventLoop();
    void paragraphs();
};

void TestPanelPages::addWithOneAppInstalled()
{
    PanelWorld w(QList<AppKind>{AppKind::chatgpt});
    PanelView& view = w.make();
    // Checked before startAdd so that the later value proves a change: the model begins on Claude,
    // which this world does not have installed, and startAdd moves it to the one app that is.
    QCOMPARE(w.ui.newApp(), AppKind::claude);
    view.controller().startAdd(); // the list's "+" and the empty hint's button
    AddPage* page = current<AddPage>(view);
    QVERIFY(page);
    QCOMPARE(w.ui.newApp(), AppKind::chatgpt);
    // With a single app installed there is nothing to choose, so the page makes no picker and the
    // accessor returns null.
    QVERIFY(!page->picker());
    QCOMPARE(page->description(),
             "It gets its own ChatGPT window and Codex sign-in, and stays signed in.");
}

// Initials of "+" mark a row whose name counts as blank, and addName takes its other expectations
// from that. A new blank case therefore needs "+" in the last column.
void TestPanelPages::addName_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("initials");
    // clang-format off
    QTest::newRow("spaces only") << "   " << "Name this account" << "+";
    QTest::newRow("tab and line break") << "\t \n" << "Name this account" << "+";
    QTest::newRow("padded name, trimmed") << "  Work Lab  " << "Work Lab" << "WL";
    // clang-format on
}

void TestPanelPages::addName()
{
    QFETCH(QString, typed);
    QFETCH(QString, title);
    QFETCH(QString, initials);
    // Derived from the expected initials, not from the typed text, so the test does not repeat the
    // trimming rule it checks.
    const bool blank = initials == "+";
    PanelWorld w(QList<AppKind>{AppKind::claude});
    PanelView& view = w.make();
    view.controller().startAdd();
    AddPage* page = current<AddPage>(view);
    QVERIFY(page);
    page->nameField()->setText(typed);
    // Setting the text from code does not emit textEdited in Qt's line edits. Without this signal
    // the model would not hear of the new name.
    emit page->nameField()->textEdited(typed); // as typing does
    // The model keeps the text exactly as typed and only what is derived from it is trimmed: "
    // Work Lab  " stays padded here while the title reads "Work Lab" and the initials "WL".
    QCOMPARE(w.ui.newName(), typed);
    QCOMPARE(page->title(), title);
    QCOMPARE(page->avatar()->initials(), initials);
    QCOMPARE(page->avatar()->isOn(), !blank);
    QCOMPARE(page->continueButton()->isEnabled(), !blank);
    // Return must follow the same rule as the Continue button. On a blank name the store keeps its
    // size and the form stays, and on a good one exactly one account is added.
    const qsizetype before = w.store->profiles().size();
    emit page->nameField()->returnPressed();
    QCOMPARE(w.store->profiles().size(), blank ? before : before + 1);
    if (blank) {
        QCOMPARE(view.currentPage(), page);
        return;
    }
    // The account exists once the form is confirmed, under the trimmed name, and its sign-in
    // page follows.
    SignInPage* signIn = current<SignInPage>(view);
    QVERIFY(signIn);
    QCOMPARE(signIn->profile().name, "Work Lab");
    // The draft name is cleared once the account is made, so the next add starts from an empty
    // form.
    QCOMPARE(w.ui.newName(), QString());
}

void TestPanelPages::picker()
{
    PanelWorld w;
    PanelView& view = w.make();
    view.controller().startAdd();
    AddPage* page = current<AddPage>(view);
    SegmentedControl* picker = page->picker();
    QVERIFY(picker);
    QCOMPARE(picker->titles(), (QStringList{"Claude", "ChatGPT"}));
    QCOMPARE(picker->accessibleName(), "Which app this account is for");
    QCOMPARE(picker->width(), 220);
    // Segment 1 is the second one, ChatGPT. Its rectangle has fractional coordinates, while the
    // simulated click takes whole pixels, hence toPoint.
    QTest::mouseClick(picker, Qt::LeftButton, {}, picker->segmentRect(1).center().toPoint());
    QCOMPARE(w.ui.newApp(), AppKind::chatgpt);
    QCOMPARE(page->description(),
             "It gets its own ChatGPT window and Codex sign-in, and stays signed in.");
    // Cancel clears the name and goes back.
    w.ui.setNewName("Draft");
    // The draft was set just before so that the empty name afterwards comes from Cancel and not
    // from a model that was empty all along.
    page->cancelButton()->click();
    QCOMPARE(w.ui.newName(), QString());
    QCOMPARE(view.currentPage(), view.listPage());
}

void TestPanelPages::focusFollowsThePage()
{
    PanelWorld w;
    PanelView& view = w.make();
    view.show();
    // A widget only reports focus while its window is the active one, so the focus checks below
    // need the view shown and activated first.
    view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    view.controller().startAdd();
    AddPage* page = current<AddPage>(view);
    // Not at once: 0.12 seconds after the page became the current one.
    QVERIFY(!page->nameField()->hasFocus());
    QTRY_VERIFY(page->nameField()->hasFocus());
    QTest::keyClicks(page->nameField(), "Home");
    QCOMPARE(w.ui.newName(), "Home");

    // Coming on screen on the add page asks for the same, 0.12 seconds later.
    view.hide();
    // Cleared while hidden, and before the spy is attached: the reset is not counted, and the
    // request seen later can only come from showing the view again.
    view.controller().setFocusField(std::nullopt);
    QSignalSpy asked(&view.controller(), &PanelController::focusFieldChanged);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Still zero right after the window is exposed, which shows that the request waits for its
    // delay. The retrying check that follows then allows real time to pass.
    QCOMPARE(asked.count(), 0);
    QTRY_COMPARE(asked.count(), 1);
    QVERIFY(view.controller().focusField() == Field::newName);
}

void TestPanelPages::signInClosesOthersAndReopens()
{
    PanelWorld w;
    const Profile a = w.add("A", AppKind::claude);
    const Profile b = w.add("B", AppKind::claude);
    PanelView& view = w.make();
    w.run(a, 701);
    w.run(b, 702);
    // Both start at -1 so that a sync that never ran is told apart from one that ran with no
    // process started or ended.
    int startedAtSync = -1;
    int terminatedAtSync = -1;
    // Replaces the world's own sync callback, so it has to raise the counter itself. It also
    // records how many processes had ended and started at that moment, which is how the order
    // quit, sync, open is proved further down.
    view.controller().syncNow = [&] {
        ++w.syncs;
        startedAtSync = w.processes.started.size();
        terminatedAtSync = w.processes.terminated.size();
    };

    view.controller().startAdd();
    w.ui.setNewName("New");
    view.controller().add();
    SignInPage* page = current<SignInPage>(view);
    QVERIFY(page);
    const Profile added = page->profile();
    // The note names the open accounts of the same app that must close, here A and B. The new
    // account is not running and so is not listed.
    QCOMPARE(page->noteText(), "Closes A and B. A reply that is still being written will stop.");
    QCOMPARE(page->steps()->steps(),
             (QStringList{"Your open Claude windows close for a moment, so the sign-in can only "
                          "land in the new one.",
                          "Sign in with Google or your email.",
                          "Click Tovali in the system tray and reopen the others."}));
    QCOMPARE(page->mainButton()->text(), "Close others and sign in");

    page->mainButton()->click();
    QCOMPARE(w.closes, 1);
    QCOMPARE(view.currentPage(), view.listPage());
    // The click only begins the work. The launcher stays busy until the fake clock moves, which
    // leaves time to check the list page's subtitle before settle runs the rest.
    QVERIFY(w.launcher->busy());
    QCOMPARE(view.listPage()->subtitle(), "Closing windows\u2026");
    settle(w);
    // Both quit, the sync ran while none was left and before anything opened, then the new
    // account opened alone.
    QCOMPARE(w.processes.terminated, (QList<qint64>{701, 702}));
    QCOMPARE(w.syncs, 1);
    // Two ended and none started at the time of the sync: had a window still been open the first
    // number would be below 2, and had the new account opened too early the second would be above
    // 0.
    QCOMPARE(terminatedAtSync, 2);
    QCOMPARE(startedAtSync, 0);
    QCOMPARE(w.processes.started.size(), 1);
    QCOMPARE(startedFolder(w, 0), added.dataFolder());

    ReopenCard* card = view.listPage()->reopenCard();
    QVERIFY(card->present());
    QVERIFY(!card->isHidden());
    QCOMPARE(card->title(), "Signed in to New?");
    QCOMPARE(card->body(), "Bring back A and B. They're still signed in.");
    QVERIFY(card->reopenButton()->isEnabled());

    // Reopen windows: in list order, 1.2 seconds apart on the launcher's clock.
    card->reopenButton()->click();
    // The second close request: the first came from the sign-in button, this one from the card.
    QCOMPARE(w.closes, 2);
    QVERIFY(w.ui.reopenAfterSignIn().isEmpty());
    QVERIFY(!w.ui.signingIn());
    // One spacing is enough for two accounts, because the first opens on the click itself and the
    // second one spacing later. With the new account that makes three starts in all.
    w.clock.advance(Launcher::kOpenSpacingMs);
    QCOMPARE(w.processes.started.size(), 3);
    QCOMPARE(startedFolder(w, 1), a.dataFolder());
    QCOMPARE(startedFolder(w, 2), b.dataFolder());
    QCOMPARE(w.processes.startedAt[2] - w.processes.startedAt[1], Launcher::kOpenSpacingMs);
    // The card leaves with an animation in real time, which the fake clock does not drive, so this
    // check has to retry.
    QTRY_VERIFY(card->isHidden());
}

void TestPanelPages::signInAlone()
{
    PanelWorld w(QList<AppKind>{AppKind::chatgpt});
    const Profile lab = w.add("Lab", AppKind::chatgpt);
    PanelView& view = w.make();
    Profile usual;
    // The usual account is the one without a folder name of its own. The world lists it because
    // the app is installed, and the test did not add it.
    for (const Profile& p : w.store->ordered()) {
        if (p.app == AppKind::chatgpt && !p.folderName)
            usual = p;
    }
    QCOMPARE(usual.app, AppKind::chatgpt);

    // The usual account keeps its Codex sign-in in ~/.codex; an added one in a folder of its own.
    // clang-format off
    const QList<QPair<Profile, QString>> cases = {
        {usual, "~/.codex"}, {lab, "~/" + QFileInfo(lab.codexHome().value_or("?")).fileName()}};
    // clang-format on
    for (const auto& [p, place] : cases) {
        // Each round goes forward to another sign-in page, so after the loop the page on screen
        // belongs to the last case, Lab. The click further down relies on that order.
        w.ui.goForward(PanelPage::signIn(p));
        SignInPage* page = current<SignInPage>(view);
        QVERIFY(page);
        QCOMPARE(page->noteText(), QString());
        QCOMPARE(page->steps()->steps(),
                 (QStringList{"A new ChatGPT window opens on the sign-in screen.",
                              "Sign in with Google, Apple, Microsoft or your email.",
                              "Its Codex sign-in is kept apart too, in " + place + "."}));
        QCOMPARE(page->mainButton()->text(), "Open sign-in window");
    }
    // The table above falls back to "?" when there is no Codex folder, so this confirms that the
    // path compared there was a real one.
    QVERIFY(lab.codexHome().has_value());

    current<SignInPage>(view)->mainButton()->click();
    // Checked without moving the clock: with no other window to close there is no quit to wait
    // for, and the account opens within the click.
    QCOMPARE(w.processes.started.size(), 1);
    QCOMPARE(startedFolder(w, 0), lab.dataFolder());
    QVERIFY(w.ui.reopenAfterSignIn().isEmpty());
    QVERIFY(view.listPage()->reopenCard()->isHidden());
    QVERIFY(!w.launcher->busy());
}

void TestPanelPages::signInFollowsRunningInstances()
{
    PanelWorld w(QList<AppKind>{AppKind::claude});
    const Profile a = w.add("A", AppKind::claude);
    const Profile fresh = w.add("Fresh", AppKind::claude);
    PanelView& view = w.make();
    w.ui.goForward(PanelPage::signIn(fresh));
    SignInPage* page = current<SignInPage>(view);
    QCOMPARE(page->mainButton()->text(), "Open sign-in window");
    // The instance starts while the page is already on screen. The note and the button must change
    // on the same page object, so it has to follow the running instances and not just read them
    // when built.
    w.run(a, 801);
    QCOMPARE(page->noteText(), "Closes A. A reply that is still being written will stop.");
    QCOMPARE(page->mainButton()->text(), "Close others and sign in");
    // Putting the sign-in off leaves the page but keeps the account, which can be signed in to
    // later from the list.
    page->laterButton()->click();
    QCOMPARE(view.currentPage(), view.listPage());
    QVERIFY(w.store->profile(fresh.instanceKey()).has_value()); // still listed
}

void TestPanelPages::reopenCardDismissed()
{
    PanelWorld w(QList<AppKind>{AppKind::claude});
    const Profile a = w.add("A", AppKind::claude);
    PanelView& view = w.make();
    ReopenCard* card = view.listPage()->reopenCard();
    QVERIFY(card->isHidden());
    // Without the account being signed in, the title falls back and no avatar shows.
    w.ui.setReopenAfterSignIn({a});
    QVERIFY(!card->isHidden());
    QCOMPARE(card->title(), "Signed in to the new account?");
    QVERIFY(card->avatar()->isHidden());
    QVERIFY(view.listPage()->emptyHint()->isHidden());
    card->notNowButton()->click();
    QVERIFY(w.ui.reopenAfterSignIn().isEmpty());
    QVERIFY(!w.ui.signingIn());
    // Ten opening intervals pass on the launcher's clock, so an opening that was merely queued by
    // the card would have shown up by now.
    w.clock.advance(10 * Launcher::kOpenSpacingMs);
    QCOMPARE(w.processes.started.size(), 0);
    // Dismissing the card leaves the panel open, while reopening asks it to close.
    QCOMPARE(w.closes, 0);
    QTRY_VERIFY(card->isHidden());
}

void TestPanelPages::reopenCardComesAndGoes()
{
    PanelWorld w(QList<AppKind>{AppKind::claude});
    const Profile a = w.add("A", AppKind::claude);
    PanelView& view = w.make();
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    ReopenCard* card = view.listPage()->reopenCard();
    w.ui.setReopenAfterSignIn({a});
    QVERIFY(!card->isHidden());
    // On its way in it is a still image, faded and scaled; then the real content takes over.
    QTRY_VERIFY(card->presence() > 0 && card->presence() < 1 && !card->reopenButton()->isVisible());
    QTRY_COMPARE(card->presence(), 1.0);
    QTRY_VERIFY(card->reopenButton()->isVisible());
    w.ui.dismissReopen();
    QVERIFY(!card->isHidden()); // it stays while it goes
    // The model's list is already empty at this point, so the card has to keep its last text while
    // it fades. Otherwise the title would change or vanish in view.
    QCOMPARE(card->title(), "Signed in to the new account?");
    QTRY_VERIFY(card->isHidden());
    // Presence runs from 0, gone, to 1, fully there. It must be back at 0 when the card is hidden,
    // so that the next appearance starts from nothing.
    QCOMPARE(card->presence(), 0.0);
}

void TestPanelPages::reopenCardStaysShort_data()
{
    QTest::addColumn<QStringList>("accounts");
    QTest::addColumn<QString>("body");
    const QString personal = "Personal research account";
    // clang-format off
    QTest::newRow("three names, whole") << QStringList{"Main", "Work", "Home"} << "Bring back Main, Work and Home. They're still signed in.";
    // A name may take 16 characters, the ellipsis included: "Personal research account" has 25 and
    // is cut to its first 15 plus the ellipsis. The next row has exactly 16 and stays whole.
    QTest::newRow("a long name shortened") << QStringList{personal, "Work"} << "Bring back Personal resear\u2026 and Work. They're still signed in.";
    QTest::newRow("sixteen characters stay whole") << QStringList{"Sixteen chars ok"} << "Bring back Sixteen chars ok. They're still signed in.";
    // At most three names are written out and the rest are counted: four accounts give "1 other",
    // and the six below give "3 others" with the plural.
    QTest::newRow("a fourth is counted") << QStringList{"A", "B", "C", "D"} << "Bring back A, B, C and 1 other. They're still signed in.";
    QTest::newRow("six long names") << QStringList{personal + " 1", personal + " 2", personal + " 3", personal + " 4", personal + " 5", personal + " 6"} << "Bring back Personal resear\u2026, Personal resear\u2026, Personal resear\u2026 and 3 others. They're still signed in.";
    // clang-format on
}

void TestPanelPages::reopenCardStaysShort()
{
    QFETCH(QStringList, accounts);
    QFETCH(QString, body);
    PanelWorld w(QList<AppKind>{AppKind::claude});
    QList<Profile> reopen;
    for (const QString& name : accounts)
        reopen.append(w.add(name, AppKind::claude));
    const Profile signedIn = w.add("Laboratory notebook account", AppKind::claude);
    PanelView& view = w.make();
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // With the account being signed in known, the title names it, cut by the same 16-character
    // rule as the body: "Laboratory note" is 15 characters and the ellipsis makes 16.
    w.ui.setSigningIn(signedIn);
    w.ui.setReopenAfterSignIn(reopen);
    ReopenCard* card = view.listPage()->reopenCard();
    QCOMPARE(card->title(), "Signed in to Laboratory note\u2026?");
    QCOMPARE(card->body(), body);
    // As laid out in the panel: the title and the body take four lines at most.
    QTRY_VERIFY(card->reopenButton()->isVisible());
    // Counts lines by dividing each text's laid-out height by the line height of its own font,
    // rounded down. A one-line title and a three-line body give 1 + 3 = 4, the limit. The wait
    // above matters because the real content is hidden while the card animates in.
    int lines = 0;
    for (PanelText* text : card->findChildren<PanelText*>())
        lines += text->height() / QFontMetrics(text->font()).height();
    QVERIFY2(lines <= 4, qPrintable(QString::number(lines)));
}

// A restart row needs both the app installed and an account of it. The second row has the app
// without an account and the third an account without the app, and neither shows a ChatGPT row.
void TestPanelPages::windowsCard_data()
{
    QTest::addColumn<QList<AppKind>>("installed");
    QTest::addColumn<bool>("chatgptInstalledLater");
    QTest::addColumn<bool>("chatgptAccount");
    QTest::addColumn<QStringList>("rows");
    const QString claude = "Restart all Claude windows\u2026";
    const QString chatgpt = "Restart all ChatGPT windows\u2026";
    // clang-format off
    QTest::newRow("no accounts") << QList<AppKind>{} << false << false << QStringList{"Quit Tovali"};
    QTest::newRow("Claude accounts only, ChatGPT installed") << QList<AppKind>{AppKind::claude} << true << false << QStringList{claude, "Quit Tovali"};
    QTest::newRow("ChatGPT accounts, not installed") << QList<AppKind>{AppKind::claude} << false << true << QStringList{claude, "Quit Tovali"};
    QTest::newRow("both") << allAppKinds() << false << false << QStringList{claude, chatgpt, "Quit Tovali"};
    // clang-format on
}

void TestPanelPages::windowsCard()
{
    QFETCH(QList<AppKind>, installed);
    QFETCH(bool, chatgptInstalledLater);
    QFETCH(bool, chatgptAccount);
    QFETCH(QStringList, rows);
    PanelWorld w(installed);
    // Written after the world is built, so the app is found as installed but has no account in the
    // list. Passing it to the constructor would list its usual account as well.
    if (chatgptInstalledLater)
        TestEnv::write(w.env.dataHome() + "/applications/" + desktopId(AppKind::chatgpt),
                       "[Desktop Entry]\nType=Application\nName=ChatGPT\nExec=fakeapp %U\n");
    if (chatgptAccount)
        w.add("Lab", AppKind::chatgpt);
    PanelView& view = w.make();
    w.ui.openSettings();
    SettingsPage* page = current<SettingsPage>(view);
    QVERIFY(page);
    QCOMPARE(titles(page->windowRows()), rows);
}

void TestPanelPages::restartAll_data()
{
    // The answer is the index of the button in the question, in the order the asked list below
    // gives them: 0 Restart All, 1 Quit All, 2 Cancel.
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("reopened");
    // clang-format off
    QTest::newRow("Restart All: the open ones again, in list order") << 0 << QStringList{"A", "C"};
    QTest::newRow("Quit All: none again") << 1 << QStringList{};
    QTest::newRow("Cancel: nothing") << 2 << QStringList{};
    // clang-format on
}

void TestPanelPages::restartAll()
{
    QFETCH(int, answer);
    QFETCH(QStringList, reopened);
    PanelWorld w(QList<AppKind>{AppKind::claude});
    QHash<QString, Profile> byName;
    for (const QString name : {"A", "B", "C"})
        byName.insert(name, w.add(name, AppKind::claude));
    PanelView& view = w.make();
    // Started as C then A, against the list order, so that the expected A, C cannot come from the
    // order of starting. B stays closed, and must not be opened by the restart.
    w.run(byName["C"], 903);
    w.run(byName["A"], 901);
    w.ui.openSettings();
    SettingsPage* page = current<SettingsPage>(view);
    // Set before the click, since the question is asked and answered while the click is being
    // handled.
    w.answer = answer;
    page->windowRows().first()->click();
    QCOMPARE(w.asked,
             (QStringList{"Restart every Claude window?",
                          "Use this after a Claude update so every account runs the new version. "
                          "Windows that are open now reopen on their own. A reply that is still "
                          "being written will stop.",
                          "Restart All", "Quit All", "Cancel"}));
    const bool cancelled = answer == 2;
    QCOMPARE(w.closes, cancelled ? 0 : 1);
    QCOMPARE(w.launcher->busy(), !cancelled);
    if (!cancelled) {
        QVERIFY(!page->windowRows().first()->isEnabled()); // while the launcher is busy
        settle(w);
        // The launcher is idle once the quits are done, but the openings are still spaced out. Two
        // accounts get two intervals, more than they need, and Quit All gets none.
        w.clock.advance(Launcher::kOpenSpacingMs * reopened.size());
    }
    QCOMPARE(w.processes.terminated.size(), cancelled ? 0 : 2);
    QCOMPARE(w.syncs, cancelled ? 0 : 1);
    QStringList started;
    // Turns the started folders back into names. The outer loop follows the order of starting, so
    // the result keeps it although the hash is walked in no fixed order.
    for (int i = 0; i < w.processes.started.size(); ++i) {
        for (const auto& [name, p] : byName.asKeyValueRange()) {
            if (p.dataFolder() == startedFolder(w, i))
                started.append(name);
        }
    }
    QCOMPARE(started, reopened);
    QVERIFY(page->windowRows().first()->isEnabled());
}

// The apps-menu switch sits in the first card, on by default, and is kept in the defaults.
void TestPanelPages::appsMenuSwitch()
{
    PanelWorld w;
    PanelView& view = w.make();
    w.ui.openSettings();
    SettingsPage* page = current<SettingsPage>(view);
    QVERIFY(page->appsMenuToggle()->isChecked());
    // The same widget two levels up means that both switches sit in one card. A change in how rows
    // are nested would need this line to follow.
    QVERIFY(page->appsMenuToggle()->parentWidget()->parentWidget() ==
            page->loginToggle()->parentWidget()->parentWidget());
    QSignalSpy changed(w.settings.get(), &Settings::showAccountsInMenuChanged);
    page->appsMenuToggle()->click();
    QCOMPARE(changed.size(), 1);
    QVERIFY(!w.settings->showAccountsInMenu());
    // The file is read straight after the click, so the choice must reach the disk at once and not
    // when the settings object goes away.
    QVERIFY(TestEnv::read(Paths::defaultsFile()).contains("showAccountsInAppsMenu=false"));
    // Changed behind the page's back this time: the switch has to follow the setting as well as
    // write it.
    w.settings->setShowAccountsInMenu(true);
    QVERIFY(page->appsMenuToggle()->isChecked());
}

void TestPanelPages::openAtLogin()
{
    PanelWorld w;
    const auto item = createLoginItem(w.env.configHome());
    // Handed over before make, so the view is built with this login item, which writes to the
    // private config folder.
    w.loginItem = item.get();
    PanelView& view = w.make();
    w.ui.openSettings();
    SettingsPage* page = current<SettingsPage>(view);
    const QString file = w.env.configHome() + "/autostart/live.tovali.desktop";
    QVERIFY(!page->loginToggle()->isChecked());
    page->loginToggle()->click();
    QVERIFY(view.controller().openAtLogin());
    QFile entry(file);
    QVERIFY(entry.open(QIODevice::ReadOnly));
    // The entry must start the program that is running now, so the expected path is resolved from
    // the kernel's link to it, with symbolic links followed.
    const QString program = QFileInfo("/proc/self/exe").canonicalFilePath();
    QCOMPARE(QString::fromUtf8(entry.readAll()),
             "[Desktop Entry]\nType=Application\nName=Tovali\nExec=" + program +
                 "\nIcon=live.tovali\nX-GNOME-Autostart-enabled=true\n"
                 "X-GNOME-Autostart-Delay=5\nX-KDE-autostart-after=panel\n");
    // Already enabled: asking again writes nothing (the file is replaced whole on a write).
    const ino_t written = inode(file);
    view.controller().setOpenAtLogin(true);
    view.show(); // coming on screen mirrors the login item again
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(inode(file), written);
    // Switching off removes the entry altogether, so the presence of the file is what says that
    // the app opens at login.
    page->loginToggle()->click();
    QVERIFY(!QFileInfo::exists(file));
    QVERIFY(!view.controller().openAtLogin());
    QVERIFY(!w.launcher->lastError());
}

void TestPanelPages::openAtLoginFailure()
{
    PanelWorld w;
    // A regular file where the autostart folder belongs: the write fails, even for root.
    TestEnv::write(w.env.configHome() + "/autostart", "not a folder");
    const auto item = createLoginItem(w.env.configHome());
    w.loginItem = item.get();
    PanelView& view = w.make();
    w.ui.openSettings();
    SettingsPage* page = current<SettingsPage>(view);
    page->loginToggle()->click();
    // The switch has to fall back to off after the failed write, so that it shows the real state
    // and not the one asked for.
    QVERIFY(!page->loginToggle()->isChecked());
    QVERIFY(!view.controller().openAtLogin());
    const QString error = w.launcher->lastError().value_or(QString());
    // The text must be longer than its fixed beginning, so a reason has to follow the colon. The
    // reason itself is not compared, and a missing error fails through the empty fallback.
    QVERIFY2(error.startsWith("Couldn't change the login setting: ") &&
                 error.size() > QStringLiteral("Couldn't change the login setting: ").size(),
             qPrintable(error));
    page->findChild<PageHeader*>()->backButton()->click();
    // The error is raised on the settings page but is still there on the list after going back,
    // word for word.
    QCOMPARE(view.listPage()->errorText(), error);
}

void TestPanelPages::updatesCard_data()
{
    QTest::addColumn<bool>("configured");
    QTest::addColumn<int>("checkedMinutesAgo"); // -1: never
    QTest::addColumn<QString>("detail");
    // clang-format off
    QTest::newRow("not set up") << false << -1 << "";
    QTest::newRow("set up, never checked: no detail") << true << -1 << "";
    QTest::newRow("set up, checked") << true << 5 << "Last checked 5 minutes ago";
    // clang-format on
}

void TestPanelPages::updatesCard()
{
    QFETCH(bool, configured);
    QFETCH(int, checkedMinutesAgo);
    QFETCH(QString, detail);
    PanelWorld w;
    FakeClock updaterClock; // its checks never come due
    IniDefaults defaults(w.env.root() + "/updater.conf");
    // Stored before the updater is made, and counted back from the world's wall clock: 5 minutes
    // is 300 seconds earlier, which the card must show as "5 minutes ago". A value of -1 stores
    // nothing.
    if (checkedMinutesAgo >= 0)
        defaults.set(Updater::kLastCheckKey,
                     w.wall.wall.addSecs(-60 * checkedMinutesAgo).toString(Qt::ISODateWithMs));
    BundleInfo bundle{"1.0", "1.0", QString(), QByteArray()};
    if (configured)
        bundle = {"1.0", "1.0", "https://127.0.0.1:9/feed.xml", QByteArray(32, 'k').toBase64()};
    Updater::Platform platform;
    // The platform holds plain pointers. The defaults and the clock are declared before the
    // updater and so are destroyed after it, an order to keep when moving these lines.
    platform.defaults = &defaults;
    platform.clock = &updaterClock;
    Updates updates(bundle, platform);
    w.updates = &updates;
    PanelView& view = w.make();
    w.ui.openSettings();
    SettingsPage* page = current<SettingsPage>(view);
    // The controls are not just disabled without a configured updater: they do not exist, and
    // their accessors return null. That is why the branch below returns before the checks that use
    // them.
    QCOMPARE(page->automaticUpdatesToggle() != nullptr, configured);
    QCOMPARE(page->checkNowRow() != nullptr, configured);
    if (!configured) {
        QVERIFY(page->findChild<PanelText*>() != nullptr);
        QStringList texts;
        for (auto* t : page->findChildren<PanelText*>())
            texts.append(t->text());
        QVERIFY(texts.contains("Updates"));
        QVERIFY(texts.contains("Turn on once the website is live."));
        return;
    }
    QCOMPARE(page->lastCheckedText(), detail);
    QVERIFY(page->automaticUpdatesToggle()->isChecked());
    page->automaticUpdatesToggle()->click();
    QVERIFY(!updates.automaticallyChecks());
    QCOMPARE(page->checkNowRow()->text(), "Check for updates now\u2026");
    // Compared with the model and not with a fixed value: the row has to mirror whether a check
    // can start at this moment.
    QCOMPARE(page->checkNowRow()->isEnabled(), updates.canCheck());
}

void TestPanelPages::footer()
{
    PanelWorld w;
    PanelView& view = w.make();
    w.ui.openSettings();
    // The version macro has to be a string literal, as it is joined to its neighbours when the
    // file is compiled.
    QCOMPARE(current<SettingsPage>(view)->footer(),
             "Tovali " TOVALI_VERSION " \u00B7 Not affiliated with Anthropic or OpenAI");
}

void TestPanelPages::quitEndsTheEventLoop()
{
    PanelWorld w;
    PanelView& view = w.make();
    w.ui.openSettings();
    ActionRow* quit = current<SettingsPage>(view)->windowRows().last();
    QCOMPARE(quit->text(), "Quit Tovali");
    // The click waits in the queue until exec runs the loop. Clicked directly, the quit would come
    // before there was a loop to end.
    QTimer::singleShot(0, quit, &QAbstractButton::click);
    // A quit that never comes ends the loop with another status.
    QTimer::singleShot(20000, [] { QCoreApplication::exit(3); });
    // A normal quit gives 0 and the timeout gives 3, so the status alone tells which of the two
    // ended the loop.
    QCOMPARE(QCoreApplication::exec(), 0);
}

// The application object has to exist before any widget, so it is made first and outlives the test
// object. The exit status is the number of failed tests, 0 when they pass.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TestPanelPages test;
    return QTest::qExec(&test, argc, argv);
}
// A wrapped paragraph keeps its line count at the narrowest width that allows it, so its last
// line is not left with a word or two; and "sign-in" is never split at its hyphen.
void TestPanelPages::paragraphs()
{
    PanelText text(QApplication::font(), PanelText::Tone::secondary, true);
    const QFontMetrics metrics(text.font());
    // Measured before any text is set and at a width that nothing here fills, this serves as the
    // height of one line.
    const int line = text.heightForWidth(10000);

    const QString paragraph = "Bring back Main and Work. They're still signed in.";
    const int full = metrics.horizontalAdvance(paragraph);
    // All three shares lie between half and the whole of the one-line width, so the text takes two
    // lines each time. If the whole were 300 pixels, the first width would be 165 and the balanced
    // one between 150 and 165.
    for (const double share : {0.55, 0.7, 0.85}) {
        const int width = int(full * share);
        text.setText(paragraph);
        const int height = text.heightForWidth(width);
        QCOMPARE(height, 2 * line);
        const int balanced = text.balancedWidth(paragraph, width);
        QVERIFY2(balanced <= width && balanced >= full / 2, qPrintable(QString::number(balanced)));
        QCOMPARE(text.heightForWidth(balanced), height);
        // One pixel less must cost another line. This is what makes the balanced width the
        // narrowest one and not merely one that fits.
        QVERIFY(text.heightForWidth(balanced - 1) > height);
    }

    text.setText("sign-in");
    // There is room for "sign-" and one pixel more, so a break at the hyphen would give two lines.
    // One line is expected, even though the word is wider than the space.
    QCOMPARE(text.heightForWidth(metrics.horizontalAdvance("sign-") + 1), line);
    text.setText("well - spaced");
    // A hyphen with spaces around it is ordinary punctuation: the text still breaks at the space,
    // with "well - " on the first line and "spaced" on the second.
    QCOMPARE(text.heightForWidth(metrics.horizontalAdvance("well - ") + 1), 2 * line);
}

#include "tst_panelpages.moc"
