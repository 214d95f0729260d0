// The panel from the keyboard alone: the focus ring, the Tab chain, the account rows' keys, and
// what the rows tell assistive technology. Keys go through the window, as the desktop sends them.
#include "PanelWorld.h"

#include "design/FocusRing.h"
#include "design/Theme.h"
#include "panel/AccountRow.h"
#include "panel/ListPage.h"
#include "platform/Appearance.h"

#include <QAccessible>
#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QtTest>

using namespace tovali;

namespace {

void key(QWidget& view, Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(view.windowHandle(), k, modifiers);
}

// The ring as drawn: its pixels on the left edge, halfway down, differ from the view without it.
bool ringDrawnAround(PanelView& view, QWidget* target)
{
    FocusRing& ring = FocusRing::instance();
    QWidget* drawn = ring.ringOf(&view);
    if (ring.ringedWidget() != target || !drawn || !drawn->isVisible())
        return false;
    const QRect around = drawn->geometry();
    const QRect inner(target->mapTo(&view, QPoint(0, 0)), target->size());
    if (!around.contains(inner) || around == inner)
        return false;
    const QPoint edge(around.left() + 1, around.center().y());
    const QColor with = view.grab().toImage().pixelColor(edge * view.devicePixelRatio());
    drawn->hide();
    const QColor without = view.grab().toImage().pixelColor(edge * view.devicePixelRatio());
    drawn->show();
    return with != without;
}

} // namespace

class TestPanelKeys : public QObject {
    Q_OBJECT
private slots:
    void keyboardOnly_data();
    void keyboardOnly();
    void clickShowsNoRing();
    void rowsForAssistiveTechnology();
};

void TestPanelKeys::keyboardOnly_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TestPanelKeys::keyboardOnly()
{
    QFETCH(bool, dark);
    Theme::appearance().setOverride(dark);
    PanelWorld w;
    w.add("Work", AppKind::claude);
    const Profile home = w.add("Home", AppKind::claude);
    PanelView& view = w.make();
    view.show();
    view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    const QList<AccountRow*> rows = view.listPage()->rows();
    QCOMPARE(rows.size(), 4); // Claude, Work, Home, ChatGPT
    QCOMPARE(rows[2]->profile().name, "Home");

    // Opened from the keyboard: the first row has it, with the ring around it.
    QVERIFY(view.focusFirstAccount());
    FocusRing::instance().setKeyboardInUse(true);
    QTRY_COMPARE(QApplication::focusWidget(), rows[0]);
    QVERIFY(ringDrawnAround(view, rows[0]));

    // Down twice reaches the third account; Up and Down stop at the ends.
    key(view, Qt::Key_Up);
    QCOMPARE(QApplication::focusWidget(), rows[0]);
    key(view, Qt::Key_Down);
    key(view, Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), rows[2]);
    QVERIFY(ringDrawnAround(view, rows[2]));

    // Shift+F10 opens its menu, Escape closes it and the row keeps the keyboard.
    bool menuSeen = false;
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, &view, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        menuSeen = !menu->actions().isEmpty();
        menu->close();
        closer.stop();
    });
    closer.start();
    key(view, Qt::Key_F10, Qt::ShiftModifier);
    QTRY_VERIFY(menuSeen);
    QTRY_COMPARE(QApplication::focusWidget(), rows[2]);

    // Return opens it, and the panel closes.
    key(view, Qt::Key_Return);
    QTRY_COMPARE(w.processes.started.size(), 1);
    QVERIFY(w.processes.started[0].arguments.contains("--user-data-dir=" + home.dataFolder()));
    QCOMPARE(w.closes, 1);

    // Back along the chain from the rows reaches the header's Settings button; Space presses it.
    key(view, Qt::Key_Backtab, Qt::ShiftModifier);
    key(view, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), rows[0]);
    key(view, Qt::Key_Backtab, Qt::ShiftModifier);
    QWidget* settings = QApplication::focusWidget();
    QVERIFY(settings);
    QCOMPARE(settings->accessibleName(), "Settings");
    QVERIFY(ringDrawnAround(view, settings));
    key(view, Qt::Key_Space);
    QTRY_COMPARE(w.ui.page().kind, PanelPage::Kind::settings);
    Theme::appearance().setOverride(std::nullopt);
}

void TestPanelKeys::clickShowsNoRing()
{
    PanelWorld w;
    w.add("Work", AppKind::claude);
    PanelView& view = w.make();
    view.show();
    view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    const QList<AccountRow*> rows = view.listPage()->rows();
    // Opened by a click: the keyboard is on the first row, but no ring shows until a key.
    FocusRing::instance().setKeyboardInUse(false);
    QVERIFY(view.focusFirstAccount());
    QTRY_COMPARE(QApplication::focusWidget(), rows[0]);
    QVERIFY(!FocusRing::instance().ringedWidget());
    key(view, Qt::Key_Down);
    QCOMPARE(FocusRing::instance().ringedWidget(), rows[1]);
    // A mouse press puts it away again.
    QTest::mousePress(rows[1]->window()->windowHandle(), Qt::LeftButton, {},
                      rows[1]->mapTo(rows[1]->window(), QPoint(4, 4)));
    QVERIFY(!FocusRing::instance().ringedWidget());
}

void TestPanelKeys::rowsForAssistiveTechnology()
{
    PanelWorld w;
    const Profile work = w.add("Work", AppKind::claude);
    PanelView& view = w.make();
    view.show();
    view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    w.run(work, 40);
    AccountRow* row = view.listPage()->row(work.id);
    QVERIFY(row);
    row->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(row->hasFocus());
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(row);
    QVERIFY(a);
    QCOMPARE(a->role(), QAccessible::ListItem);
    QTRY_COMPARE(a->text(QAccessible::Name), "Work, open");
    QCOMPARE(a->text(QAccessible::Description), "Shows its Claude window");
    QVERIFY(a->state().focusable);
    QVERIFY(a->state().focused);
    QVERIFY(!a->state().disabled);
    AccountRow* other = view.listPage()->rows().value(0);
    QAccessibleInterface* b = QAccessible::queryAccessibleInterface(other);
    QCOMPARE(b->text(QAccessible::Name), other->profile().name + ", not open");
    QVERIFY(!b->state().focused);
}

QTEST_MAIN(TestPanelKeys)
#include "tst_panelkeys.moc"
