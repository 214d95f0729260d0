/*
 * Drives SwitcherModel without any window: scripted typing, keys, hovers and clicks go in, and the
 * resulting rows and callbacks are compared as text. Each run first writes the accounts to the
 * store file, then builds ProfileStore, Launcher and the model in that order, since each needs the
 * one before. The model acts only through its pick, create and dismiss callbacks, which append to
 * one list, so their order is checked too. A second table sends single keys with key codes, to
 * show that Ctrl+digit goes by a key's place on the keyboard.
 */
#include "TestEnv.h"
#include "unit/FakePlatform.h"

#include "core/ProfileFile.h"
#include "core/ProfileStore.h"
#include "launcher/Launcher.h"
#include "switcher/SwitcherModel.h"

using namespace tovali;

class TestSwitcherModel : public QObject {
    Q_OBJECT
private slots:
    void behaviour_data();
    void behaviour();
    void digitKeysByPlace_data();
    void digitKeysByPlace();
};

void TestSwitcherModel::behaviour_data()
{
    // accounts: "C:Name" or "G:Name" in stored order; "*" after a name: running; "!": in front.
    // steps: "appear", "type:<text>", "down", "up", "tab", "hover:<n>", "click:<n>", "ctrl:<d>",
    // "return", "escape". rows: "title|subtitle|badge" per row, ";"-joined; ">" marks selection.
    QTest::addColumn<QString>("accounts");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("outcome"); // callbacks called, in order

    const QString three = "C:Work,C:Home,C:Workshop";
    // clang-format off
    QTest::newRow("filter keeps numbers and badges") << three << QStringList{"type:work", "return"} << ">Work|Claude · Opens its own window|Ctrl+1;Workshop|Claude · Opens its own window|Ctrl+3" << "pick:Work";
    // The blank at the end is ignored: "work " finds Work and Workshop, and because it equals the
    // name Work there is no create row.
    QTest::newRow("trailing blank") << three << QStringList{"type:work ", "down", "return"} << "Work|Claude · Opens its own window|Ctrl+1;>Workshop|Claude · Opens its own window|Ctrl+3" << "pick:Workshop";
    // Outer blanks are trimmed from the new name, while the one inside "Team X" stays.
    QTest::newRow("no match: only the create row") << three << QStringList{"type:  Team X ", "return"} << ">Add “Team X”|New account · you sign in once|" << "create:Team X";
    QTest::newRow("blanks only: everything, no create row") << "C:Work,G:Home" << QStringList{"type:   "} << ">Work|Claude · Opens its own window|Ctrl+1;Home|ChatGPT · Opens its own window|Ctrl+2" << "";
    QTest::newRow("display order puts Claude first") << "G:Gpt,C:Work" << QStringList{} << ">Work|Claude · Opens its own window|Ctrl+1;Gpt|ChatGPT · Opens its own window|Ctrl+2" << "";
    // "o" finds Work and Home, so the create row is third, and going up from row 0 lands on row 2.
    QTest::newRow("up from the first row wraps to the create row") << "C:Work,C:Home" << QStringList{"type:o", "up"} << "Work|Claude · Opens its own window|Ctrl+1;Home|Claude · Opens its own window|Ctrl+2;>Add “o”|New account · you sign in once|" << "";
    // Tab moves like Down: from row 0 to 1, then round to 0.
    QTest::newRow("down from the last row wraps to the first") << "C:Work,C:Home" << QStringList{"down", "tab"} << ">Work|Claude · Opens its own window|Ctrl+1;Home|Claude · Opens its own window|Ctrl+2" << "";
    // Two downs had reached row 2. Without the reset the selection would now stand on the create
    // row, and Return would add an account by accident.
    QTest::newRow("query change resets the selection") << three << QStringList{"down", "down", "type:w"} << ">Work|Claude · Opens its own window|Ctrl+1;Workshop|Claude · Opens its own window|Ctrl+3;Add “w”|New account · you sign in once|" << "";
    // Names are compared without regard to case, so an account that differs only in case is not
    // offered.
    QTest::newRow("other letter case: no create row") << three << QStringList{"type:HOME"} << ">Home|Claude · Opens its own window|Ctrl+2" << "";
    // "MW" matches the first letters of "my work". Mobile has the M but no second word.
    QTest::newRow("initials match") << "C:my work,C:Mobile" << QStringList{"type:MW"} << ">my work|Claude · Opens its own window|Ctrl+1;Add “MW”|New account · you sign in once|" << "";
    QTest::newRow("locale-independent lower-casing") << QString::fromUtf8("C:İnci,C:Ilk") << QStringList{"type:ilk"} << ">Ilk|Claude · Opens its own window|Ctrl+2" << "";
    // Work is in front already, so appearing selects row 1 and Return at once switches to the
    // other account.
    QTest::newRow("appearing skips the front account") << "C:Work!,C:Home*,G:Gpt" << QStringList{"appear", "return"} << "Work|Claude · In front|Ctrl+1;>Home|Claude · Open|Ctrl+2;Gpt|ChatGPT · Opens its own window|Ctrl+3" << "pick:Home";
    // With no other row to go to, the selection stays on the first.
    QTest::newRow("appearing with every result in front") << "C:Work!" << QStringList{"appear"} << ">Work|Claude · In front|Ctrl+1" << "";
    QTest::newRow("tenth account has no badge, Ctrl+9 reaches the ninth") << "C:A,C:B,C:C,C:D,C:E,C:F,C:G,C:H,C:I,C:Jay" << QStringList{"type:jay", "ctrl:9", "ctrl:1"} << ">Jay|Claude · Opens its own window|" << "pick:I;pick:A";
    QTest::newRow("Ctrl+digit beyond the list is not bound") << "C:Work" << QStringList{"ctrl:5"} << ">Work|Claude · Opens its own window|Ctrl+1" << "";
    // Clicks act on the row clicked and leave the selection where the hover put it, on row 1.
    QTest::newRow("hover selects, click acts") << "C:Work,C:Home" << QStringList{"type:o", "hover:1", "click:2", "click:0"} << "Work|Claude · Opens its own window|Ctrl+1;>Home|Claude · Opens its own window|Ctrl+2;Add “o”|New account · you sign in once|" << "create:o;pick:Work";
    QTest::newRow("escape dismisses") << "C:Work" << QStringList{"escape"} << ">Work|Claude · Opens its own window|Ctrl+1" << "dismiss";
    // clang-format on
}

