// What the account list says, read from real models on a private home with the windows set by
// the test: the counts, the subtitle, the sections, the hint, and the session bar's texts.
#include "TestEnv.h"
#include "unit/FakeAccountWindows.h"

#include "core/AccountListModel.h"
#include "core/IniDefaults.h"
#include "core/PanelState.h"
#include "core/Paths.h"
#include "core/ProfileStore.h"
#include "core/SessionSync.h"
#include "core/Settings.h"
#include "panel/RelativeTime.h"
#include "platform/Clock.h"

#include <QTest>

#include <memory>

using namespace tovali;

namespace {

// Wall time set by the test.
class WallClock final : public Clock {
public:
    QDateTime wall = QDateTime::currentDateTimeUtc();
    qint64 nowMs() const override { return wall.toMSecsSinceEpoch(); }
    QDateTime wallTime() const override { return wall; }
    // Tasks are dropped, so nothing scheduled through this clock ever runs.
    void after(qint64, QObject*, std::function<void()>) override {}
};

// The given apps installed (each with its usual account), then the accounts added; the model
// over them.
struct World {
    // Members are destroyed in reverse order, so the model goes first, before the stores, windows,
    // panel state and clock it was built from, and the environment goes last. Keep this order when
    // adding one.
    TestEnv env;
    FakeAccountWindows windows;
    WallClock clock;
    std::unique_ptr<IniDefaults> defaults;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<ProfileStore> store;
    std::unique_ptr<SessionSync> sessions;
    PanelState ui;
    std::unique_ptr<AccountListModel> model;

    explicit World(const QList<AppKind>& installed)
    {
        // The desktop entries written below name this program in their Exec line.
        env.makeProgram("fakeapp");
        for (AppKind kind : installed)
            TestEnv::write(env.dataHome() + "/applications/" + desktopId(kind),
                           "[Desktop Entry]\nType=Application\nName=" + displayName(kind).toUtf8() +
                               "\nExec=fakeapp %U\n");
        // These are built here rather than as plain members because members are initialised before
        // the constructor's body, when the desktop entries would not yet be on disk.
        defaults = std::make_unique<IniDefaults>(Paths::defaultsFile());
        settings = std::make_unique<Settings>(*defaults);
        store = std::make_unique<ProfileStore>(TestEnv::apps());
        sessions = std::make_unique<SessionSync>(env.root() + "/session-sync.json", clock);
        model = std::make_unique<AccountListModel>(AccountListModel::Models{.store = *store,
                                                                            .windows = windows,
                                                                            .apps = TestEnv::apps(),
                                                                            .settings = *settings,
                                                                            .sessions = *sessions,
                                                                            .ui = ui,
                                                                            .clock = clock},
                                                   RelativeTime::inWords);
    }
};

// Any word other than "claude" counts as ChatGPT, and empty text gives an empty list, as the rows
// with nothing installed need.
QList<AppKind> kinds(const QString& text)
{
    QList<AppKind> out;
    for (const QString& word : text.split(',', Qt::SkipEmptyParts))
        out.append(word == "claude" ? AppKind::claude : AppKind::chatgpt);
    return out;
}

// A section as the list shows it: its count, or "-" while it has no title.
QString section(const AccountListModel& m, AppKind kind)
{
    return m.sectionShown(kind) ? m.sectionCount(kind) : QStringLiteral("-");
}

} // namespace

// Qt Test runs each test once for every row of the function with the same name and "_data". Each
// run builds a World of its own, so no row sees another's accounts or settings.
class TestAccountListModel : public QObject {
    Q_OBJECT
private slots:
    void counts_data();
    void counts();
    void hint_data();
    void hint();
    void sessionBar_data();
    void sessionBar();
};

// The expected counts include the usual account of each installed app, which the "added" column
// does not list. "Main" is the name of Claude's usual account; the one of ChatGPT has another
// name, so it is closed in all these rows.
void TestAccountListModel::counts_data()
{
    QTest::addColumn<QString>("installed"); // the apps installed
    QTest::addColumn<QString>("added");     // accounts added, "app:name"
    QTest::addColumn<QStringList>("running");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<int>("open");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<QString>("claude");  // the Claude section
    QTest::addColumn<QString>("chatgpt"); // the ChatGPT section
    // clang-format off
    QTest::newRow("nothing installed") << "" << "" << QStringList{} << false << 0 << "Claude and ChatGPT aren't installed" << "-" << "-";
    // With nothing installed the subtitle says so even while windows are closing.
    QTest::newRow("nothing installed, closing") << "" << "" << QStringList{} << true << 0 << "Claude and ChatGPT aren't installed" << "-" << "-";
    // Claude's usual account and Work make two, and only Work runs. With accounts of a single app
    // the sections have no titles.
    QTest::newRow("one app: no section titles") << "claude" << "claude:Work" << QStringList{"Work"} << false << 1 << "1 of 2 open \u00B7 Ctrl+Alt+Space to switch" << "-" << "-";
    // Two usual accounts and two added ones make four. Main and Work fill the Claude section,
    // while Lab is one of two for ChatGPT.
    QTest::newRow("both apps") << "claude,chatgpt" << "claude:Work,chatgpt:Lab" << QStringList{"Main", "Work", "Lab"} << false << 3 << "3 of 4 open \u00B7 Ctrl+Alt+Space to switch" << "2 of 2 open" << "1 of 2 open";
    // Being busy replaces the count in the subtitle only; the sections go on counting.
    QTest::newRow("closing windows") << "claude,chatgpt" << "" << QStringList{"Main"} << true << 1 << "Closing windows\u2026" << "1 of 1 open" << "0 of 1 open";
    // Lab still counts in the total and brings back the section titles though its app is gone, but
    // its own section says "Not installed" instead of a count.
    QTest::newRow("accounts of an app no longer installed") << "claude" << "chatgpt:Lab" << QStringList{"Lab"} << false << 1 << "1 of 2 open \u00B7 Ctrl+Alt+Space to switch" << "0 of 1 open" << "Not installed";
    // clang-format on
}

