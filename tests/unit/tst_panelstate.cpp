/*
 * Checks how the panel's state moves between pages, forms, renames and pending sign-ins, and what
 * it writes to the store. Most cases are rows of text: arrange builds a state from the "before"
 * text, one event is played on it, and describe turns the outcome back into text to compare with
 * "after". The two helpers are inverses and share one field order, so a new field has to go into
 * both and into each row. Signal order, account creation and renaming have their own tests. Where
 * a store is used, the TestEnv is created before it.
 */
#include "TestEnv.h"

#include "core/PanelState.h"
#include "core/ProfileStore.h"

#include <QSignalSpy>

using namespace tovali;

namespace {

// The state in one line: "page | fwd | name | app | edit | signing | reopen", "-" for absent or
// empty.
// The sign-in page names its account ("signIn:Work"); edit is "E" while a rename runs.
QString describe(const PanelState& s)
{
    QString page;
    switch (s.page().kind) {
    case PanelPage::Kind::list:
        page = "list";
        break;
    case PanelPage::Kind::add:
        page = "add";
        break;
    case PanelPage::Kind::settings:
        page = "settings";
        break;
    case PanelPage::Kind::signIn:
        // The sign-in page has to carry a profile; it is dereferenced unchecked.
        page = "signIn:" + s.page().profile->name;
        break;
    }
    QStringList reopen;
    for (const Profile& p : s.reopenAfterSignIn())
        reopen.append(p.name);
    // These seven parts are read back by position in arrange, f[0] to f[6].
    return QStringList{page,
                       s.forward() ? "fwd" : "back",
                       s.newName().isEmpty() ? "-" : "'" + s.newName() + "'",
                       rawValue(s.newApp()),
                       s.editingId() ? "E" : "-",
                       s.signingIn() ? s.signingIn()->name : "-",
                       reopen.isEmpty() ? "-" : reopen.join('+')}
        .join(" | ");
}

// Makes an account that is in no store, with a fresh id on each call. Two calls with the same name
// give different ids, so the rows compare such accounts by name alone.
Profile account(const QString& name)
{
    return Profile{QUuid::createUuid(), name, "Claude-" + name, AppKind::claude};
}

// Puts the state into the described form through its setters.
void arrange(PanelState& s, const QString& text, ProfileStore& store)
{
    // A name in a row must not contain the separator, or the fields after it would shift.
    const QStringList f = text.split(" | ");
    const QString page = f[0];
    if (page.startsWith("signIn:"))
        s.setPage(PanelPage::signIn(account(page.mid(7))));
    else
        s.setPage(page == "add"        ? PanelPage::add()
                  : page == "settings" ? PanelPage::settings()
                                       : PanelPage::list());
    s.setForward(f[1] == "fwd");
    // Takes off the quotes: 'Old' is five characters long, so three are taken from position 1.
    s.setNewName(f[2] == "-" ? QString() : f[2].mid(1, f[2].size() - 2));
    s.setNewApp(*appKindFromRaw(f[3]));
    // The text says only that a rename runs, not of which account, so the store's first one stands
    // in. The store must hold at least one.
    s.setEditingId(f[4] == "E" ? std::optional(store.profiles().first().id) : std::nullopt);
    s.setSigningIn(f[5] == "-" ? std::nullopt : std::optional(account(f[5])));
    QList<Profile> reopen;
    // Without this test the "-" would become an account of that name.
    if (f[6] != "-")
        for (const QString& name : f[6].split('+'))
            reopen.append(account(name));
    s.setReopenAfterSignIn(reopen);
}

} // namespace

class TestPanelState : public QObject {
    Q_OBJECT
private slots:
    void fresh();
    void transitions_data();
    void transitions();
    void directionBeforePage();
    void confirmCreatesAndSignsIn();
    void renameCommits();
};