void TestSwitcherModel::behaviour()
{
    QFETCH(QString, accounts);
    QFETCH(QStringList, steps);
    QFETCH(QString, rows);
    QFETCH(QString, outcome);

    TestEnv env;
    FakeClock clock;
    FakeProcessTable processes;
    FakeWindows windows;
    QList<Profile> list;
    qint64 pid = 100;
    // Taken by value, since the markers are stripped from the entry below.
    for (QString entry : accounts.split(',')) {
        const bool front = entry.endsWith('!');
        // An account in front is necessarily running, so "!" implies "*".
        const bool running = front || entry.endsWith('*');
        entry.remove('!').remove('*');
        const AppKind kind = entry.startsWith("G:") ? AppKind::chatgpt : AppKind::claude;
        const Profile p{QUuid::createUuid(), entry.mid(2), displayName(kind) + "-" + entry.mid(2),
                        kind};
        list.append(p);
        if (running) {
            // The pid is raised before use, so the first running account gets 101, and pid still
            // holds that number when windows.front is set. The data folder in the arguments links
            // the process to its account.
            processes.add(desktopId(kind), ++pid, {"/app", "--user-data-dir=" + p.dataFolder()});
            if (front)
                windows.front = pid;
        }
    }
    TestEnv::write(Paths::storeFile(), ProfileFile::encode(list));
    ProfileStore store(TestEnv::apps());
    // No watcher is passed: processes are set up beforehand and do not change during a run.
    Launcher launcher(Launcher::Platform{&processes, &TestEnv::apps(), &clock, nullptr, &windows});
    SwitcherModel model(store, launcher);
    QStringList calls;
    model.pick = [&](const Profile& p) { calls.append("pick:" + p.name); };
    model.create = [&](const QString& name) { calls.append("create:" + name); };
    model.dismiss = [&] { calls.append("dismiss"); };

    for (const QString& step : steps) {
        // Everything after the first colon, blanks included, and an empty string for steps without
        // one.
        const QString arg = step.section(':', 1);
        if (step == "appear")
            model.appear();
        else if (step.startsWith("type:"))
            model.setQuery(arg);
        else if (step == "down")
            QVERIFY(model.handleKey(Qt::Key_Down, {}));
        else if (step == "up")
            QVERIFY(model.handleKey(Qt::Key_Up, {}));
        else if (step == "tab")
            QVERIFY(model.handleKey(Qt::Key_Tab, {}));
        else if (step == "return")
            QVERIFY(model.handleKey(Qt::Key_Return, {}));
        else if (step == "escape")
            QVERIFY(model.handleKey(Qt::Key_Escape, {}));
        else if (step.startsWith("hover:"))
            model.hover(arg.toInt());
        else if (step.startsWith("click:"))
            model.click(arg.toInt());
        else if (step.startsWith("ctrl:"))
            model.handleKey(Qt::Key_0 + arg.toInt(), Qt::ControlModifier);
    }

    QStringList described;
    for (int i = 0; i < model.rowCount(); ++i) {
        // A row without a badge ends in a bare "|", as the create row and the tenth account do in
        // the table.
        const auto r = model.row(i);
        described.append((r.selected ? ">" : "") + r.title + "|" + r.subtitle + "|" +
                         r.badge.value_or(""));
    }
    QCOMPARE(described.join(';'), rows);
    QCOMPARE(calls.join(';'), outcome);
    QVERIFY(!model.handleKey(Qt::Key_A, {})); // letters go to the field
}

