// The panel's root view and its account list against real models: a store on real files, a
// launcher on a fake process table, session sharing over temporary folders, and a file manager
// stand-in on the private session bus.
#include "FileManagerStandin.h"
#include "PanelWorld.h"

#include "design/CollapsingStill.h"
#include "design/GlassWindow.h"
#include "design/KeyPanel.h"
#include "design/MenuButton.h"
#include "design/Motion.h"
#include "design/PageHeader.h"
#include "design/PageSlide.h"
#include "design/SymbolView.h"
#include "panel/AccountRow.h"
#include "panel/ListPage.h"
#include "panel/PanelText.h"
#include "panel/RowMenu.h"
#include "panel/SectionHeader.h"
#include "panel/SessionBar.h"
#include "platform/FileManager.h"
#include "platform/linux/LinuxPlatform.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QShortcut>
#include <QTimer>

using namespace tovali;

namespace {

// Gives an item with an empty title as "-", so a whole menu, dividers included, can be compared
// with one flat list of strings.
QStringList titles(const QList<RowMenu::Item>& items)
{
    QStringList out;
    for (const auto& item : items)
        out.append(item.title.isEmpty() ? QStringLiteral("-") : item.title);
    return out;
}

// Builds the account's menu anew through RowMenu::items and runs the first item with that title.
// The caller passes `running` itself, so it has to match the state it set up in the launcher, or
// the wrong set of items is searched. QVERIFY and QFAIL return from this helper alone: after a
// failure here the calling test still runs its next lines.
void runItem(PanelWorld& w, const Profile& p, bool running, const QString& title)
{
    for (const auto& item : RowMenu::items(w.view->controller(), p, running)) {
        if (item.title == title) {
            QVERIFY(item.run);
            item.run();
            return;
        }
    }
    QFAIL(qPrintable("no item " + title));
}

// Shows the view as a window with the keyboard, so window shortcuts answer.
void showActive(PanelView& view)
{
    view.show();
    view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&view));
}

} // namespace

// Holds no members, so nothing carries over from one slot to the next; the tests that need models
// build a PanelWorld of their own. Qt Test calls the private slots in the order declared here and
// runs a test once for each row of the slot with the same name plus "_data".
class TestPanel : public QObject {
    Q_OBJECT
private slots:
    void sections_data();
    void sections();
    void sectionsFollowInstalls();
    void noKeyFromTheTenthRow();
    void emptyHint_data();
    void emptyHint();
    void subtitle();
    void errorLineKeepsPanelOpen();
    void renameCommitAndCancel_data();
    void renameCommitAndCancel();
    void syncTime();
    void menuItems_data();
    void menuItems();
    void removal_data();
    void removal();
    void removalClosesUp();
    void signInAlone();
    void copyCodexCommand();
    void showFolder();
    void rowsUpdatedInPlace();
    void names_data();
    void names();
    void otherOpenWindows();
    void transitionDirection();
    void slideShowsWholePages();
    void windowFollowsThePage();
};

void TestPanel::sections_data()
{
    QTest::addColumn<bool>("both");
    QTest::newRow("one app: no headers") << false;
    QTest::newRow("two apps: Claude first, indices run on") << true;
}

