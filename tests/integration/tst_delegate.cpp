// The application delegate in this process, over a private home, the test's X server and a
// session bus of its own: what it wires between the parts.
#include "TestEnv.h"

#include "app/AppDelegate.h"
#include "core/IniDefaults.h"
#include "design/KeyPanel.h"
#include "platform/MessageBus.h"
#include "updates/Updates.h"

#include <QApplication>

using namespace tovali;

class TestDelegate : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void activatingBringsOwnWindowsForward();
};

void TestDelegate::initTestCase()
{
    if (QGuiApplication::platformName() != "xcb")
        QSKIP("needs the X server of scripts/test.sh");
}

// The updater activates Tovali just before its window shows: that window comes in front with
// the keyboard, although another window had it and the window itself did not ask for it.
void TestDelegate::activatingBringsOwnWindowsForward()
{
    TestEnv env;
    IniDefaults defaults(Paths::defaultsFile());
    AppDelegate delegate(defaults, nullptr);
    delegate.start();
    auto* updates = delegate.findChild<Updates*>();
    QVERIFY(updates);
    QVERIFY(updates->activate);

    QWidget elsewhere;
    elsewhere.setGeometry(200, 200, 400, 300);
    elsewhere.show();
    elsewhere.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&elsewhere));

    KeyPanel window(false); // as the update window is
    window.setAttribute(Qt::WA_ShowWithoutActivating);
    window.setGeometry(300, 250, 300, 200);
    updates->activate();
    window.show();
    QTRY_VERIFY(window.isActiveWindow());
}

QTEST_MAIN(TestDelegate)
#include "tst_delegate.moc"