void TestSwitcherModel::digitKeysByPlace_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    // On X the keys of 1 to 4 have the codes 10 to 13, so the place is the code minus 9: code 12
    // is the third key and picks Workshop, whatever symbol the layout gives it.
    QTest::addColumn<uint>("scanCode"); // the X key code of the key pressed; 0: none given
    QTest::addColumn<QString>("outcome");

    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    // clang-format off
    QTest::newRow("French layout: the key of 3 types a quote") << int(Qt::Key_QuoteDbl) << ctrl << 12u << "pick:Workshop";
    QTest::newRow("French layout: the key of 1 types an ampersand") << int(Qt::Key_Ampersand) << ctrl << 10u << "pick:Work";
    // On this layout the digit needs Shift, so Shift held along with Ctrl must not stop the pick.
    QTest::newRow("French layout with Shift: the digit itself") << int(Qt::Key_3) << (ctrl | Qt::ShiftModifier) << 12u << "pick:Workshop";
    QTest::newRow("US layout") << int(Qt::Key_2) << ctrl << 11u << "pick:Home";
    // When a key code is given it decides alone: 38 lies outside the digit row, so the symbol 3
    // does not count.
    QTest::newRow("a digit typed on another key is no digit key") << int(Qt::Key_3) << ctrl << 38u << "";
    // Code 13 is the fourth key, but there are three accounts, so the key is left unused.
    QTest::newRow("the digit key of a position beyond the list") << int(Qt::Key_Apostrophe) << ctrl << 13u << "";
    QTest::newRow("without Ctrl the key is typed") << int(Qt::Key_QuoteDbl) << Qt::KeyboardModifiers() << 12u << "";
    // With code 0 there is no place to go by, and the digit in the key value is used instead.
    QTest::newRow("no key code given: the digit's meaning") << int(Qt::Key_2) << ctrl << 0u << "pick:Home";
    // clang-format on
}

void TestSwitcherModel::digitKeysByPlace()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(uint, scanCode);
    QFETCH(QString, outcome);
    TestEnv env;
    FakeClock clock;
    FakeProcessTable processes;
    FakeWindows windows;
    const QList<Profile> list{
        {QUuid::createUuid(), "Work", "Claude-Work", AppKind::claude},
        {QUuid::createUuid(), "Home", "Claude-Home", AppKind::claude},
        {QUuid::createUuid(), "Workshop", "Claude-Workshop", AppKind::claude}};
    TestEnv::write(Paths::storeFile(), ProfileFile::encode(list));
    ProfileStore store(TestEnv::apps());
    Launcher launcher(Launcher::Platform{&processes, &TestEnv::apps(), &clock, nullptr, &windows});
    SwitcherModel model(store, launcher);
    QStringList calls;
    model.pick = [&](const Profile& p) { calls.append("pick:" + p.name); };
    // "ho" hides Work, yet the rows for the key of 1 still expect it to be picked.
    model.setQuery("ho"); // whatever the filter
    // A key that picks is used; any other goes on to the field.
    QCOMPARE(model.handleKey(key, modifiers, scanCode), !outcome.isEmpty());
    QCOMPARE(calls.join(';'), outcome);
}

// A core application is enough, as keys reach handleKey() as plain values and not as window
// events.
QTEST_GUILESS_MAIN(TestSwitcherModel)
#include "tst_switchermodel.moc"
