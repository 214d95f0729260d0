// What the tray item says about the account in front, on a fake process table and window system.
#include "TestEnv.h"
#include "unit/FakePlatform.h"

#include "app/StatusTitle.h"
#include "core/IniDefaults.h"
#include "core/ProfileFile.h"
#include "core/ProfileStore.h"
#include "core/Settings.h"
#include "design/Theme.h"
#include "launcher/Launcher.h"
#include "platform/Appearance.h"
#include "platform/TrayItem.h"

#include <QtTest>

using namespace tovali;

namespace {

// Keeps the last front it was given and counts the calls, so a test can tell an item left alone
// from one set again to the same content.
class FakeTray final : public TrayItem {
public:
    TrayFront shown;
    int changes = 0;
    void setFront(const TrayFront& front) override
    {
        shown = front;
        ++changes;
    }
    TrayFront front() const override { return shown; }
    void setIconPixmaps(const QList<QImage>&) override {}
};

// Accounts A and B of Claude; A runs as pid 30 once it is brought to the front.
struct World {
    // Members are destroyed in reverse order, so title goes first and the fakes, which the
    // launcher holds by pointer, outlive it. Keep new members below whatever they refer to.
    TestEnv env;
    FakeClock clock;
    FakeProcessTable processes;
    FakeWatcher watcher;
    FakeWindows windows;
    FakeTray tray;
    std::unique_ptr<IniDefaults> defaults;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<ProfileStore> store;
    std::unique_ptr<Launcher> launcher;
    std::unique_ptr<StatusTitle> title;

    explicit World(const QString& nameA)
    {
        processes.clock = &clock;
        // Together with the desktop entry written next, whose Exec names this program, this makes
        // Claude look installed.
        env.makeProgram("fakeapp");
        TestEnv::write(env.dataHome() + "/applications/" + desktopId(AppKind::claude),
                       "[Desktop Entry]\nType=Application\nName=X\nExec=fakeapp\n");
        // The accounts must be on disk before ProfileStore is created below, since the tests never
        // add any through the store.
        TestEnv::write(
            Paths::storeFile(),
            ProfileFile::encode({{QUuid::createUuid(), nameA, "Claude-A", AppKind::claude},
                                 {QUuid::createUuid(), "B", "Claude-B", AppKind::claude}}));
        defaults = std::make_unique<IniDefaults>(Paths::defaultsFile());
        settings = std::make_unique<Settings>(*defaults);
        store = std::make_unique<ProfileStore>(TestEnv::apps());
        launcher = std::make_unique<Launcher>(
            Launcher::Platform{&processes, &TestEnv::apps(), &clock, &watcher, &windows});
        title = std::make_unique<StatusTitle>(tray, *store, *launcher, *settings);
        title->start();
    }
    // Index 0 is A and 1 is B, looked up anew each time so that a rename shows. An index out of
    // range gives an empty Profile.
    Profile account(int index) const { return store->ordered().value(index); }
    // Plays one scripted action. Words are split at blanks, so a new name given to "rename" must
    // be a single word.
    void step(const QString& step)
    {
        const QStringList words = step.split(' ');
        if (words[0] == "front") {
            // The --user-data-dir argument ties pid 30 to account A. The refresh has to come
            // before the window is raised, so that the launcher already knows the pid.
            processes.add(desktopId(AppKind::claude), 30,
                          {"/usr/bin/app", "--user-data-dir=" + account(0).dataFolder()});
            launcher->refresh();
            windows.bringToFront(30);
        } else if (words[0] == "rename") {
            store->rename(account(words[1] == "A" ? 0 : 1).id, words[2]);
        } else if (words[0] == "quit") {
            processes.terminate(30);
            launcher->refresh();
        } else if (words[0] == "off" || words[0] == "on") {
            settings->setShowNameInTray(words[0] == "on");
        }
        // Every change is taken up on a later turn of the event loop.
        QCoreApplication::processEvents();
        // The second turn takes up what the first one queued.
        QCoreApplication::processEvents();
    }
};

} // namespace

class TestStatusTitle : public QObject {
    Q_OBJECT
private slots:
    void rules_data();
    void rules();
    void badgeFollowsTheAppearance();
    void frontIconsDiffer();
};

