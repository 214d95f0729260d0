#include "TestEnv.h"

#include "core/Profile.h"

#include <QProcess>

using namespace tovali;

class TestProfile : public QObject {
    Q_OBJECT
private slots:
    void initials_data();
    void initials();
    void derived_data();
    void derived();
    void kinds();
    void codexCommandInShells_data();
    void codexCommandInShells();
};

void TestProfile::initials_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    // clang-format off
    QTest::newRow("one word") << "Work" << "W";
    QTest::newRow("three words") << "my work account" << "MW";
    QTest::newRow("hyphen and underscore") << "jean-luc_picard" << "JL";
    QTest::newRow("two spaces") << "  " << "?";
    QTest::newRow("empty") << "" << "?";
    QTest::newRow("first two of three") << "a b c" << "AB";
    QTest::newRow("separators around") << "-x-" << "X";
    QTest::newRow("accented") << QString::fromUtf8("éa") << QString::fromUtf8("É");
    QTest::newRow("decomposed accent is one character") << QString::fromUtf8("e\xCC\x81t\xC3\xA9 x") << QString::fromUtf8("E\xCC\x81X");
    QTest::newRow("sharp s becomes SS") << QString::fromUtf8("ßa") << "SS";
    QTest::newRow("tab does not split") << "a\tb" << "A";
    QTest::newRow("emoji with modifier") << QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD ok") << QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBDO");
    // clang-format on
}

void TestProfile::initials()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(Profile::initials(name), expected);
}

void TestProfile::derived_data()
{
    QTest::addColumn<QString>("app");
    QTest::addColumn<QString>("folder"); // "-" for none
    QTest::addColumn<QString>("dataFolder");
    QTest::addColumn<QString>("codexHome"); // "-" for none
    QTest::addColumn<QString>("command");

    // clang-format off
    QTest::newRow("default Claude") << "claude" << "-" << "Claude" << "-" << "codex";
    QTest::newRow("Claude with folder") << "claude" << "Claude-Work" << "Claude-Work" << "-" << "codex";
    QTest::newRow("default ChatGPT") << "chatgpt" << "-" << "ChatGPT" << "-" << "codex";
    QTest::newRow("ChatGPT with folder") << "chatgpt" << "ChatGPT-Work" << "ChatGPT-Work" << ".codex-Work" << "CODEX_HOME=\"$HOME/.codex-Work\" codex";
    QTest::newRow("numbered") << "chatgpt" << "ChatGPT-Work-2" << "ChatGPT-Work-2" << ".codex-Work-2" << "CODEX_HOME=\"$HOME/.codex-Work-2\" codex";
    QTest::newRow("exactly ChatGPT") << "chatgpt" << "ChatGPT" << "ChatGPT" << ".codex-" << "CODEX_HOME=\"$HOME/.codex-\" codex";
    QTest::newRow("shorter than the prefix") << "chatgpt" << "abc" << "abc" << ".codex-" << "CODEX_HOME=\"$HOME/.codex-\" codex";
    QTest::newRow("cut by count") << "chatgpt" << "XXXXXXXXWork" << "XXXXXXXXWork" << ".codex-Work" << "CODEX_HOME=\"$HOME/.codex-Work\" codex";
    // clang-format on
}

void TestProfile::derived()
{
    QFETCH(QString, app);
    QFETCH(QString, folder);
    QFETCH(QString, dataFolder);
    QFETCH(QString, codexHome);
    QFETCH(QString, command);
    TestEnv env;
    Profile p{QUuid::createUuid(), "Name", folder == "-" ? std::nullopt : std::optional(folder),
              *appKindFromRaw(app)};
    QCOMPARE(p.dataFolder(), env.configHome() + "/" + dataFolder);
    QCOMPARE(p.instanceKey(), env.configHome() + "/" + dataFolder);
    if (codexHome == "-")
        QVERIFY(!p.codexHome());
    else
        QCOMPARE(p.codexHome().value_or("<none>"), env.home() + "/" + codexHome);
    QCOMPARE(p.codexCommand(), command);
}

