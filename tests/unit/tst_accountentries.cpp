// The accounts' own menu entries and icons, written into a private data folder.
#include "TestEnv.h"

#include "design/AccountIcon.h"
#include "platform/linux/DesktopAccountEntries.h"
#include "platform/linux/DesktopEntry.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>

using namespace tovali;
using Account = AccountEntries::Account;

class TestAccountEntries : public QObject {
    Q_OBJECT
private slots:
    void entriesAreValid_data();
    void entriesAreValid();
    void renameAndRemoveTouchOnlyOurs();
    void iconDrawsAppIconAndBadge();

private:
    static QImage paint(const Account& account, int size)
    {
        return AccountIcon::draw(AccountIcon::appIcon(account.appIcon, size), account.initials,
                                 size);
    }
    static Account account(const QString& name, const QString& app = "Claude")
    {
        return {QUuid::createUuid(), name, app, {}, name.left(1).toUpper()};
    }
    static QStringList validate(const QString& file)
    {
        QProcess p;
        p.start("desktop-file-validate", {file});
        p.waitForFinished();
        const QString out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        return out.split('\n', Qt::SkipEmptyParts);
    }
};

void TestAccountEntries::entriesAreValid_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("programDir"); // where the program lies, below the test's root
    // clang-format off
    QTest::newRow("plain") << "Work" << "bin";
    QTest::newRow("quotes, dollar, semicolon") << "Jo's \"Side\" $HOME; x" << "bin";
    QTest::newRow("backslash, percent, leading space kept") << "a\\b 100% " << "my apps/$x \"q\"";
    QTest::newRow("not ASCII") << "Ärzte — 工作" << "bin";
    // clang-format on
}

// Every entry passes desktop-file-validate, reads back as the account's, and its Exec line turns
// into the program with --open and the id, whatever the program's path holds.
void TestAccountEntries::entriesAreValid()
{
    QFETCH(QString, name);
    QFETCH(QString, programDir);
    if (QStandardPaths::findExecutable("desktop-file-validate").isEmpty())
        QSKIP("desktop-file-validate is not installed (scripts/setup.sh installs it)");
    TestEnv env;
    const QString program = env.root() + "/" + programDir + "/tovali";
    DesktopAccountEntries entries(env.dataHome(), program, paint);
    const Account a = account(name, "ChatGPT");
    entries.reconcile({a});
    const QString file = entries.entryFile(a.id);
    QCOMPARE(QFileInfo(file).fileName(),
             "live.tovali.account_" + a.id.toString(QUuid::Id128).left(8) + ".desktop");
    QCOMPARE(validate(file), QStringList{});

    const auto entry = DesktopEntry::read(file);
    QVERIFY(entry);
    QCOMPARE(entry->string("Name"), "ChatGPT (" + name + ")");
    QCOMPARE(entry->string("X-Tovali-Account"), a.id.toString(QUuid::WithoutBraces));
    QCOMPARE(entry->string("StartupWMClass"), DesktopAccountEntries::stem(a.id));
    QCOMPARE(entry->string("Icon"), DesktopAccountEntries::stem(a.id));
    QCOMPARE(entry->string("StartupNotify"), "true");
    QVERIFY(entry->string("Keywords").startsWith(QString(name).replace(';', "\\;") + ";"));
    QCOMPARE(DesktopEntry::parseExec(entry->values.value("Exec")),
             QStringList({program, "--open", a.id.toString(QUuid::WithoutBraces)}));
    for (int size : DesktopAccountEntries::kIconSizes) {
        const QImage icon(entries.iconFile(a.id, size));
        QCOMPARE(icon.size(), QSize(size, size));
    }
}