void TestPanel::sections()
{
    QFETCH(bool, both);
    PanelWorld w(both ? allAppKinds() : QList{AppKind::claude});
    w.add("Work", AppKind::claude);
    w.add("Home", AppKind::claude);
    // With one app there is no ChatGPT account to add, so an empty Profile stands in. The value is
    // never read after this, hence the Q_UNUSED at the end.
    const Profile gpt = both ? w.add("Lab", AppKind::chatgpt) : Profile{};
    PanelView& view = w.make();
    ListPage* list = view.listPage();

    QStringList headers;
    for (auto* h : list->sectionHeaders())
        headers.append(displayName(h->kind()));
    QCOMPARE(headers, both ? (QStringList{"Claude", "ChatGPT"}) : QStringList());
    const auto rows = list->rows();
    // One app gives the default Claude account plus Work and Home, 3 rows. With both apps the
    // default ChatGPT account and Lab bring it to 5.
    QCOMPARE(rows.size(), both ? 5 : 3); // with both apps the ChatGPT default account too
    // The number follows the position in the whole list and does not restart at a header: row
    // index 3, the first under ChatGPT, reads "Ctrl+Alt+4".
    for (int i = 0; i < rows.size(); ++i)
        QCOMPARE(rows[i]->keyCapText(), "Ctrl+Alt+" + QString::number(i + 1));
    // Without headers the calls to sectionHeaders().first() below would read from an empty list,
    // so the one-app case has to end here.
    if (!both)
        return;
    QCOMPARE(list->sectionHeaders().first()->countText(), "0 of 3 open");
    // The first ChatGPT row after three Claude rows is the fourth, and Ctrl+4 opens it.
    AccountRow* fourth = rows[3];
    QCOMPARE(fourth->profile().app, AppKind::chatgpt);
    showActive(view);
    // The key cap names Ctrl+Alt+4, but inside the panel the row's own shortcut is Ctrl+4 without
    // Alt. It is sent to the view, not to the row, and so it needs the active window that
    // showActive waited for.
    QTest::keyClick(&view, Qt::Key_4, Qt::ControlModifier);
    QTRY_COMPARE(w.processes.started.size(), 1);
    QVERIFY(w.launcher->isLaunching(fourth->profile().instanceKey()));
    QCOMPARE(w.closes, 1);
    Q_UNUSED(gpt);
}

void TestPanel::sectionsFollowInstalls()
{
    // An app removed, then both, then one installed again while the panel is closed: the next
    // opening says so in its section and in the subtitle.
    PanelWorld w;
    w.add("Work", AppKind::claude);
    w.add("Lab", AppKind::chatgpt);
    PanelView& view = w.make();
    ListPage* list = view.listPage();
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(list->sectionHeaders().last()->countText(), "0 of 2 open");
    // An app counts as installed here for as long as its entry is present in the applications
    // folder of the test's data home. Deleting or writing that one file is all the test does to
    // uninstall or install it.
    const QString chatgpt = w.env.dataHome() + "/applications/" + PanelWorld::kChatGPT;
    const QString claude = w.env.dataHome() + "/applications/" + PanelWorld::kClaude;
    // Read before anything is deleted, because the same bytes are written back further down to
    // install Claude again.
    const QByteArray entry = TestEnv::read(claude);

    // The files change while the view is hidden, so it is the following show() that has to notice.
    // The same hide, change, show order is repeated for each step below.
    view.hide();
    QVERIFY(QFile::remove(chatgpt));
    view.show();
    QTRY_COMPARE(list->sectionHeaders().last()->countText(), "Not installed");
    QCOMPARE(list->sectionHeaders().first()->countText(), "0 of 2 open");

    view.hide();
    QVERIFY(QFile::remove(claude));
    view.show();
    QTRY_COMPARE(list->sectionHeaders().first()->countText(), "Not installed");
    QCOMPARE(list->subtitle(), "Claude and ChatGPT aren't installed");
    QCOMPARE(list->header()->subtitleLabel()->text(), list->subtitle());

    view.hide();
    TestEnv::write(claude, entry);
    view.show();
    QTRY_COMPARE(list->sectionHeaders().first()->countText(), "0 of 2 open");
    // ChatGPT is still missing at this point, yet its accounts count: two for Claude (the default
    // and Work) and two for ChatGPT (the default and Lab) make 4. One installed app is enough to
    // bring the counting subtitle back.
    QCOMPARE(list->header()->subtitleLabel()->text(),
             "0 of 4 open \u00B7 Ctrl+Alt+Space to switch");
}

void TestPanel::noKeyFromTheTenthRow()
{
    PanelWorld w(QList<AppKind>{AppKind::claude});
    for (int i = 0; i < 10; ++i)
        w.add("Account " + QString::number(i), AppKind::claude);
    PanelView& view = w.make();
    const auto rows = view.listPage()->rows();
    // Ten added accounts and the default one. Index 8 is the ninth row and the last with a digit;
    // indices 9 and 10 are the tenth and eleventh, which must have both an empty key cap and a
    // disabled shortcut, so that no key works without being shown.
    QCOMPARE(rows.size(), 11);
    QCOMPARE(rows[8]->keyCapText(), "Ctrl+Alt+9");
    QVERIFY(rows[8]->numberShortcut()->isEnabled());
    for (int i : {9, 10}) {
        QCOMPARE(rows[i]->keyCapText(), QString());
        QVERIFY(!rows[i]->numberShortcut()->isEnabled());
    }
}

