// The switcher's view and window on the offscreen platform, set up with two screens: sizes and
// texts, keys through the real field, input methods, the pointer, the selection's animation, and
// where the window opens.
#include "TestEnv.h"
#include "unit/FakePlatform.h"

#include "core/ProfileFile.h"
#include "core/ProfileStore.h"
#include "design/Badges.h"
#include "design/GlassWindow.h"
#include "design/KeyPanel.h"
#include "design/MenuPanel.h"
#include "design/OutsideClickMonitor.h"
#include "launcher/Launcher.h"
#include "switcher/SwitcherModel.h"
#include "switcher/ui/SearchField.h"
#include "switcher/ui/SwitcherController.h"
#include "switcher/ui/SwitcherRow.h"
#include "switcher/ui/SwitcherStyle.h"
#include "switcher/ui/SwitcherView.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QScreen>
#include <QSignalSpy>

#include <memory>

using namespace tovali;

namespace {

// The accounts behind a view: names in display order, "G:" for ChatGPT, "*" running, "!" in front.
struct Accounts {
    TestEnv env;
    FakeClock clock;
    FakeProcessTable processes;
    FakeWindows windows;
    std::unique_ptr<ProfileStore> store;
    std::unique_ptr<Launcher> launcher;

    explicit Accounts(const QString& described)
    {
        QList<Profile> list;
        qint64 pid = 100;
        for (QString entry : described.split(',', Qt::SkipEmptyParts)) {
            const bool front = entry.endsWith('!');
            const bool running = front || entry.endsWith('*');
            entry.remove('!').remove('*');
            const AppKind kind = entry.startsWith("G:") ? AppKind::chatgpt : AppKind::claude;
            entry.remove("G:");
            const Profile p{QUuid::createUuid(), entry, displayName(kind) + "-" + entry, kind};
            list.append(p);
            if (running)
                processes.add(desktopId(kind), ++pid,
                              {"/app", "--user-data-dir=" + p.dataFolder()});
            if (front)
                windows.front = pid;
        }
        TestEnv::write(Paths::storeFile(), ProfileFile::encode(list));
        store = std::make_unique<ProfileStore>(TestEnv::apps());
        launcher = std::make_unique<Launcher>(
            Launcher::Platform{&processes, &TestEnv::apps(), &clock, nullptr, &windows});
    }
};

// A view on its own window, active, drawing a model whose callbacks are written down.
struct Shown {
    Accounts accounts;
    SwitcherModel model;
    SwitcherView view;
    QStringList calls;

    explicit Shown(const QString& described)
        : accounts(described), model(*accounts.store, *accounts.launcher)
    {
        model.pick = [this](const Profile& p) { calls.append("pick:" + p.name); };
        model.create = [this](const QString& name) { calls.append("create:" + name); };
        model.dismiss = [this] { calls.append("dismiss"); };
        view.setModel(&model);
        model.appear();
        view.show();
        view.activateWindow();
        view.field()->setFocus();
    }
    bool ready() { return QTest::qWaitForWindowActive(&view) && view.field()->hasFocus(); }
    // "title" per shown row, ">" before the selected one.
    QString rows() const
    {
        QStringList out;
        for (SwitcherRow* row : view.rows())
            out.append((row->row().selected ? ">" : "") + row->row().title);
        return out.join(',');
    }
};

void press(QWidget* w, const QString& key)
{
    // "Tab", "Down", "Ctrl+3" …; "Ctrl+\"@12": the key as a platform reports it, with the code of
    // the physical key pressed (QTest's clicks carry none).
    const QKeySequence sequence(key.section('@', 0, 0));
    const QKeyCombination combo = sequence[0];
    if (!key.contains('@')) {
        QTest::keyClick(w, combo.key(), combo.keyboardModifiers());
        return;
    }
    const quint32 scanCode = key.section('@', 1).toUInt();
    const QString text = QKeySequence(combo.key()).toString();
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent event(type, combo.key(), combo.keyboardModifiers(), scanCode, 0, 0, text);
        QApplication::sendEvent(w, &event);
    }
}

