// The panel window under a real X server and window manager: activation, Escape, outside
// deactivation and alerts.
#include "design/Alerts.h"
#include "design/KeyPanel.h"
#include "design/MenuPanel.h"
#include "design/Theme.h"
#include "platform/DesktopWindows.h"
#include "platform/linux/LinuxPlatform.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

using namespace tovali;

namespace {

// A panel with a text field to type into, attached at the top of the screen.
struct Shown {
    MenuPanel panel;
    QLineEdit* field = nullptr;
    int hides = 0;
    Shown()
    {
        auto* view = new QWidget;
        auto* l = new QVBoxLayout(view);
        field = new QLineEdit;
        l->addWidget(field);
        view->setFixedSize(300, 120);
        panel.window().setRoot(view);
        panel.attach([] { return QRect(600, 0, 20, 24); });
        panel.onHide = [this] { ++hides; };
    }
    bool show()
    {
        panel.show();
        return QTest::qWaitForWindowActive(panel.window().panel());
    }
};

// Acts on the next alert once it is up and has the focus, looking every few milliseconds; after
// ten seconds it acts on whatever alert there is, so that a test never hangs on one. The flag
// tells whether the alert had the focus.
std::shared_ptr<bool> whenAlertIsUp(std::function<void(QWidget*)> act)
{
    auto focused = std::make_shared<bool>(false);
    auto* poll = new QTimer;
    auto waited = std::make_shared<QElapsedTimer>();
    waited->start();
    QObject::connect(poll, &QTimer::timeout, [poll, waited, focused, act] {
        QWidget* modal = QApplication::activeModalWidget();
        *focused = modal && modal->isActiveWindow();
        if (!*focused && !(modal && waited->hasExpired(10000)))
            return;
        poll->stop();
        poll->deleteLater();
        act(modal);
    });
    poll->start(10);
    return focused;
}

} // namespace

class TestWindowsLive : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void placedAndFaded();
    void escape_data();
    void escape();
    void escapeInAnotherWindow();
    void outsideDeactivationHides();
    void alertKeepsPanelAndGivesItBack_data();
    void alertKeepsPanelAndGivesItBack();
    void alertWithoutPanel();

private:
    std::unique_ptr<DesktopWindows> m_desktop;
};

void TestWindowsLive::initTestCase()
{
    if (QGuiApplication::platformName() != "xcb")
        QSKIP("needs the X server of scripts/test.sh");
    // The windows get the desktop's means, as in the application.
    m_desktop = createDesktopWindows();
    Theme::setDesktop(nullptr, m_desktop.get(), nullptr);
}

void TestWindowsLive::placedAndFaded()
{
    Shown s;
    QVERIFY(s.show());
    KeyPanel* p = s.panel.window().panel();
    QTRY_COMPARE(p->geometry(), QRect(460, 30, 300, 120));
    QTRY_COMPARE(p->windowOpacity(), 1.0);
    QVERIFY(s.panel.window().layoutReport().endsWith("visible true"));
    // Growing content grows the window downwards, its top edge fixed.
    s.panel.window().hostView()->findChild<QWidget*>()->setFixedSize(300, 200);
    QTRY_COMPARE(p->geometry(), QRect(460, 30, 300, 200));
}

void TestWindowsLive::escape_data()
{
    QTest::addColumn<bool>("handled");
    // clang-format off
    QTest::newRow("nothing to cancel: hides") << false;
    QTest::newRow("the page cancels something: stays") << true;
    // clang-format on
}

void TestWindowsLive::escape()
{
    QFETCH(bool, handled);
    Shown s;
    int asked = 0;
    s.panel.onEscape = [&] {
        ++asked;
        return handled;
    };
    QVERIFY(s.show());
    s.field->setFocus();
    s.field->setText("x");
    QTest::keyClick(s.field, Qt::Key_Escape);
    QCOMPARE(asked, 1);
    QCOMPARE(s.panel.isShown(), handled);
    QCOMPARE(s.hides, handled ? 0 : 1);
}

void TestWindowsLive::escapeInAnotherWindow()
{
    Shown s;
    int asked = 0;
    s.panel.onEscape = [&] {
        ++asked;
        return false;
    };
    QVERIFY(s.show());
    // Another window of Tovali's is in front: its Escape is its own.
    QLineEdit other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QTest::keyClick(&other, Qt::Key_Escape);
    QCOMPARE(asked, 0);
}

void TestWindowsLive::outsideDeactivationHides()
{
    Shown s;
    QVERIFY(s.show());
    QWidget elsewhere;
    elsewhere.resize(200, 100);
    elsewhere.show();
    elsewhere.activateWindow();
    QTRY_COMPARE(s.hides, 1);
    QVERIFY(!s.panel.isShown());
}

void TestWindowsLive::alertKeepsPanelAndGivesItBack_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("confirmed");
    // clang-format off
    QTest::newRow("confirmed with Return") << int(Qt::Key_Return) << true;
    QTest::newRow("Escape cancels") << int(Qt::Key_Escape) << false;
    // clang-format on
}

void TestWindowsLive::alertKeepsPanelAndGivesItBack()
{
    QFETCH(int, key);
    QFETCH(bool, confirmed);
    Shown s;
    QVERIFY(s.show());
    const auto focused =
        whenAlertIsUp([key](QWidget* alert) { QTest::keyClick(alert, Qt::Key(key)); });
    QCOMPARE(Alerts::confirm("Remove “Work”?", "Its folder stays on this computer.", "Remove"),
             confirmed);
    // The alert took the focus from the panel without closing it, and gave it back.
    QVERIFY(*focused);
    QCOMPARE(s.hides, 0);
    QVERIFY(s.panel.isShown());
    QTRY_VERIFY(s.panel.window().panel()->isActiveWindow());
}

void TestWindowsLive::alertWithoutPanel()
{
    QMessageBox box;
    box.setText("Something");
    Alerts::addButton(box, "OK");
    Alerts::addButton(box, "Other");
    const auto focused = whenAlertIsUp([](QWidget* alert) {
        for (QAbstractButton* button : alert->findChildren<QAbstractButton*>()) {
            if (button->text() == "Other")
                button->click();
        }
    });
    QCOMPARE(Alerts::run(box), 1001);
    QVERIFY(*focused);
}

QTEST_MAIN(TestWindowsLive)
#include "tst_windows_live.moc"