void TestPanel::emptyHint_data()
{
    QTest::addColumn<bool>("ownFolder");
    QTest::addColumn<bool>("reopenPending");
    QTest::addColumn<bool>("shown");
    // clang-format off
    QTest::newRow("only the usual accounts") << false << false << true;
    QTest::newRow("one with a folder of its own") << true << false << false;
    QTest::newRow("reopen card pending") << false << true << false;
    // clang-format on
}

void TestPanel::emptyHint()
{
    QFETCH(bool, ownFolder);
    QFETCH(bool, reopenPending);
    QFETCH(bool, shown);
    PanelWorld w;
    PanelView& view = w.make();
    // Both changes are made after the view exists, so the hint has to follow the store and the
    // sign-in state as they change, not just be right when the page is built.
    if (ownFolder)
        w.add("Work", AppKind::claude);
    if (reopenPending)
        w.ui.startSignIn(w.store->profiles().first(), {w.store->profiles().last()});
    // Asks isHidden() and not isVisible(), because the view is never shown in this test: a child
    // of an unshown window is not visible whatever its own setting, so isVisible() would be false
    // in all three rows.
    QCOMPARE(!view.listPage()->emptyHint()->isHidden(), shown);
}

void TestPanel::subtitle()
{
    {
        // Neither app installed: said so, also while windows are being closed.
        PanelWorld none(QList<AppKind>{});
        PanelView& view = none.make();
        QCOMPARE(view.listPage()->subtitle(), "Claude and ChatGPT aren't installed");
        QCOMPARE(view.listPage()->header()->subtitleLabel()->text(),
                 "Claude and ChatGPT aren't installed");
    }
    PanelWorld w;
    const Profile work = w.add("Work", AppKind::claude);
    PanelView& view = w.make();
    // Work is the one open account out of three: the default Claude account, the default ChatGPT
    // account and Work itself.
    w.run(work, 700);
    QCOMPARE(view.listPage()->header()->subtitleLabel()->text(),
             "1 of 3 open \u00B7 Ctrl+Alt+Space to switch");
    // Process 700 is told to ignore the request to end, so quitAll cannot finish at once. That
    // keeps the launcher busy long enough for the subtitle of that state to be read.
    w.processes.ignoresTerm.insert(700);
    w.launcher->quitAll(AppKind::claude, {});
    QVERIFY(w.launcher->busy());
    QCOMPARE(view.listPage()->header()->subtitleLabel()->text(), "Closing windows\u2026");
}

void TestPanel::errorLineKeepsPanelOpen()
{
    PanelWorld w(QList<AppKind>{AppKind::chatgpt});
    PanelView& view = w.make();
    ListPage* list = view.listPage();
    QVERIFY(list->errorLine()->isHidden());
    // Claude is not installed in this world, but its default account still has a row, and the
    // first one. That makes it the row whose click must fail.
    AccountRow* claude = list->rows().first();
    QCOMPARE(claude->profile().app, AppKind::claude);
    claude->mainButton()->click();
    QCOMPARE(list->errorText(), "Claude isn't installed. Get it from claude.ai/download.");
    QVERIFY(!list->errorLine()->isHidden());
    // A failed open must not ask the panel to close, or the error line would vanish with it. The
    // successful ChatGPT open below raises the count to 1.
    QCOMPARE(w.closes, 0);
    QCOMPARE(list->sectionHeaders().first()->countText(), "Not installed");
    // The next open clears it first.
    list->rows().last()->mainButton()->click();
    QVERIFY(list->errorLine()->isHidden());
    QCOMPARE(w.closes, 1);
}

void TestPanel::renameCommitAndCancel_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("name");
    QTest::newRow("Return saves") << int(Qt::Key_Return) << "Studio";
    QTest::newRow("Escape cancels") << int(Qt::Key_Escape) << "Work";
}