// What the widget draws on a transparent ground, its children included.
QImage drawn(QWidget* w)
{
    QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    w->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

QStringList keyCapTexts(const QWidget* w)
{
    QStringList texts;
    for (const KeyCap* cap : w->findChildren<KeyCap*>())
        if (cap->isVisibleTo(w))
            texts.append(cap->text());
    return texts;
}

} // namespace

class TestSwitcherView : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void layout_data();
    void layout();
    void keysThroughField_data();
    void keysThroughField();
    void inputMethodCommits();
    void pointer();
    void selectionAnimates();
    void placement_data();
    void placement();
    void freshModelEveryShowing();
};

void TestSwitcherView::initTestCase()
{
    QCOMPARE(QGuiApplication::screens().size(), 2);
}

void TestSwitcherView::layout_data()
{
    QTest::addColumn<QString>("accounts");
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("height");
    QTest::addColumn<QStringList>("caps"); // key caps in the rows, in order

    // search 62 + line 1 + list (8 + rows × 58 + gaps × 2 + 8) + footer 40
    // clang-format off
    QTest::newRow("nothing to list: the empty text") << "Work" << "<no model>" << 0 << 62 + 1 + 8 + 56 + 8 + 40 << QStringList{};
    QTest::newRow("three accounts") << "Work,Home,G:Gpt" << "" << 3 << 62 + 1 + 8 + 3 * 58 + 2 * 2 + 8 + 40 << QStringList{"Ctrl+1", "Ctrl+2", "Ctrl+3"};
    QTest::newRow("no match: the create row alone") << "Work" << "zz" << 1 << 62 + 1 + 8 + 58 + 8 + 40 << QStringList{};
    QTest::newRow("ten accounts: nine badges") << "A,B,C,D,E,F,G,H,I,Jo" << "" << 10 << 62 + 1 + 8 + 10 * 58 + 9 * 2 + 8 + 40 << QStringList{"Ctrl+1", "Ctrl+2", "Ctrl+3", "Ctrl+4", "Ctrl+5", "Ctrl+6", "Ctrl+7", "Ctrl+8", "Ctrl+9"};
    // clang-format on
}

void TestSwitcherView::layout()
{
    QFETCH(QString, accounts);
    QFETCH(QString, query);
    QFETCH(int, rows);
    QFETCH(int, height);
    QFETCH(QStringList, caps);
    Shown s(accounts);
    QVERIFY(s.ready());
    // A store always holds an account, so only a view without a model has no rows at all.
    if (query == "<no model>")
        s.view.setModel(nullptr);
    else
        QTest::keyClicks(s.view.field(), query);
    s.view.adjustSize();

    const auto& st = st::switcher;
    QCOMPARE(s.view.size(), QSize(520, height));
    QCOMPARE(s.view.sizeHint(), QSize(520, height));
    QCOMPARE(s.view.searchRow()->geometry(), QRect(0, 0, 520, 62));
    QCOMPARE(s.view.footer()->geometry(), QRect(0, height - 40, 520, 40));
    QCOMPARE(s.view.emptyText()->isVisible(), rows == 0);
    if (rows == 0)
        QCOMPARE(s.view.emptyText()->geometry(), QRect(8, 8, 504, 56));
    const QList<SwitcherRow*> shown = s.view.rows();
    QCOMPARE(shown.size(), rows);
    for (int i = 0; i < rows; ++i)
        QCOMPARE(shown[i]->geometry(), QRect(8, 8 + i * (58 + 2), 504, st.rowHeight));
    for (SwitcherRow* row : shown)
        QVERIFY(row->row().isCreate == !row->avatar()->isVisible());

    QCOMPARE(keyCapTexts(s.view.searchRow()), QStringList{"esc"});
    QCOMPARE(keyCapTexts(s.view.footer()), (QStringList{"↑↓", "↩", "Ctrl+1–9"}));
    QCOMPARE(keyCapTexts(s.view.list()), caps);
    // The hints are never squeezed; the footer's closing words may shorten, but stay readable.
    // They stand 14 apart.
    QList<QWidget*> hints;
    for (KeyCap* cap : s.view.footer()->findChildren<KeyCap*>()) {
        QWidget* hint = cap->parentWidget();
        QVERIFY2(hint->width() >= hint->sizeHint().width(), qPrintable(cap->text()));
        hints.append(hint);
    }
    QCOMPARE(hints.size(), 3);
    for (int i = 0; i + 1 < hints.size(); ++i)
        QCOMPARE(hints[i + 1]->x() - (hints[i]->x() + hints[i]->width()), 14);
    QWidget* closing = s.view.footer()->findChildren<QWidget*>().constLast();
    QCOMPARE(closing->accessibleName(), "Type a new name to add an account");
    QVERIFY(closing->width() > closing->sizeHint().width() * 0.8);
    QCOMPARE(closing->geometry().right(), 520 - 20 - 1);
}