void TestProfile::kinds()
{
    QCOMPARE(allAppKinds(), (QList<AppKind>{AppKind::claude, AppKind::chatgpt}));
    QCOMPARE(appKindFromRaw("claude"), AppKind::claude);
    QCOMPARE(appKindFromRaw("chatgpt"), AppKind::chatgpt);
    QVERIFY(!appKindFromRaw("Claude"));
    QVERIFY(!appKindFromRaw(""));
    QCOMPARE(displayName(AppKind::chatgpt), "ChatGPT");
    QCOMPARE(desktopId(AppKind::claude), "com.anthropic.claudefordesktop.desktop");
    QCOMPARE(desktopId(AppKind::chatgpt), "com.openai.codex.desktop");
    QCOMPARE(reservedFolders(AppKind::claude), (QStringList{"Claude", "Claude-3p"}));
    QCOMPARE(reservedFolders(AppKind::chatgpt), QStringList{"ChatGPT"});
}

void TestProfile::codexCommandInShells_data()
{
    QTest::addColumn<QString>("folder");  // the ChatGPT account's folder name, hand-edited
    QTest::addColumn<QString>("command"); // the line offered for pasting

    // clang-format off
    QTest::newRow("made by Tovali") << "ChatGPT-Work_2" << "CODEX_HOME=\"$HOME/.codex-Work_2\" codex";
    QTest::newRow("accented, made by Tovali") << "ChatGPT-Zoë" << "CODEX_HOME=\"$HOME/.codex-Zoë\" codex";
    QTest::newRow("command substitution") << "ChatGPT-$(touch pwned)" << "CODEX_HOME=\"$HOME/\"'.codex-$(touch pwned)' codex";
    QTest::newRow("backticks and variables") << "ChatGPT-`touch pwned`$USER" << "CODEX_HOME=\"$HOME/\"'.codex-`touch pwned`$USER' codex";
    QTest::newRow("history and backslash") << "ChatGPT-a!!b\\c" << "CODEX_HOME=\"$HOME/\"'.codex-a!!b\\c' codex";
    QTest::newRow("single quote") << "ChatGPT-it's'; touch pwned; '" << "CODEX_HOME=\"$HOME/\"'.codex-it'\\''s'\\''; touch pwned; '\\''' codex";
    QTest::newRow("spaces and a newline") << "ChatGPT-a b\nc" << "CODEX_HOME=\"$HOME/\"'.codex-a b\nc' codex";
    // clang-format on
}

void TestProfile::codexCommandInShells()
{
    QFETCH(QString, folder);
    QFETCH(QString, command);
    TestEnv env;
    const Profile p{QUuid::createUuid(), "Name", folder, AppKind::chatgpt};
    QCOMPARE(p.codexCommand(), command);

    // Pasted into a shell, it names exactly the account's Codex home and runs nothing else.
    const QString codex = env.bin() + "/codex";
    TestEnv::write(codex, "#!/bin/sh\nprintf '%s' \"$CODEX_HOME\" > \"$OUT\"\n");
    QFile::setPermissions(codex, QFile::permissions(codex) | QFile::ExeOwner);
    for (const QStringList& shell : {QStringList{"sh", "-c", command},
                                     QStringList{"bash", "--norc", "--noprofile", "-i"}}) {
        const QString out = env.root() + "/codex-home.txt";
        QFile::remove(out);
        QProcess run;
        run.setWorkingDirectory(env.root());
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("OUT", out);
        run.setProcessEnvironment(e);
        run.start(shell.first(), shell.mid(1));
        // The interactive shell reads the line as if typed, with history expansion on.
        if (shell.contains("-i"))
            run.write((command + "\nexit\n").toUtf8());
        run.closeWriteChannel();
        QVERIFY(run.waitForFinished(10000));
        QCOMPARE(QString::fromUtf8(TestEnv::read(out)), *p.codexHome());
        QVERIFY2(!QFileInfo::exists(env.root() + "/pwned"), qPrintable(shell.first()));
    }
}

QTEST_GUILESS_MAIN(TestProfile)
#include "tst_profile.moc"
