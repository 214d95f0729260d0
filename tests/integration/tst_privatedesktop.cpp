// The private desktop the tests run in holds only what the tests bring: a session bus that starts
// none of the machine's desktop services, and the tests' own fonts whatever else is installed.
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QProcess>
#include <QSettings>
#include <QtTest>

namespace {

// The names the tests' service folder lets the bus start, and the bus's own name.
QStringList ownServices()
{
    QStringList names{"org.freedesktop.DBus"};
    const QDir folder(TOVALI_SOURCE_DIR "/tests/dbus/services");
    for (const QString& file : folder.entryList({"*.service"}, QDir::Files)) {
        QSettings entry(folder.filePath(file), QSettings::IniFormat);
        names.append(entry.value("D-BUS Service/Name").toString());
    }
    names.sort();
    return names;
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

class TestPrivateDesktop : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void busStartsOnlyTheTestsServices();
    void scriptBusStartsOnlyTheTestsServices();
    void fontsAreTheTestsOwn();
};

void TestPrivateDesktop::initTestCase()
{
    if (!QDBusConnection::sessionBus().isConnected())
        QSKIP("needs the session bus of scripts/test.sh");
}

void TestPrivateDesktop::busStartsOnlyTheTestsServices()
{
    const QDBusReply<QStringList> names =
        QDBusConnection::sessionBus().interface()->activatableServiceNames();
    QVERIFY2(names.isValid(), qPrintable(names.error().message()));
    QCOMPARE(sorted(names.value()), ownServices());
}

// The bus scripts/with-desktop.sh makes for whatever it runs, started here from a caller that
// says it sits in a GNOME session on Wayland with a Qt theme of its own.
void TestPrivateDesktop::scriptBusStartsOnlyTheTestsServices()
{
    if (QStandardPaths::findExecutable("Xvfb").isEmpty())
        QSKIP("needs Xvfb, as scripts/with-desktop.sh does");
    QProcess run;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("XDG_CURRENT_DESKTOP", "GNOME");
    e.insert("WAYLAND_DISPLAY", "wayland-0");
    e.insert("QT_QPA_PLATFORMTHEME", "gnome");
    run.setProcessEnvironment(e);
    run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    run.start("bash", {TOVALI_SOURCE_DIR "/scripts/with-desktop.sh", "sh", "-c",
                       "echo \"${XDG_CURRENT_DESKTOP-unset} ${WAYLAND_DISPLAY-unset} "
                       "${QT_QPA_PLATFORMTHEME-unset} $XDG_SESSION_TYPE\"; "
                       "dbus-send --session --print-reply --dest=org.freedesktop.DBus "
                       "/org/freedesktop/DBus org.freedesktop.DBus.ListActivatableNames"});
    QVERIFY(run.waitForFinished(60000)); // a guard against a hang, not a timing check
    QCOMPARE(run.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(run.readAllStandardOutput()).split('\n');
    QCOMPARE(lines.value(0), "unset unset unset x11");
    QStringList names;
    static const QRegularExpression name(R"(^\s*string "([^"]+)\")");
    for (const QString& line : lines) {
        const QRegularExpressionMatch m = name.match(line);
        if (m.hasMatch())
            names.append(m.captured(1));
    }
    QCOMPARE(sorted(names), ownServices());
}

void TestPrivateDesktop::fontsAreTheTestsOwn()
{
    const QString config = qEnvironmentVariable("FONTCONFIG_FILE");
    QVERIFY2(config.startsWith(QDir(TOVALI_BINARY_DIR).absolutePath() + '/'), qPrintable(config));
    QVERIFY(qEnvironmentVariableIsEmpty("QT_QPA_PLATFORMTHEME"));
    // Every family there is, the generic names included, is drawn with one of the tests' fonts.
    for (const QString& family : QFontDatabase::families()) {
        const QString drawnWith = QFontInfo(QFont(family)).family();
        QVERIFY2(drawnWith.startsWith("DejaVu ") || drawnWith == "Noto Color Emoji",
                 qPrintable(family + " is drawn with " + drawnWith));
    }
    QVERIFY(QFontDatabase::families().contains("Noto Color Emoji"));
    QCOMPARE(QFontInfo(QApplication::font()).family(), "DejaVu Sans");
    QCOMPARE(QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family(),
             "DejaVu Sans Mono");
}

QTEST_MAIN(TestPrivateDesktop)
#include "tst_privatedesktop.moc"