void TestSwitcherView::keysThroughField_data()
{
    QTest::addColumn<QString>("accounts");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("text");  // in the field afterwards
    QTest::addColumn<QString>("rows");  // shown rows, ">" before the selected one
    QTest::addColumn<QString>("calls"); // callbacks, in order

    const QString three = "Work!,Home,Workshop";
    // clang-format off
    QTest::newRow("opening skips the front account") << three << QStringList{} << "" << "Work,>Home,Workshop" << "";
    QTest::newRow("typing narrows, Tab and arrows stay out of the text") << three << QStringList{"text:wo", "Tab", "Down", "Up"} << "wo" << "Work,>Workshop,Add “wo”" << "";
    QTest::newRow("Return opens the selected account") << three << QStringList{"text:h", "Return"} << "h" << ">Home,Workshop,Add “h”" << "pick:Home";
    QTest::newRow("Enter on the keypad too") << three << QStringList{"Down", "Enter"} << "" << "Work,Home,>Workshop" << "pick:Workshop";
    QTest::newRow("Return on the create row") << three << QStringList{"text: Team ", "Up", "Return"} << " Team " << ">Add “Team”" << "create:Team";
    QTest::newRow("Escape dismisses, the text stays") << three << QStringList{"text:x", "Escape"} << "x" << ">Add “x”" << "dismiss";
    QTest::newRow("Ctrl+3 reaches the third account whatever the filter") << three << QStringList{"text:ho", "Ctrl+3"} << "ho" << ">Home,Workshop,Add “ho”" << "pick:Workshop";
    QTest::newRow("Ctrl+digit beyond the list does nothing") << three << QStringList{"Ctrl+4", "Ctrl+9"} << "" << "Work,>Home,Workshop" << "";
    QTest::newRow("French layout: Ctrl with the key of 3 (a quote there)") << three << QStringList{"text:ho", "Ctrl+\"@12"} << "ho" << ">Home,Workshop,Add “ho”" << "pick:Workshop";
    // clang-format on
}

void TestSwitcherView::keysThroughField()
{
    QFETCH(QString, accounts);
    QFETCH(QStringList, keys);
    QFETCH(QString, text);
    QFETCH(QString, rows);
    QFETCH(QString, calls);
    Shown s(accounts);
    QVERIFY(s.ready());
    for (const QString& key : keys) {
        if (key.startsWith("text:"))
            QTest::keyClicks(s.view.field(), key.mid(5));
        else if (key == "Enter")
            QTest::keyClick(s.view.field(), Qt::Key_Enter, Qt::KeypadModifier);
        else
            press(s.view.field(), key);
    }
    QCOMPARE(s.view.field()->text(), text);
    QCOMPARE(s.model.query(), text);
    QCOMPARE(s.rows(), rows);
    QCOMPARE(s.calls.join(';'), calls);
    QVERIFY(s.view.field()->hasFocus());
}