void TestStatusTitle::rules_data()
{
    QTest::addColumn<QString>("nameA");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("changes"); // times the item was touched
    // One flag is two code points, or four UTF-16 units, yet the reader sees one character.
    const QString flag = QString::fromUtf8("\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7"); // 🇫🇷
    // clang-format off
    QTest::newRow("nothing in front yet") << "Work" << QStringList{} << "" << 0;
    QTest::newRow("16 characters whole") << "ABCDEFGHIJKLMNOP" << QStringList{"front"} << "ABCDEFGHIJKLMNOP" << 1;
    // The limit is 16 characters: 17 become the first 15 and an ellipsis, 16 in all.
    QTest::newRow("17 characters cut") << "ABCDEFGHIJKLMNOPQ" << QStringList{"front"} << "ABCDEFGHIJKLMNO…" << 1;
    // 17 flags are 68 UTF-16 units. Counting units would cut after a few flags, possibly in the
    // middle of one.
    QTest::newRow("flags count as one each") << flag.repeated(17) << QStringList{"front"} << flag.repeated(15) + "…" << 1;
    QTest::newRow("setting off clears") << "Work" << QStringList{"front", "off"} << "" << 2;
    // Three touches: shown, cleared, shown again.
    QTest::newRow("off and on again") << "Work" << QStringList{"front", "off", "on"} << "Work" << 3;
    // The item is empty from the start, so with the setting off it is never touched, not even to
    // clear it.
    QTest::newRow("off before anything") << "Work" << QStringList{"off", "front"} << "" << 0;
    QTest::newRow("front account renamed") << "Work" << QStringList{"front", "rename A Home"} << "Home" << 2;
    // B is not in front, so its new name must leave the item alone: the count stays at the 1 from
    // "front".
    QTest::newRow("another account renamed") << "Work" << QStringList{"front", "rename B Other"} << "Work" << 1;
    QTest::newRow("front instance quits") << "Work" << QStringList{"front", "quit"} << "" << 2;
    // clang-format on
}

void TestStatusTitle::rules()
{
    QFETCH(QString, nameA);
    QFETCH(QStringList, steps);
    QFETCH(QString, label);
    QFETCH(int, changes);
    World w(nameA);
    // Lets anything queued by start() run before the first step.
    QCoreApplication::processEvents();
    for (const QString& step : steps)
        w.step(step);
    QCOMPARE(w.tray.shown.label, label);
    QCOMPARE(w.tray.changes, changes);
    // An empty label must mean an empty item: no icon or description may stay behind from an
    // account shown earlier.
    if (label.isEmpty()) {
        QCOMPARE(w.tray.shown, TrayFront{});
        QVERIFY(!w.title->shownName());
    } else {
        const QString name = w.account(0).name;
        // The description has the full name even where the label was cut.
        QCOMPARE(w.tray.shown.description, name + " is in front");
        // Four sizes from small to large; the tests below take index 1, the one of 22 px.
        QCOMPARE(w.tray.shown.icon.size(), 4);
        QCOMPARE(w.tray.shown.icon[0].size(), QSize(16, 16));
        QCOMPARE(w.tray.shown.icon[3].size(), QSize(32, 32));
        QCOMPARE(w.title->shownName(), name);
    }
}

void TestStatusTitle::badgeFollowsTheAppearance()
{
    World w("Work");
    w.step("front");
    const QImage light = w.tray.shown.icon.value(1);
    QCOMPARE(light.size(), QSize(22, 22));
    // The filled shape covers the icon to its edges; the corners stay clear.
    QCOMPARE(qAlpha(light.pixel(0, 0)), 0);
    // Near the left edge at half height, a point inside the filled shape.
    QCOMPARE(qAlpha(light.pixel(3, 11)), 255);
    Theme::appearance().setOverride(true);
    const QImage dark = w.tray.shown.icon.value(1);
    // One touch for "front" and one for the override. No events are processed in between, so the
    // icon is redrawn during setOverride itself.
    QCOMPARE(w.tray.changes, 2);
    // The appearance is shared by the whole process, so the override is lifted before other tests
    // run.
    Theme::appearance().setOverride(std::nullopt);
    QCOMPARE(w.tray.shown.label, "Work");
    // The fill turns from ink to white.
    QVERIFY(qGray(dark.pixel(3, 11)) > qGray(light.pixel(3, 11)) + 100);
}

void TestStatusTitle::frontIconsDiffer()
{
    // The icon with Work in front, with Main in front and with nobody, at 22 px: each pair
    // differs in at least an eighth of the pixels, on either scheme.
    for (const bool dark : {false, true}) {
        // Set before World is built, so that even the first icon is drawn in this scheme.
        Theme::appearance().setOverride(dark);
        World w("Work");
        w.step("front");
        const QImage work = w.tray.shown.icon.value(1);
        w.step("rename A Main");
        const QImage main = w.tray.shown.icon.value(1);
        w.step("quit");
        // With nobody in front the item holds no icon of its own, so the third picture has to come
        // from plainIcons().
        QVERIFY(w.tray.shown.icon.isEmpty());
        const QImage none = StatusTitle::plainIcons(dark).value(1);
        // Counts the differing pixels. Pictures of unequal size give -1, which fails every
        // comparison below.
        const auto differing = [](const QImage& a, const QImage& b) {
            const QImage x = a.convertToFormat(QImage::Format_ARGB32);
            const QImage y = b.convertToFormat(QImage::Format_ARGB32);
            if (x.size() != y.size())
                return -1;
            int count = 0;
            for (int row = 0; row < x.height(); ++row)
                for (int col = 0; col < x.width(); ++col)
                    count += x.pixel(col, row) != y.pixel(col, row);
            return count;
        };
        // 484 pixels divided by 8, rounded down to 60.
        const int eighth = 22 * 22 / 8;
        QVERIFY2(differing(work, main) >= eighth,
                 qPrintable(QString::number(differing(work, main))));
        QVERIFY(differing(work, none) >= eighth);
        QVERIFY(differing(main, none) >= eighth);
        Theme::appearance().setOverride(std::nullopt);
    }
}

QTEST_MAIN(TestStatusTitle)
#include "tst_statustitle.moc"