void TestPanel::renameCommitAndCancel()
{
    QFETCH(int, key);
    QFETCH(QString, name);
    PanelWorld w(QList<AppKind>{AppKind::claude});
    const Profile work = w.add("Work", AppKind::claude);
    PanelView& view = w.make();
    showActive(view);
    // Kept to the end of the test, where the same pointer is expected again: starting and ending
    // an edit must change this row and not replace it, as a new row would lose the field being
    // typed in.
    AccountRow* row = view.listPage()->row(work.id);
    runItem(w, work, false, "Rename");
    QCOMPARE(view.controller().editName(), "Work");
    QVERIFY(w.ui.editingId() == work.id);
    QCOMPARE(row->statusText(), "Return to save \u00B7 Esc to cancel");
    // While the name is edited the row cannot be opened: the button is disabled and the key cap is
    // empty. Both must return after Return and after Escape alike.
    QVERIFY(!row->mainButton()->isEnabled());
    QCOMPARE(row->keyCapText(), QString());
    QTRY_VERIFY(row->nameField()->hasFocus());
    // Its Ctrl+digit does nothing while the button is disabled.
    QTest::keyClick(&view, Qt::Key_2, Qt::ControlModifier);
    row->nameField()->selectAll();
    QTest::keyClicks(row->nameField(), "Studio");
    // Typed text reaches the controller key by key, before anything is saved. Return then stores
    // "Studio", while Escape drops it and leaves "Work" in the store.
    QCOMPARE(view.controller().editName(), "Studio");
    QTest::keyClick(row->nameField(), Qt::Key(key));
    QVERIFY(!w.ui.editingId());
    QCOMPARE(w.store->profiles().last().name, name);
    QVERIFY(row->nameField()->isHidden());
    QVERIFY(row->mainButton()->isEnabled());
    QCOMPARE(row->keyCapText(), "Ctrl+Alt+2");
    // Work is the second row, so the Ctrl+2 sent during the edit would have started it if the
    // disabled button had let the shortcut through.
    QCOMPARE(w.processes.started.size(), 0);
    QCOMPARE(view.listPage()->row(work.id), row);
}

void TestPanel::syncTime()
{
    PanelWorld w;
    PanelView& view = w.make();
    ListPage* list = view.listPage();
    SessionBar* bar = list->sessionBar();
    QCOMPARE(bar->title(), "Claude coding sessions shared");
    QCOMPARE(bar->detail(), "0 sessions \u00B7 not checked yet");
    // Syncs nothing; it is run for the time it records, from which the cases below count.
    w.sessions->sync({}, {}, std::nullopt);
    const QDateTime last = *w.sessions->lastSync();
    // clang-format off
    const QList<QPair<int, QString>> cases = {
        {59, "up to date"}, {60, "checked 1 minute ago"}, {86400, "checked yesterday"}};
    // clang-format on
    for (const auto& [seconds, text] : cases) {
        // Moves the fake clock instead of waiting, then asks for the texts to be worked out again.
        // 59 seconds is the last second of "up to date", 60 the first of "checked 1 minute ago",
        // and 86400 is one full day.
        w.wall.wall = last.addSecs(seconds);
        list->refreshTimes();
        QCOMPARE(list->lastSyncText(), text);
        QCOMPARE(bar->detail(), "0 sessions \u00B7 " + text);
    }
    // The sync symbol turns once around, over a page change's time, each time Sync is clicked.
    view.setAnimated(true);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    SymbolView* symbol = bar->syncSymbol();
    QCOMPARE(symbol->turnAngle(), 0.0);
    QList<qreal> angles;
    QTimer watch;
    // Samples the angle every 10 ms while the QTRY macros below run the event loop, since a single
    // look could not tell a full turn from a small twitch.
    connect(&watch, &QTimer::timeout, this, [&] { angles.append(symbol->turnAngle()); });
    watch.start(10);
    QElapsedTimer took;
    took.start();
    bar->syncButton()->click();
    QCOMPARE(w.syncs, 1);
    // The wait for a positive angle has to come first. The symbol also rests at 0, so waiting for
    // 0 alone would pass before the turn had begun.
    QTRY_VERIFY(symbol->turnAngle() > 0);
    QTRY_COMPARE(symbol->turnAngle(), 0.0);
    QVERIFY(took.elapsed() >= Motion::page.durationMs());
    watch.stop();
    // Seen turning on its way round: clockwise, a good part of the turn, never past it.
    const qreal furthest = *std::max_element(angles.cbegin(), angles.cend());
    // The angle goes back to 0 when the turn ends, so 360 itself must not be sampled. More than
    // 180 shows that it went on past the half instead of swinging out and back.
    QVERIFY2(furthest > 180 && furthest < 360, qPrintable(QString::number(furthest)));
    // A second click must start from rest and turn again, and must ask for a second sync.
    bar->syncButton()->click();
    QTRY_VERIFY(symbol->turnAngle() > 0);
    QTRY_COMPARE(symbol->turnAngle(), 0.0);
    QCOMPARE(w.syncs, 2);
    view.hide();
    w.settings->setShareSessions(false);
    QCOMPARE(bar->title(), "Session sharing is off");
    QCOMPARE(bar->detail(), "Turn it on in Settings");
    QVERIFY(bar->syncButton()->isHidden());
}

