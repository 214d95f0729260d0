// Show Folder against a file manager stand-in on the private session bus, and the fallback to
// the desktop's default handler when no file manager answers.
#include "FileManagerStandin.h"
#include "TestEnv.h"

#include "platform/FileManager.h"
#include "platform/linux/LinuxPlatform.h"

#include <QGuiApplication>

using namespace tovali;

class TestFileManager : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void asksTheFileManager_data();
    void asksTheFileManager();
    void fallsBackToDefaultHandler();
};

void TestFileManager::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        QSKIP("needs the session bus of scripts/test.sh");
}

void TestFileManager::asksTheFileManager_data()
{
    QTest::addColumn<bool>("exists");
    QTest::newRow("folder in use: shown itself") << true;
    QTest::newRow("never opened: its parent, nothing created") << false;
}

void TestFileManager::asksTheFileManager()
{
    QFETCH(bool, exists);
    TestEnv env;
    const QString folder = env.configHome() + "/Claude-Work";
    if (exists)
        QDir().mkpath(folder);
    FileManagerStandin fm;
    QVERIFY(fm.start());
    const auto files = createFileManager();
    files->showFolder(folder);
    QTRY_COMPARE(fm.shown.size(), 1);
    QCOMPARE(fm.shown.first(), QUrl::fromLocalFile(exists ? folder : env.configHome()).toString());
    QCOMPARE(QFileInfo::exists(folder), exists);
}

void TestFileManager::fallsBackToDefaultHandler()
{
    // No file manager owns the name: the default handler, here an xdg-open on PATH that writes
    // down what it was given, opens the config folder for an account folder in it, whether the
    // folder exists yet or not, never the home folder above. (Qt keeps the handler it found
    // first, so both cases share one home.)
    TestEnv env;
    const QString record = env.root() + "/opened.txt";
    const QString opener = env.bin() + "/xdg-open";
    TestEnv::write(opener, ("#!/bin/sh\nprintf '%s' \"$1\" > '" + record + "'\n").toUtf8());
    QFile::setPermissions(opener, QFile::permissions(opener) | QFile::ExeOwner);
    const QString folder = env.configHome() + "/Claude-Work";
    for (const bool exists : {false, true}) {
        QFile::remove(record);
        if (exists)
            QDir().mkpath(folder);
        createFileManager()->showFolder(folder);
        QTRY_VERIFY(QFileInfo::exists(record));
        QTRY_VERIFY(!TestEnv::read(record).isEmpty());
        QCOMPARE(QUrl(QString::fromUtf8(TestEnv::read(record))).toLocalFile(), env.configHome());
        QCOMPARE(QFileInfo::exists(folder), exists);
    }
}

QTEST_MAIN(TestFileManager)
#include "tst_filemanager.moc"