void TestPanelState::fresh()
{
    PanelState s;
    // A new state already points forward although it is on the list page; directionBeforePage
    // depends on this.
    QCOMPARE(describe(s), "list | fwd | - | claude | - | - | -");
}

void TestPanelState::transitions_data()
{
    QTest::addColumn<QString>("before");
    // The first word picks the branch in transitions, and the words after it are its arguments.
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("result"); // what the event answered, where it answers

    // clang-format off
    QTest::newRow("start add: empty form") << "list | back | 'Old' | claude | - | - | -" << "startAdd claude,chatgpt" << "add | fwd | - | claude | - | - | -" << "";
    // Claude was chosen, but only ChatGPT is installed, so the choice moves to ChatGPT.
    QTest::newRow("start add: app not installed") << "list | back | - | claude | - | - | -" << "startAdd chatgpt" << "add | fwd | - | chatgpt | - | - | -" << "";
    // With nothing installed there is nothing to move to, so the earlier choice stays.
    QTest::newRow("start add: nothing installed") << "list | back | - | chatgpt | - | - | -" << "startAdd" << "add | fwd | - | chatgpt | - | - | -" << "";
    QTest::newRow("switcher create") << "list | back | - | chatgpt | - | - | -" << "beginAdd Work" << "add | fwd | 'Work' | chatgpt | - | - | -" << "";
    // Refused without a trace: the page and even the typed spaces stay as they were.
    QTest::newRow("confirm blank: nothing") << "add | fwd | '  ' | claude | - | - | -" << "confirmAdd" << "add | fwd | '  ' | claude | - | - | -" << "none";
    // Cancelling clears the typed name, whereas leaving the same page with Escape keeps it, as a
    // row further down shows.
    QTest::newRow("cancel add") << "add | fwd | 'Work' | claude | - | - | -" << "cancelAdd" << "list | back | - | claude | - | - | -" << "";
    QTest::newRow("open settings") << "list | back | - | claude | - | - | -" << "openSettings" << "settings | fwd | - | claude | - | - | -" << "";
    QTest::newRow("back from settings") << "settings | fwd | - | claude | - | - | -" << "back" << "list | back | - | claude | - | - | -" << "";
    // With no other windows to bring back, nothing is remembered: both the account signing in and
    // the reopen list stay empty.
    QTest::newRow("sign in alone") << "signIn:New | fwd | - | claude | - | - | -" << "startSignIn New" << "list | back | - | claude | - | - | -" << "";
    QTest::newRow("sign in with others") << "signIn:New | fwd | - | claude | - | - | -" << "startSignIn New A B" << "list | back | - | claude | - | New | A+B" << "";
    QTest::newRow("reopen") << "list | back | - | claude | - | New | A+B" << "takeReopen" << "list | back | - | claude | - | - | -" << "A+B";
    QTest::newRow("dismiss reopen") << "list | back | - | claude | - | New | A+B" << "dismissReopen" << "list | back | - | claude | - | - | -" << "";
    QTest::newRow("start rename") << "list | back | - | claude | - | - | -" << "startRename" << "list | back | - | claude | E | - | -" << "";
    QTest::newRow("cancel rename") << "list | back | - | claude | E | - | -" << "cancelRename" << "list | back | - | claude | - | - | -" << "";
    // Escape undoes one thing at a time: the rename ends first and the page stays, so leaving
    // settings takes a second press.
    QTest::newRow("escape while renaming: rename ends") << "settings | fwd | - | claude | E | - | -" << "escape" << "settings | fwd | - | claude | - | - | -" << "open";
    QTest::newRow("escape on add: back, open") << "add | fwd | 'W' | claude | - | - | -" << "escape" << "list | back | 'W' | claude | - | - | -" << "open";
    QTest::newRow("escape on sign-in: back, open") << "signIn:New | fwd | - | claude | - | - | -" << "escape" << "list | back | - | claude | - | - | -" << "open";
    QTest::newRow("escape on list: close") << "list | back | - | claude | - | - | -" << "escape" << "list | back | - | claude | - | - | -" << "close";
    // Hiding ends a running rename too. The add page is left only because no name was typed; the
    // next row has one and stays.
    QTest::newRow("hide on add without a name") << "add | fwd | - | claude | E | - | -" << "panelHidden" << "list | back | - | claude | - | - | -" << "";
    QTest::newRow("hide on add with a name") << "add | fwd | 'Work' | claude | - | - | -" << "panelHidden" << "add | fwd | 'Work' | claude | - | - | -" << "";
    QTest::newRow("hide on settings") << "settings | fwd | - | claude | - | - | -" << "panelHidden" << "list | back | - | claude | - | - | -" << "";
    // The sign-in page survives hiding, but the rename does not.
    QTest::newRow("hide on sign-in: stays") << "signIn:New | fwd | - | claude | E | - | -" << "panelHidden" << "signIn:New | fwd | - | claude | - | - | -" << "";
    // Unlike startAdd, which empties the name, a show request brings back the form as it was left.
    QTest::newRow("show add keeps the name") << "list | back | 'W' | claude | - | - | -" << "show add" << "add | fwd | 'W' | claude | - | - | -" << "";
    QTest::newRow("show settings") << "add | fwd | 'W' | claude | - | - | -" << "show settings" << "settings | fwd | 'W' | claude | - | - | -" << "";
    QTest::newRow("show list") << "settings | fwd | - | claude | - | - | -" << "show list" << "list | back | - | claude | - | - | -" << "";
    // A word it does not know falls back to the list, while switcher, hide and dump in the next
    // rows leave the page alone.
    QTest::newRow("show unknown: list") << "add | fwd | - | claude | - | - | -" << "show nonsense" << "list | back | - | claude | - | - | -" << "";
    QTest::newRow("show switcher: page stays") << "add | fwd | - | claude | - | - | -" << "show switcher" << "add | fwd | - | claude | - | - | -" << "";
    QTest::newRow("show hide: page stays") << "settings | fwd | - | claude | - | - | -" << "show hide" << "settings | fwd | - | claude | - | - | -" << "";
    QTest::newRow("show dump: page stays") << "settings | fwd | - | claude | - | - | -" << "show dump" << "settings | fwd | - | claude | - | - | -" << "";
    // clang-format on
}