void TestSwitcherView::inputMethodCommits()
{
    Shown s("Émile,Eve");
    QVERIFY(s.ready());
    QWidget* target = qApp->focusWidget();
    QCOMPARE(target, s.view.field());
    QVERIFY(target->testAttribute(Qt::WA_InputMethodEnabled));

    // A composition in progress is not part of the query…
    QInputMethodEvent preedit("´", {});
    QCoreApplication::sendEvent(target, &preedit);
    QCOMPARE(s.model.query(), QString());
    QCOMPARE(s.rows(), ">Émile,Eve");
    // …what the input method commits is.
    QInputMethodEvent commit;
    commit.setCommitString("é");
    QCoreApplication::sendEvent(target, &commit);
    QCOMPARE(s.view.field()->text(), "é");
    QCOMPARE(s.rows(), ">Émile,Add “é”");
    press(target, "Return");
    QCOMPARE(s.calls, QStringList{"pick:Émile"});
}

void TestSwitcherView::pointer()
{
    Shown s("Work,Home,Workshop");
    QVERIFY(s.ready());
    QList<SwitcherRow*> rows = s.view.rows();
    // The pointer entering without moving (the window opened under it) selects nothing.
    QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), QPointF(20, 20));
    QCoreApplication::sendEvent(rows[2], &enter);
    QCOMPARE(s.model.selection(), 0);
    // Moving over a row selects it.
    QTest::mouseMove(rows[2], QPoint(100, 20));
    QTRY_COMPARE(s.model.selection(), 2);
    QTest::mouseMove(rows[1], QPoint(300, 30));
    QTRY_COMPARE(s.model.selection(), 1);
    // A click anywhere on a row acts on it: the badge's corner too.
    QTest::mouseClick(rows[0], Qt::LeftButton, {}, QPoint(rows[0]->width() - 16, 29));
    QCOMPARE(s.calls, QStringList{"pick:Work"});

    QTest::keyClicks(s.view.field(), "  New one ");
    rows = s.view.rows();
    QCOMPARE(rows.size(), 1);
    QTest::mouseClick(rows[0], Qt::LeftButton);
    QCOMPARE(s.calls, (QStringList{"pick:Work", "create:New one"}));
    QVERIFY(s.view.field()->hasFocus()); // clicks never take the focus from the field
}

void TestSwitcherView::selectionAnimates()
{
    Shown s("Work,Home");
    QVERIFY(s.ready());
    const QList<SwitcherRow*> rows = s.view.rows();
    QCOMPARE(rows[0]->highlight(), 1.0);
    QCOMPARE(rows[1]->highlight(), 0.0);
    const QImage before = drawn(rows[1]);

    press(s.view.field(), "Down");
    // The quick spring moves both highlights; neither has jumped.
    QVERIFY(rows[1]->highlight() < 1.0);
    QVERIFY(rows[0]->highlight() > 0.0);
    QTRY_COMPARE(rows[1]->highlight(), 1.0);
    QTRY_COMPARE(rows[0]->highlight(), 0.0);

    // Selected, the row shows its fill and the return symbol, which was not drawn before.
    const QImage after = drawn(rows[1]);
    const QRect symbol = rows[1]->returnSymbolRect().toAlignedRect();
    const auto inkIn = [&](const QImage& image) {
        int ink = 0;
        for (int y = symbol.top(); y <= symbol.bottom(); ++y)
            for (int x = symbol.left(); x <= symbol.right(); ++x)
                ink = std::max(ink, qAlpha(image.pixel(x, y)));
        return ink;
    };
    QCOMPARE(inkIn(before), 0);
    QVERIFY(inkIn(after) > 100);
    QVERIFY(qAlpha(after.pixel(2, 29)) > 0); // the fill reaches the row's edge
    QCOMPARE(qAlpha(before.pixel(2, 29)), 0);
}