// A rename rewrites the entry and redraws the icons; a removal deletes exactly Tovali's files,
// and entries of others beside them, also one under a name like ours, stay as they are.
void TestAccountEntries::renameAndRemoveTouchOnlyOurs()
{
    TestEnv env;
    DesktopAccountEntries entries(env.dataHome(), "/usr/bin/tovali", paint);
    Account work = account("Work");
    const Account home = account("Home");
    entries.reconcile({work, home});

    const QString apps = env.dataHome() + "/applications/";
    const QByteArray foreignText = "[Desktop Entry]\nType=Application\nName=Other\nExec=other\n";
    TestEnv::write(apps + "other.desktop", foreignText);
    TestEnv::write(apps + "live.tovali.account_0badc0de.desktop", foreignText);
    const QString foreignIcon = env.dataHome() + "/icons/hicolor/48x48/apps/"
                                                 "live.tovali.account_0badc0de.png";
    TestEnv::write(foreignIcon, "not ours");
    // A link under our name leads to someone's file: neither it nor its target is touched.
    TestEnv::write(env.root() + "/elsewhere.desktop",
                   "[Desktop Entry]\nType=Application\nName=E\nExec=e\nX-Tovali-Account=x\n");
    QVERIFY(QFile::link(env.root() + "/elsewhere.desktop",
                        apps + "live.tovali.account_11111111.desktop"));
    // Nor is one in the place of an account's own entry written through.
    const Account linked{
        QUuid("11111111-0000-4000-8000-000000000000"), "Linked", "Claude", {}, "L"};
    const QByteArray elsewhere = TestEnv::read(env.root() + "/elsewhere.desktop");
    entries.reconcile({work, home, linked});
    QCOMPARE(TestEnv::read(env.root() + "/elsewhere.desktop"), elsewhere);

    const QByteArray iconBefore = TestEnv::read(entries.iconFile(work.id, 64));
    const QByteArray homeBefore = TestEnv::read(entries.entryFile(home.id));
    work.name = "Zebra";
    work.initials = "Z";
    entries.reconcile({work, home});
    QCOMPARE(DesktopEntry::read(entries.entryFile(work.id))->string("Name"), "Claude (Zebra)");
    QVERIFY(TestEnv::read(entries.iconFile(work.id, 64)) != iconBefore);
    QCOMPARE(TestEnv::read(entries.entryFile(home.id)), homeBefore);

    entries.reconcile({home});
    QVERIFY(!QFileInfo::exists(entries.entryFile(work.id)));
    for (int size : DesktopAccountEntries::kIconSizes)
        QVERIFY(!QFileInfo::exists(entries.iconFile(work.id, size)));
    QVERIFY(QFileInfo::exists(entries.entryFile(home.id)));

    // The setting turned off: none of Tovali's left.
    entries.reconcile({});
    QStringList left = QDir(apps).entryList(QDir::Files | QDir::System);
    left.sort();
    QCOMPARE(left, QStringList({"live.tovali.account_0badc0de.desktop",
                                "live.tovali.account_11111111.desktop", "other.desktop"}));
    QCOMPARE(TestEnv::read(apps + "other.desktop"), foreignText);
    QCOMPARE(TestEnv::read(apps + "live.tovali.account_0badc0de.desktop"), foreignText);
    QCOMPARE(TestEnv::read(foreignIcon), QByteArray("not ours"));
    QVERIFY(QFileInfo(env.root() + "/elsewhere.desktop").isFile());
    QVERIFY(!QFileInfo::exists(entries.iconFile(home.id, 48)));
}

// The app's icon comes through the icon theme; without one a neutral square stands in. The
// badge sits in the lower right corner, the app's icon shows in the upper left.
void TestAccountEntries::iconDrawsAppIconAndBadge()
{
    TestEnv env;
    QImage red(48, 48, QImage::Format_ARGB32);
    red.fill(QColor(220, 30, 30));
    QDir().mkpath(env.systemData() + "/icons/hicolor/48x48/apps");
    QVERIFY(red.save(env.systemData() + "/icons/hicolor/48x48/apps/standin-app.png"));
    TestEnv::write(env.systemData() + "/icons/hicolor/index.theme",
                   "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n\n"
                   "[48x48/apps]\nSize=48\nContext=Applications\nType=Threshold\n");

    const QImage appIcon = AccountIcon::appIcon("standin-app", 48);
    QVERIFY(!appIcon.isNull());
    QVERIFY(AccountIcon::appIcon("no-such-icon-anywhere", 48).isNull());
    const QImage fromPath =
        AccountIcon::appIcon(env.systemData() + "/icons/hicolor/48x48/apps/standin-app.png", 48);
    QCOMPARE(fromPath.size(), QSize(48, 48));

    for (int size : DesktopAccountEntries::kIconSizes) {
        const QImage withApp = AccountIcon::draw(appIcon, "W", size);
        const QImage neutral = AccountIcon::draw({}, "MW", size);
        QCOMPARE(withApp.size(), QSize(size, size));
        const QPoint appSpot(size / 4, size / 4);
        QCOMPARE(QColor(withApp.pixel(appSpot)).red(), 220);
        const QColor square = neutral.pixelColor(appSpot);
        QVERIFY(square.alpha() == 255 && qAbs(square.red() - square.blue()) < 0x30);
        // The badge's disc is ink, whatever lies under it.
        const QPoint badgeEdge(size - size / 20 - size / 10, size - size * 27 / 100);
        QVERIFY2(withApp.pixelColor(badgeEdge).lightness() < 60, qPrintable(QString::number(size)));
        QVERIFY(withApp != AccountIcon::draw(appIcon, "Z", size));

        // For a person to look at: each icon on a light and on a dark ground.
        if (const QString dir = qEnvironmentVariable("TOVALI_ICON_LOOK"); !dir.isEmpty()) {
            QImage sheet(4 * size + 60, size + 20, QImage::Format_ARGB32);
            sheet.fill(QColor(0xF7, 0xF5, 0xF0));
            QPainter p(&sheet);
            p.fillRect(QRect(2 * size + 30, 0, 2 * size + 30, size + 20), QColor(0x1E, 0x1E, 0x1E));
            p.drawImage(10, 10, withApp);
            p.drawImage(size + 20, 10, neutral);
            p.drawImage(2 * size + 40, 10, withApp);
            p.drawImage(3 * size + 50, 10, neutral);
            p.end();
            sheet.save(dir + QString("/icons-%1.png").arg(size));
        }
    }
}

QTEST_MAIN(TestAccountEntries)
#include "tst_accountentries.moc"