void TestPanel::menuItems_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QStringList>("items");
    // clang-format off
    QTest::newRow("Claude without folder name, first") << "claude-usual" << QStringList{"Open", "-", "Rename", "Show Folder in File Manager", "Move Down", "-", "Can't Remove: Claude's Usual Folder"};
    QTest::newRow("running ChatGPT, last") << "chatgpt-running" << QStringList{"Show Window", "Quit This ChatGPT Window", "Sign In with Other ChatGPT Windows Closed\u2026", "Copy Codex Terminal Command", "-", "Rename", "Show Folder in File Manager", "Move Up", "-", "Remove from List\u2026"};
    // Moving stays within one app: Work gets no "Move Down" although ChatGPT accounts follow it in
    // the list.
    QTest::newRow("Claude with folder, last of its app") << "claude-last" << QStringList{"Open", "Sign In with Other Claude Windows Closed\u2026", "-", "Rename", "Show Folder in File Manager", "Move Up", "-", "Remove from List\u2026"};
    // clang-format on
}

void TestPanel::menuItems()
{
    QFETCH(QString, which);
    QFETCH(QStringList, items);
    PanelWorld w;
    const Profile work = w.add("Work", AppKind::claude);
    const Profile lab = w.add("Lab", AppKind::chatgpt);
    PanelView& view = w.make();
    w.run(lab, 800);
    const Profile usual = w.store->ordered().first();
    const Profile p = which == "claude-usual" ? usual : which == "claude-last" ? work : lab;
    const bool running = w.launcher->isRunning(p);
    const auto built = RowMenu::items(view.controller(), p, running);
    QCOMPARE(titles(built), items);
    // An account without a folder name is the usual one. Its last item is shown but disabled, so
    // the explanation can be read and not chosen.
    if (!p.folderName)
        QVERIFY(!built.last().enabled);
}

void TestPanel::removal_data()
{
    QTest::addColumn<bool>("chatgptRunning");
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<QString>("message");
    // clang-format off
    QTest::newRow("running ChatGPT: both notes, Codex first") << true << true << "Nothing is deleted. Its sign-in, chats and coding sessions stay on this computer. Its Codex sign-in in %CODEX% stays too. Its ChatGPT window stays open until you quit it.\n\nTo bring it back, add an account named \u201CLab\u201D again. It reopens already signed in.";
    QTest::newRow("Claude not running: neither, cancelled") << false << false << "Nothing is deleted. Its sign-in, chats and coding sessions stay on this computer.\n\nTo bring it back, add an account named \u201CLab\u201D again. It reopens already signed in.";
    // clang-format on
}

void TestPanel::removal()
{
    QFETCH(bool, chatgptRunning);
    QFETCH(bool, confirmed);
    QFETCH(QString, message);
    PanelWorld w;
    const Profile p = w.add("Lab", chatgptRunning ? AppKind::chatgpt : AppKind::claude);
    PanelView& view = w.make();
    if (chatgptRunning)
        w.run(p, 900);
    // The answer is the index of the button in the question: 0 is "Remove from List", 1 is
    // "Cancel".
    w.answer = confirmed ? 0 : 1;
    const qsizetype before = w.store->profiles().size();
    runItem(w, p, chatgptRunning, "Remove from List\u2026");
    // The Codex folder belongs to the account created in this run, so the expected text holds
    // %CODEX% until its name is known. The Claude row has no such mark in its message, and its
    // text stays as it is.
    if (const auto codex = p.codexHome())
        message.replace("%CODEX%", "~/" + QFileInfo(*codex).fileName());
    QCOMPARE(w.asked, (QStringList{"Remove \u201CLab\u201D from the list?", message,
                                   "Remove from List", "Cancel"}));
    QCOMPARE(w.store->profiles().size(), confirmed ? before - 1 : before);
    QCOMPARE(view.listPage()->row(p.id) == nullptr, confirmed);
    // Nothing else is touched: the window keeps running.
    QCOMPARE(w.processes.terminated.size(), 0);
}