void TestPanelState::transitions()
{
    QFETCH(QString, before);
    QFETCH(QString, event);
    QFETCH(QString, after);
    QFETCH(QString, result);
    TestEnv env;
    ProfileStore store(TestEnv::apps());
    PanelState s;
    arrange(s, before, store);
    // Checks the row itself before the event: a misspelt page name would quietly become the list
    // in arrange and is caught here.
    QCOMPARE(describe(s), before);

    const QStringList e = event.split(' ');
    // Stays empty for events that answer nothing, matching the empty result in their rows.
    QString answer;
    if (e[0] == "startAdd") {
        QList<AppKind> installed;
        // The "nothing installed" row has no second word, so value(1) gives an empty string where
        // e[1] would be out of range. Skipping empty parts then yields no apps at all, instead of
        // one empty name for appKindFromRaw.
        for (const QString& raw : e.value(1).split(',', Qt::SkipEmptyParts))
            installed.append(*appKindFromRaw(raw));
        s.startAdd(installed);
    } else if (e[0] == "beginAdd") {
        s.beginAdd(e[1]);
    } else if (e[0] == "confirmAdd") {
        answer = s.confirmAdd(store) ? "made" : "none";
    } else if (e[0] == "cancelAdd") {
        s.cancelAdd();
    } else if (e[0] == "openSettings") {
        s.openSettings();
    } else if (e[0] == "back") {
        s.back();
    } else if (e[0] == "startSignIn") {
        QList<Profile> others;
        // Skips the event and the account signing in: "startSignIn New A B" leaves A and B.
        for (const QString& name : e.mid(2))
            others.append(account(name));
        // The page's own profile is passed, since account() would make one with a different id.
        s.startSignIn(*s.page().profile, others);
    } else if (e[0] == "takeReopen") {
        QStringList names;
        // Taking the list also clears it and the account signing in, which the row's "after" text
        // confirms.
        for (const Profile& p : s.takeReopen())
            names.append(p.name);
        answer = names.join('+');
    } else if (e[0] == "dismissReopen") {
        s.dismissReopen();
    } else if (e[0] == "startRename") {
        s.startRename(store.profiles().first().id);
    } else if (e[0] == "cancelRename") {
        s.cancelRename();
    } else if (e[0] == "escape") {
        answer = s.escape() ? "open" : "close";
    } else if (e[0] == "panelHidden") {
        s.panelHidden();
    } else if (e[0] == "show") {
        s.showRequest(e[1]);
    } else {
        // Ends the test at once, so a misspelt event cannot pass as one that changes nothing.
        QFAIL(qPrintable("unknown event " + event));
    }
    QCOMPARE(describe(s), after);
    QCOMPARE(answer, result);
}

