// --snapshot, run as the real program with no display, over a private home with accounts of both
// apps (their program is a script on PATH that nothing runs), and once in this process.
#include "TestEnv.h"

#include "app/Debug.h"
#include "app/Services.h"
#include "core/IniDefaults.h"
#include "core/ProfileFile.h"
#include "core/SyncStateFile.h"
#include "design/Theme.h"

#include <QApplication>
#include <QDirIterator>
#include <QImageReader>
#include <QJsonDocument>
#include <QProcess>

using namespace tovali;

namespace {

// Every page in each look, dark before light.
QStringList expectedNames()
{
    QStringList names;
    for (const QString look : {"glass", "classic"}) {
        for (const QString page : {"list", "add", "signin", "signin-chatgpt", "add-chatgpt",
                                   "settings", "reopen", "switcher"}) {
            for (const QString appearance : {"dark", "light"})
                names.append(look + '-' + page + '-' + appearance + ".png");
        }
    }
    return names;
}

// Each file of the config folder with its size, time and permissions: the accounts' data
// folders and Tovali's own files, and what a write into one would change.
QMap<QString, QString> configFiles(const TestEnv& env)
{
    QMap<QString, QString> files;
    QDirIterator it(env.configHome(),
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        files.insert(info.filePath(), QStringLiteral("%1 %2 %3")
                                          .arg(info.size())
                                          .arg(info.lastModified().toMSecsSinceEpoch())
                                          .arg(int(info.permissions())));
    }
    return files;
}

} // namespace

class TestSnapshot : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void imagesAndSharingStatus();
    void folderThatCannotBeMade();
    void inProcessShowsNoWindow();

private:
    static QString binary() { return qEnvironmentVariable("TOVALI_BINARY"); }
    struct Result {
        int code = -1;
        QStringList lines;
    };
    // Runs Tovali with no display at all, as on a build server.
    Result run(const TestEnv& env, const QString& folder)
    {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("HOME", env.home());
        e.insert("XDG_CONFIG_HOME", env.configHome());
        e.insert("XDG_DATA_HOME", env.dataHome());
        e.insert("XDG_DATA_DIRS", env.systemData());
        e.insert("PATH", env.bin() + ":" + e.value("PATH"));
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            e.remove(name);
        p.setProcessEnvironment(e);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(binary(), {"--snapshot", folder});
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished();
            return {};
        }
        if (p.exitStatus() != QProcess::NormalExit)
            return {};
        return {p.exitCode(),
                QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)};
    }

    // Both apps installed, three accounts stored; the usual Claude account holds one session.
    void makeAccounts(TestEnv& env)
    {
        env.makeProgram("fakeapp");
        for (AppKind kind : allAppKinds())
            TestEnv::write(env.dataHome() + "/applications/" + desktopId(kind),
                           "[Desktop Entry]\nType=Application\nName=" + displayName(kind).toUtf8() +
                               "\nExec=fakeapp %U\n");
        const QUuid id = QUuid::createUuid();
        // Written on one line, as Tovali itself never writes it: a rewrite would show.
        const QByteArray stored =
            ProfileFile::encode({{id, "Main", std::nullopt, AppKind::claude},
                                 {QUuid::createUuid(), "Team", "Claude-Team", AppKind::claude},
                                 {QUuid::createUuid(), "ChatGPT", std::nullopt, AppKind::chatgpt},
                                 {QUuid::createUuid(), "Lab", "ChatGPT-Lab", AppKind::chatgpt}});
        TestEnv::write(env.configHome() + "/Tovali/profiles.json",
                       QJsonDocument::fromJson(stored).toJson(QJsonDocument::Compact));
        TestEnv::write(env.configHome() + "/Claude/claude-code-sessions/a/o/local_one.json", "{}");
        QDir().mkpath(env.configHome() + "/Claude-Team/claude-code-sessions");
    }
};

void TestSnapshot::initTestCase()
{
    QVERIFY(QFileInfo(binary()).isExecutable());
}