void TestPanel::removalClosesUp()
{
    PanelWorld w(QList{AppKind::claude});
    w.add("A", AppKind::claude);
    const Profile b = w.add("B", AppKind::claude);
    const Profile c = w.add("C", AppKind::claude);
    PanelView& view = w.make();
    view.setAnimated(true);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    ListPage* list = view.listPage();
    AccountRow* below = list->row(c.id);
    // All three values are taken before the removal, while B still has its row. C has to travel
    // from `from` up to `to`, and the view has to lose exactly that distance: with C at 200 and B
    // at 150, the height drops by 50.
    const int from = below->y();
    const int to = list->row(b.id)->y();
    const int height = view.height();

    w.store->remove(b.id);
    // Checked without waiting: the list forgets the row at once, and what fades afterwards is a
    // picture of it, not a row that could still be clicked.
    QVERIFY(!list->row(b.id));
    // The row leaves a still of itself that fades while the rows below move up into its place.
    auto* still = list->findChild<CollapsingStill*>();
    QVERIFY(still);
    // Catches the row strictly between its two places, which a jump straight to the end would
    // never satisfy. The still must be part faded at that same moment, so the two movements
    // overlap.
    QTRY_VERIFY(below->y() < from && below->y() > to);
    QVERIFY(still->presence() > 0 && still->presence() < 1);
    QTRY_COMPARE(below->y(), to);
    QTRY_VERIFY(!list->findChild<CollapsingStill*>());
    QTRY_COMPARE(view.height(), height - (from - to));
}

void TestPanel::signInAlone()
{
    PanelWorld w;
    const Profile work = w.add("Work", AppKind::claude);
    const Profile home = w.add("Home", AppKind::claude);
    const Profile lab = w.add("Lab", AppKind::chatgpt);
    w.make();
    w.run(lab, 901); // another app's window does not count
    // No other Claude window is open, so there is nothing to close and nothing to ask: the app
    // starts directly and the panel closes.
    runItem(w, work, false, "Sign In with Other Claude Windows Closed\u2026");
    QVERIFY(w.asked.isEmpty());
    QCOMPARE(w.processes.started.size(), 1);
    QCOMPARE(w.closes, 1);

    w.run(home, 902);
    w.run(w.store->ordered().first(), 903);
    // Answers with "Cancel" first. The question must then leave no trace: no account is noted for
    // reopening, which is checked before the same item is run again and confirmed.
    w.answer = 1;
    runItem(w, work, false, "Sign In with Other Claude Windows Closed\u2026");
    QCOMPARE(w.asked.value(0), "Sign in to \u201CWork\u201D on its own?");
    QCOMPARE(w.asked.value(1),
             "Main and Home close for a moment, so the sign-in can only land in \u201CWork\u201D. "
             "When you're signed in, click Tovali in the system tray to reopen them. A reply that "
             "is still being written will stop.");
    QCOMPARE(w.asked.value(2), "Close Others and Sign In");
    QVERIFY(w.ui.reopenAfterSignIn().isEmpty());
    w.answer = 0;
    runItem(w, work, false, "Sign In with Other Claude Windows Closed\u2026");
    QVERIFY(w.ui.signingIn() == work);
    // The two that were open, Main and Home. Lab is open as well, but it is a ChatGPT window and
    // is left alone.
    QCOMPARE(w.ui.reopenAfterSignIn().size(), 2);
    QVERIFY(w.launcher->busy());
}

void TestPanel::copyCodexCommand()
{
    PanelWorld w;
    const Profile lab = w.add("Lab", AppKind::chatgpt);
    w.make();
    // Puts a different text there first, so that a command left on the clipboard from earlier
    // cannot make the comparison pass.
    QGuiApplication::clipboard()->setText("something else");
    runItem(w, lab, false, "Copy Codex Terminal Command");
    QCOMPARE(QGuiApplication::clipboard()->text(), lab.codexCommand());
}