void TestPanelState::directionBeforePage()
{
    // Observers of the page read the new direction: forward changes first.
    PanelState s;
    QStringList seen;
    // The direction is read at the moment the signal arrives, so this records what an observer
    // would see, not the final state.
    connect(&s, &PanelState::pageChanged, &s,
            [&] { seen.append(s.forward() ? "page after fwd" : "page after back"); });
    connect(&s, &PanelState::forwardChanged, &s, [&] { seen.append("forward"); });
    // Forward is true already, so this publishes the page alone; back then turns it false and
    // publishes both, direction first. That makes three entries, not four.
    s.openSettings();
    s.back();
    QCOMPARE(seen, (QStringList{"page after fwd", "forward", "page after back"}));
    // Assigning the value held publishes nothing.
    QSignalSpy page(&s, &PanelState::pageChanged);
    // The list is the current page after back, so this assigns an equal value.
    s.setPage(PanelPage::list());
    QCOMPARE(page.size(), 0);
}

void TestPanelState::confirmCreatesAndSignsIn()
{
    TestEnv env;
    ProfileStore store(TestEnv::apps());
    PanelState s;
    s.beginAdd("Work");
    QCOMPARE(store.profiles().size(), 1); // the switcher's text alone creates nothing
    // Replaces the text from the switcher; the spaces and the line break have to be gone from the
    // stored name.
    s.setNewName("  Side project \n");
    s.setNewApp(AppKind::chatgpt);
    const auto added = s.confirmAdd(store);
    QVERIFY(added);
    QCOMPARE(added->name, "Side project");
    QCOMPARE(added->app, AppKind::chatgpt);
    // The new account goes to the end of the store's list, and the returned copy equals the stored
    // one.
    QCOMPARE(store.profiles().last(), *added);
    QCOMPARE(s.page(), PanelPage::signIn(*added));
    QVERIFY(s.forward());
    // The form is emptied once the account exists, so the next add starts blank.
    QVERIFY(s.newName().isEmpty());
}

void TestPanelState::renameCommits()
{
    TestEnv env;
    ProfileStore store(TestEnv::apps());
    PanelState s;
    // Kept across both renames: the name changes, the account's id does not.
    const QUuid id = store.profiles().first().id;
    s.startRename(id);
    s.commitRename(store, "  Personal ");
    QCOMPARE(store.profiles().first().name, "Personal");
    // The rename ends whether the name was taken, as here, or refused as blank, as below.
    QVERIFY(!s.editingId());
    s.startRename(id);
    s.commitRename(store, "   "); // a blank name keeps the old one
    QCOMPARE(store.profiles().first().name, "Personal");
    QVERIFY(!s.editingId());
}

QTEST_GUILESS_MAIN(TestPanelState)
#include "tst_panelstate.moc"