void TestSwitcherView::placement_data()
{
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QPoint>("topLeft");
    // Screens: 1600 × 1000 at (0, 0), the main one; 1280 × 800 at (1600, 200).
    // clang-format off
    QTest::newRow("first screen") << QPoint(100, 900) << QPoint(800 - 260, 0 + 200);
    QTest::newRow("second screen") << QPoint(2000, 500) << QPoint(1600 + 640 - 260, 200 + 160);
    QTest::newRow("second screen's corner") << QPoint(2879, 999) << QPoint(1980, 360);
    QTest::newRow("on no screen: the main one") << QPoint(1700, 50) << QPoint(540, 200);
    // clang-format on
}

void TestSwitcherView::placement()
{
    QFETCH(QPoint, pointer);
    QFETCH(QPoint, topLeft);
    Accounts a("Work,Home");
    SwitcherController c(*a.store, *a.launcher, {});
    QCursor::setPos(pointer);
    c.show();
    KeyPanel* panel = c.window().panel();
    QVERIFY(QTest::qWaitForWindowExposed(panel));
    const int height = 62 + 1 + 8 + 2 * 58 + 2 + 8 + 40;
    QCOMPARE(panel->geometry(), QRect(topLeft, QSize(520, height)));

    // The window hangs from its top edge and stays on its screen as its rows change, wherever
    // the pointer is by then.
    QCursor::setPos(QPoint(10, 10));
    QTest::keyClicks(c.view()->field(), "xyz");
    QTRY_COMPARE(panel->geometry(), QRect(topLeft, QSize(520, height - 60)));
    c.hide();
}

void TestSwitcherView::freshModelEveryShowing()
{
    Accounts a("Work!,Home,Gone");
    QStringList created;
    SwitcherController c(*a.store, *a.launcher, [&](const QString& name) { created.append(name); });
    QSignalSpy shown(&c, &SwitcherController::shown);
    KeyPanel* panel = c.window().panel();
    c.show();
    QVERIFY(QTest::qWaitForWindowActive(panel));
    QVERIFY(c.view()->field()->hasFocus());
    QTest::keyClicks(c.view()->field(), "Team");
    QPointer<SwitcherModel> first = c.model();
    QCOMPARE(first->query(), "Team");
    press(c.view()->field(), "Escape");
    QVERIFY(!c.isVisible());

    // Opened again at once: the hot key sees it open while it waits for the focus to settle, and
    // a second press in that moment cancels it.
    c.toggle();
    QVERIFY(c.isVisible());
    c.toggle();
    QVERIFY(!c.isVisible());
    c.toggle();
    QTRY_COMPARE(shown.count(), 2);
    QVERIFY(panel->isVisible());
    QTRY_VERIFY(panel->isActiveWindow());
    QVERIFY(c.view()->field()->hasFocus());
    QVERIFY(c.model() != first);
    QCOMPARE(c.view()->field()->text(), QString());
    QCOMPARE(c.model()->query(), QString());
    QCOMPARE(c.model()->selection(), 1); // past the front account again
    QCOMPARE(c.view()->rows().size(), 3);

    QTest::keyClicks(c.view()->field(), " Team X  ");
    press(c.view()->field(), "Return");
    QVERIFY(!c.isVisible());
    QCOMPARE(created, QStringList{"Team X"});
    QTRY_VERIFY(!first); // the earlier models are let go
}

int main(int argc, char** argv)
{
    // Two screens side by side, the second lower down, as the offscreen platform allows.
    QTemporaryDir dir;
    const QString config = dir.path() + "/screens.json";
    TestEnv::write(config, R"({"screens": [
        {"name": "left", "x": 0, "y": 0, "width": 1600, "height": 1000, "logicalDpi": 96},
        {"name": "right", "x": 1600, "y": 200, "width": 1280, "height": 800, "logicalDpi": 96}
    ]})");
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toUtf8());
    QApplication app(argc, argv);
    TestSwitcherView test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_switcherview.moc"