void TestAccountListModel::counts()
{
    QFETCH(QString, installed);
    QFETCH(QString, added);
    QFETCH(QStringList, running);
    QFETCH(bool, busy);
    QFETCH(int, open);
    QFETCH(QString, subtitle);
    QFETCH(QString, claude);
    QFETCH(QString, chatgpt);
    World w(kinds(installed));
    for (const QString& account : added.split(',', Qt::SkipEmptyParts)) {
        // Each entry needs both an app and a name around the colon, since both parts are read
        // without a check.
        const QStringList parts = account.split(':');
        w.store->add(parts[1], kinds(parts[0]).first());
    }
    // The fake windows look accounts up by name alone, so names within a row must differ between
    // the apps for the section counts to tell them apart.
    w.windows.running = QSet<QString>(running.begin(), running.end());
    w.windows.isBusy = busy;
    QCOMPARE(w.model->openCount(), open);
    QCOMPARE(w.model->subtitle(), subtitle);
    QCOMPARE(section(*w.model, AppKind::claude), claude);
    QCOMPARE(section(*w.model, AppKind::chatgpt), chatgpt);
}

// The hint shows only while neither condition holds; either one alone hides it.
void TestAccountListModel::hint_data()
{
    QTest::addColumn<bool>("ownFolder");
    QTest::addColumn<bool>("reopenPending");
    QTest::addColumn<bool>("shown");
    QTest::newRow("only the usual accounts") << false << false << true;
    QTest::newRow("an account of its own") << true << false << false;
    QTest::newRow("a reopen offered") << false << true << false;
}

void TestAccountListModel::hint()
{
    QFETCH(bool, ownFolder);
    QFETCH(bool, reopenPending);
    QFETCH(bool, shown);
    World w(allAppKinds());
    if (ownFolder)
        w.store->add("Work", AppKind::claude);
    // Both apps are installed and the row that gets here adds no account, so first and last are
    // the two different usual accounts.
    if (reopenPending)
        w.ui.startSignIn(w.store->profiles().first(), {w.store->profiles().last()});
    QCOMPARE(w.model->hintVisible(), shown);
}

// The session count is 0 in each row because the test syncs with empty lists. What varies is the
// age of the last pass and whether sharing is on.
void TestAccountListModel::sessionBar_data()
{
    QTest::addColumn<bool>("sharing");
    QTest::addColumn<int>("secondsAgo"); // since the last pass; -1: none yet
    QTest::addColumn<QString>("lastSync");
    QTest::addColumn<QString>("detail");
    // clang-format off
    QTest::newRow("never synced") << true << -1 << "not checked yet" << "0 sessions \u00B7 not checked yet";
    QTest::newRow("just now") << true << 0 << "up to date" << "0 sessions \u00B7 up to date";
    // This row and the next stand on both sides of the border: 59 seconds still reads "up to
    // date", 60 is the first age told in minutes.
    QTest::newRow("within the minute") << true << 59 << "up to date" << "0 sessions \u00B7 up to date";
    QTest::newRow("a minute ago") << true << 60 << "checked 1 minute ago" << "0 sessions \u00B7 checked 1 minute ago";
    // 86400 seconds are exactly 24 hours, which already reads "yesterday" rather than a number of
    // hours.
    QTest::newRow("a day ago") << true << 86400 << "checked yesterday" << "0 sessions \u00B7 checked yesterday";
    // Turning sharing off changes the detail only; the text for the last pass still tells its age.
    QTest::newRow("sharing off") << false << 60 << "checked 1 minute ago" << "Turn it on in Settings";
    // clang-format on
}

void TestAccountListModel::sessionBar()
{
    QFETCH(bool, sharing);
    QFETCH(int, secondsAgo);
    QFETCH(QString, lastSync);
    QFETCH(QString, detail);
    World w(allAppKinds());
    w.settings->setShareSessions(sharing);
    if (secondsAgo >= 0) {
        // A pass over nothing is enough to record a time for the last sync. The row with -1 skips
        // it, so that time stays unset.
        w.sessions->sync({}, {}, std::nullopt);
        // The clock is set from the recorded time, not from the time the test began, so the age is
        // exactly secondsAgo however long the pass took. The rows for 59 and 60 seconds depend on
        // this.
        w.clock.wall = w.sessions->lastSync()->addSecs(secondsAgo);
    }
    QCOMPARE(w.model->sharing(), sharing);
    QCOMPARE(w.model->lastSyncText(), lastSync);
    QCOMPARE(w.model->barDetail(), detail);
}

// Runs with a core application only, so the test needs no display.
QTEST_GUILESS_MAIN(TestAccountListModel)
#include "tst_accountlistmodel.moc"