void TestPanel::showFolder()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        QSKIP("needs the session bus of scripts/with-desktop.sh");
    PanelWorld w;
    const Profile work = w.add("Work", AppKind::claude);
    FileManagerStandin fm;
    QVERIFY(fm.start());
    const auto files = createFileManager();
    // A borrowed pointer: `files` keeps ownership and has to outlive every use of the menu item
    // below.
    w.files = files.get();
    w.make();
    // Never opened: the file manager shows where it will be, and nothing is created.
    runItem(w, work, false, "Show Folder in File Manager");
    QTRY_COMPARE(fm.shown.size(), 1);
    // With the data folder missing, its parent, the configuration folder, is shown instead. Once
    // mkpath has made the folder, the same item shows the folder itself.
    QCOMPARE(fm.shown.first(), QUrl::fromLocalFile(w.env.configHome()).toString());
    QVERIFY(!QFileInfo::exists(work.dataFolder()));
    QDir().mkpath(work.dataFolder());
    runItem(w, work, false, "Show Folder in File Manager");
    QTRY_COMPARE(fm.shown.size(), 2);
    QCOMPARE(fm.shown.last(), QUrl::fromLocalFile(work.dataFolder()).toString());
}

void TestPanel::rowsUpdatedInPlace()
{
    PanelWorld w(QList<AppKind>{AppKind::claude});
    const Profile work = w.add("Work", AppKind::claude);
    PanelView& view = w.make();
    AccountRow* row = view.listPage()->row(work.id);
    QCOMPARE(row->mainButton()->accessibleName(), "Work, not open");
    QCOMPARE(row->mainButton()->accessibleDescription(), "Opens Claude for this account");
    w.run(work, 950);
    // The pointer is compared after each change, because a row that was rebuilt would look right
    // and still lose its hover, focus and open menu.
    QCOMPARE(view.listPage()->row(work.id), row);
    QVERIFY(row->facts().running);
    QCOMPARE(row->statusText(), "Open");
    QCOMPARE(row->mainButton()->accessibleName(), "Work, open");
    QCOMPARE(row->mainButton()->accessibleDescription(), "Shows its Claude window");
    w.windows.bringToFront(950);
    QTRY_VERIFY(row->facts().front);
    QCOMPARE(row->statusText(), "In front");
    QCOMPARE(row->fillOpacity(), 0.085);
    w.store->rename(work.id, "Studio");
    QCOMPARE(view.listPage()->row(work.id), row);
    QCOMPARE(row->profile().name, "Studio");
    // Hover swaps the key cap for the menu, and the menu is named for the account.
    view.controller().setHovered(work.id);
    QVERIFY(row->facts().hovered);
    QCOMPARE(row->hoverProgress(), 1.0);
    QCOMPARE(row->menuButton()->accessibleName(), "More options for Studio");
    QMenu* menu = row->menuButton()->menu();
    QVERIFY(menu);
    // The entries are read after this signal and without popping the menu up, which would need a
    // window and a pointer.
    emit menu->aboutToShow(); // as opening it does
    QStringList items;
    for (const QAction* action : menu->actions())
        items.append(action->text());
    QVERIFY2(items.contains("Rename"), qPrintable(items.join(", ")));
}

void TestPanel::names_data()
{
    QTest::addColumn<QStringList>("in");
    QTest::addColumn<QString>("out");
    // clang-format off
    QTest::newRow("none") << QStringList{} << "";
    QTest::newRow("one") << QStringList{"A"} << "A";
    QTest::newRow("two") << QStringList{"A", "B"} << "A and B";
    QTest::newRow("three") << QStringList{"A", "B", "C"} << "A, B and C";
    // clang-format on
}

void TestPanel::names()
{
    QFETCH(QStringList, in);
    QFETCH(QString, out);
    QList<Profile> profiles;
    for (const QString& n : in)
        profiles.append(Profile{QUuid::createUuid(), n, std::nullopt, AppKind::claude});
    // Commas join all but the last name, which follows "and" with no comma before it. An empty
    // list gives an empty string.
    QCOMPARE(PanelText::names(profiles), out);
}

void TestPanel::otherOpenWindows()
{
    PanelWorld w;
    const Profile work = w.add("Work", AppKind::claude);
    const Profile home = w.add("Home", AppKind::claude);
    const Profile idle = w.add("Idle", AppKind::claude);
    const Profile lab = w.add("Lab", AppKind::chatgpt);
    PanelView& view = w.make();
    // Gives the processes the numbers 601, 602 and 603; Idle is deliberately not run.
    for (const auto& [p, pid] : QList<QPair<Profile, qint64>>{{work, 1}, {home, 2}, {lab, 3}})
        w.run(p, 600 + pid);
    QCOMPARE(view.controller().otherOpenWindows(work), QList<Profile>{home});
    // The account asked about need not be open itself. Work leaves itself out and gets Home, Idle
    // gets both, and Lab appears in neither answer because it belongs to the other app.
    QCOMPARE(view.controller().otherOpenWindows(idle), (QList<Profile>{work, home}));
}

