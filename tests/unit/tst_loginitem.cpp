#include "TestEnv.h"

#include "platform/linux/AutostartLoginItem.h"
#include "platform/linux/DesktopEntry.h"

using namespace tovali;

class TestLoginItem : public QObject {
    Q_OBJECT
private slots:
    void entryText();
    void execWordRoundTrips_data();
    void execWordRoundTrips();
    void enabledState_data();
    void enabledState();
    void toggles();
    void failureReported();
    void danglingLinkNotFollowed();
};

void TestLoginItem::entryText()
{
    QCOMPARE(AutostartLoginItem::entryText("/usr/bin/tovali"),
             "[Desktop Entry]\nType=Application\nName=Tovali\nExec=/usr/bin/tovali\n"
             "Icon=live.tovali\nX-GNOME-Autostart-enabled=true\nX-GNOME-Autostart-Delay=5\n"
             "X-KDE-autostart-after=panel\n");
}

void TestLoginItem::execWordRoundTrips_data()
{
    QTest::addColumn<QString>("program");
    // clang-format off
    QTest::newRow("plain") << "/usr/bin/tovali";
    QTest::newRow("space") << "/home/me/My Apps/Tovali.AppImage";
    QTest::newRow("shell characters") << "/opt/a$b`c`/t\"o'v;a|l&i";
    QTest::newRow("backslash and percent") << "/opt/50%\\off/%u/tovali";
    // clang-format on
}

void TestLoginItem::execWordRoundTrips()
{
    // What the desktop reads back from the entry is exactly the program, as one word.
    QFETCH(QString, program);
    const auto entry = DesktopEntry::parse(AutostartLoginItem::entryText(program));
    QVERIFY(entry);
    QCOMPARE(DesktopEntry::parseExec(entry->values.value("Exec")), QStringList{program});
}

void TestLoginItem::enabledState_data()
{
    QTest::addColumn<QByteArray>("extra"); // lines appended to the entry; "-" for no file
    QTest::addColumn<bool>("enabled");
    // clang-format off
    QTest::newRow("no file") << QByteArray("-") << false;
    QTest::newRow("as written") << QByteArray() << true;
    QTest::newRow("hidden") << QByteArray("Hidden=true\n") << false;
    QTest::newRow("disabled for GNOME") << QByteArray("X-GNOME-Autostart-enabled=false\n") << false;
    QTest::newRow("not on this desktop") << QByteArray("NotShowIn=TestDesk;\n") << false;
    QTest::newRow("only on another desktop") << QByteArray("OnlyShowIn=KDE;\n") << false;
    QTest::newRow("only on this desktop") << QByteArray("OnlyShowIn=KDE;TestDesk;\n") << true;
    // clang-format on
}

void TestLoginItem::enabledState()
{
    QFETCH(QByteArray, extra);
    QFETCH(bool, enabled);
    TestEnv env;
    qputenv("XDG_CURRENT_DESKTOP", "X-Other:TestDesk");
    const QString file = env.configHome() + "/autostart/live.tovali.desktop";
    if (extra != "-") {
        // An extra line replaces the written line of the same key.
        QByteArray text = AutostartLoginItem::entryText("/usr/bin/tovali");
        if (extra.startsWith("X-GNOME-Autostart-enabled"))
            text.replace("X-GNOME-Autostart-enabled=true\n", "");
        TestEnv::write(file, text + extra);
    }
    QCOMPARE(AutostartLoginItem(file, "/usr/bin/tovali").isEnabled(), enabled);
    qunsetenv("XDG_CURRENT_DESKTOP");
}

void TestLoginItem::toggles()
{
    TestEnv env;
    const QString file = env.configHome() + "/autostart/live.tovali.desktop";
    AutostartLoginItem item(file, "/opt/Tovali/tovali");
    QVERIFY(!item.setEnabled(true));
    QVERIFY(item.isEnabled());
    QCOMPARE(TestEnv::read(file), AutostartLoginItem::entryText("/opt/Tovali/tovali"));
    QVERIFY(!item.setEnabled(false));
    QVERIFY(!item.isEnabled());
    QVERIFY(!QFileInfo::exists(file));
    QVERIFY(!item.setEnabled(false)); // nothing to remove is no failure
}

void TestLoginItem::failureReported()
{
    // A regular file where the autostart folder belongs: the write fails even for root.
    TestEnv env;
    TestEnv::write(env.configHome() + "/autostart", "not a folder");
    AutostartLoginItem item(env.configHome() + "/autostart/live.tovali.desktop", "/usr/bin/tovali");
    const auto error = item.setEnabled(true);
    QVERIFY(error);
    QVERIFY(!error->isEmpty());
    QVERIFY(!item.isEnabled());
    QCOMPARE(TestEnv::read(env.configHome() + "/autostart"), "not a folder");
}

void TestLoginItem::danglingLinkNotFollowed()
{
    // The entry a link that leads nowhere: nothing is created where it points, whether the
    // link is left alone (enabling then says why) or set aside.
    TestEnv env;
    const QString file = env.configHome() + "/autostart/live.tovali.desktop";
    const QString target = env.home() + "/.bashrc.d/run-me.sh";
    QDir().mkpath(env.configHome() + "/autostart");
    QDir().mkpath(env.home() + "/.bashrc.d");
    QVERIFY(QFile::link(target, file));
    AutostartLoginItem item(file, "/usr/bin/tovali");
    const auto error = item.setEnabled(true);
    QVERIFY(!QFileInfo::exists(target));
    if (error)
        QVERIFY2(error->contains("symbolic link"), qPrintable(*error));
    else
        QCOMPARE(TestEnv::read(file), AutostartLoginItem::entryText("/usr/bin/tovali"));
}

QTEST_GUILESS_MAIN(TestLoginItem)
#include "tst_loginitem.moc"