void TestSnapshot::imagesAndSharingStatus()
{
    TestEnv env;
    makeAccounts(env);
    const QString shots = env.root() + "/shots/new";
    const auto before = configFiles(env);
    const QByteArray profiles = TestEnv::read(env.configHome() + "/Tovali/profiles.json");

    QStringList expected;
    for (const QString& name : expectedNames())
        expected.append(shots + '/' + name);
    SyncState once;
    once.seen.insert(Paths::normalize(env.configHome() + "/Claude"), {"a/o/local_one.json"});
    once.seen.insert(Paths::normalize(env.configHome() + "/Claude-Team"), {});

    for (int round = 0; round < 2; ++round) {
        const Result r = run(env, shots);
        QCOMPARE(r.code, 0);
        QCOMPARE(r.lines, expected);
        QVERIFY(r.lines[0].endsWith("/glass-list-dark.png"));
        QVERIFY(r.lines[1].endsWith("/glass-list-light.png"));

        // Twice the size of the view as wrapped: the glass look on its ground alone, the
        // classic one inside 14 points of room; the same view in both, so 28 points apart.
        for (int i = 0; i < 16; ++i) {
            QImageReader glass(r.lines[i]);
            QImageReader classic(r.lines[i + 16]);
            const QImage g = glass.read();
            const QImage c = classic.read();
            QVERIFY2(!g.isNull() && !c.isNull(), qPrintable(r.lines[i]));
            const int viewWidth = r.lines[i].contains("-switcher-") ? 520 : 360;
            QCOMPARE(g.width(), 2 * viewWidth);
            QCOMPARE(c.width(), 2 * (viewWidth + 28));
            QCOMPARE(g.height() % 2, 0);
            QVERIFY2(g.height() >= 2 * 100, qPrintable(r.lines[i]));
            QCOMPARE(c.height(), g.height() + 2 * 28);
            // Drawn in the appearance of the name: the room around the classic surface is
            // grey 0.25 in the dark and 0.78 in the light.
            const int ground = r.lines[i].endsWith("-dark.png") ? 64 : 199;
            QCOMPARE(QColor(c.pixel(4, c.height() / 2)), QColor(ground, ground, ground));
        }

        // One pass, in which every folder counted as running: inventories taken, nothing copied.
        const auto state = SyncStateFile::decode(TestEnv::read(shots + "/sync-state.json"));
        QVERIFY(state);
        QCOMPARE(state->seen, once.seen);
        QVERIFY(state->tombstones.isEmpty());
        // Nothing is written outside the output folder: no account's folder, and not the
        // profile file, which stays in the form it was found in.
        QCOMPARE(configFiles(env), before);
        QCOMPARE(TestEnv::read(env.configHome() + "/Tovali/profiles.json"), profiles);
        QVERIFY(!QFileInfo::exists(env.configHome() + "/Claude-Orsomo"));
        QVERIFY(!QFileInfo::exists(env.configHome() + "/ChatGPT-Work"));

        // What the second run must replace.
        QFile junk(r.lines[0]);
        QVERIFY(junk.open(QIODevice::WriteOnly | QIODevice::Truncate));
        junk.write("not an image");
    }
}

void TestSnapshot::folderThatCannotBeMade()
{
    TestEnv env;
    makeAccounts(env);
    TestEnv::write(env.root() + "/file", "a regular file");
    const QString shots = env.root() + "/file/shots";
    const Result r = run(env, shots);
    QCOMPARE(r.code, 0);
    QStringList expected;
    for (const QString& name : expectedNames())
        expected.append(shots + '/' + name);
    QCOMPARE(r.lines, expected);
    QCOMPARE(TestEnv::read(env.root() + "/file"), QByteArray("a regular file"));
}

// On the desktop's own display, no window of the tool ever reaches the screen (a widget made
// without a parent and shown would), and the look's override is absent again once it is done
// (the classic look, drawn last, set it to false).
void TestSnapshot::inProcessShowsNoWindow()
{
    TestEnv env;
    makeAccounts(env);
    TestEnv::write(env.root() + "/file", "a regular file");
    QVERIFY(!qEnvironmentVariableIsEmpty("DISPLAY"));

    struct Windows : QObject {
        QStringList shown;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            auto* w = qobject_cast<QWidget*>(o);
            if (e->type() == QEvent::Show && w && w->isWindow() &&
                !w->testAttribute(Qt::WA_DontShowOnScreen))
                shown.append(QString::fromLatin1(w->metaObject()->className()));
            return false;
        }
    } windows;
    qApp->installEventFilter(&windows);
    Services services;
    IniDefaults defaults(Paths::defaultsFile());
    Debug::snapshot(services, defaults, env.root() + "/file/shots");
    qApp->removeEventFilter(&windows);

    QCOMPARE(windows.shown, QStringList());
    QCOMPARE(Theme::override(), std::nullopt);
}

QTEST_MAIN(TestSnapshot)
#include "tst_snapshot.moc"