void TestPanel::transitionDirection()
{
    PanelWorld w;
    PanelView& view = w.make();
    view.setAnimated(true);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Forward has to come first: back() needs the settings page that the first pass opened.
    for (const bool forward : {true, false}) {
        forward ? w.ui.openSettings() : w.ui.back();
        QVERIFY(view.slide().running());
        QVERIFY(!view.currentPage()->isVisible()); // the real page waits behind its image
        QTRY_VERIFY(view.slide().progress() > 0.05);
        const qreal progress = view.slide().progress();
        // On a slow machine the slide may already be over when it is sampled, and both pages are
        // then at rest with no direction to check. The end state below is checked in either case.
        if (progress < 1) {
            // Deeper: in from the right, the old page out to the left; back: the other way.
            QCOMPARE(view.slide().incomingX() > 0, forward);
            QCOMPARE(view.slide().outgoingX() < 0, forward);
            QVERIFY(qAbs(view.slide().incomingX()) < view.width());
        }
        QTRY_VERIFY(!view.slide().running());
        QCOMPARE(view.slide().incomingX(), 0.0);
        QVERIFY(view.currentPage()->isVisible());
        QCOMPARE(view.currentPage() == view.listPage(), !forward);
    }
}

void TestPanel::slideShowsWholePages()
{
    // Each still image of a slide is the page as it is shown: the old page as it stood, the new
    // one as it stands once the slide has ended, every part of it there.
    PanelWorld w;
    const Profile work = w.add("Work", AppKind::chatgpt);
    PanelView& view = w.make();
    view.setAnimated(true);
    // In the panel's window, as the application shows it.
    GlassWindow window(26, true);
    // Ownership moves but the object does not, so `view` stays valid. The window is declared after
    // the world and is therefore destroyed first, taking the view away before the models it shows.
    window.setRoot(w.view.release()); // the window owns it from here
    QCursor::setPos(window.panel()->screen()->geometry().bottomRight()); // nothing hovered
    window.panel()->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.panel()));
    // The order matters, as each back() returns from the page opened just before it. Together they
    // cover both directions for the settings page and the sign-in page.
    const QList<std::function<void()>> moves = {
        [&] { w.ui.openSettings(); },
        [&] { w.ui.back(); },
        [&] { w.ui.goForward(PanelPage::signIn(work)); },
        [&] { w.ui.back(); },
    };
    for (const auto& move : moves) {
        // Grabbed before the move, since the old page is no longer the current one afterwards. The
        // incoming picture is likewise copied during the slide, to be compared with the real page
        // once that is shown.
        const QImage before = view.currentPage()->grab().toImage();
        move();
        QVERIFY(view.slide().running());
        QCOMPARE(view.slide().outgoing().toImage(), before);
        const QImage incoming = view.slide().incoming().toImage();
        QTRY_VERIFY(!view.slide().running());
        QVERIFY(view.currentPage()->isVisible());
        QCOMPARE(view.currentPage()->grab().toImage(), incoming);
    }
}

void TestPanel::windowFollowsThePage()
{
    PanelWorld w;
    PanelView& view = w.make();
    GlassWindow window(26, true);
    window.setRoot(w.view.release()); // the window owns it from here
    window.panel()->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.panel()));
    // The height the view wants for its current page at this width. It is asked again after
    // openSettings(), where it already gives the new page's height while the window may still be
    // growing towards it.
    const int listHeight = view.heightForWidth(360);
    QTRY_COMPARE(window.frame().height(), listHeight);
    // Deeper and taller, then back: the window grows and shrinks with the page.
    w.ui.openSettings();
    const int settingsHeight = view.heightForWidth(360);
    QVERIFY(settingsHeight > listHeight);
    QTRY_COMPARE(window.frame().height(), settingsHeight);
    w.ui.back();
    QTRY_COMPARE(window.frame().height(), listHeight);
}

// Written out with a QApplication because the tests create widgets. qExec returns 0 when
// everything passed, which becomes the exit code.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TestPanel test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_panel.moc"
