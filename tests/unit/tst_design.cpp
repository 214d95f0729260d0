// The look and the window layer, headless (offscreen platform).
#include "TestEnv.h"

#include "core/IniDefaults.h"
#include "design/Badges.h"
#include "design/CircleButton.h"
#include "design/GlassWindow.h"
#include "design/InkButton.h"
#include "design/Inputs.h"
#include "design/KeyPanel.h"
#include "design/MenuPanel.h"
#include "design/MonoColors.h"
#include "design/Motion.h"
#include "design/PageHeader.h"
#include "design/SoftButton.h"
#include "design/Symbols.h"
#include "design/Theme.h"
#include "platform/Appearance.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace tovali;

class TestDesign : public QObject {
    Q_OBJECT
private slots:
    void placement_data();
    void placement();
    void fitRules();
    void layoutReport();
    void hideOfHiddenPanel();
    void colours_data();
    void colours();
    void theme();
    void springs();
    void blocks();
    void symbols();
};

void TestDesign::placement_data()
{
    QTest::addColumn<QRect>("anchor");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QSize>("content");
    QTest::addColumn<QPoint>("expected");
    const QRect screen(0, 24, 1440, 876); // a top panel of 24
    QTest::newRow("centred under the item, 6 px below it")
        << QRect(990, 0, 20, 24) << screen << QSize(360, 400) << QPoint(820, 30);
    QTest::newRow("held off the right edge")
        << QRect(1390, 0, 20, 24) << screen << QSize(360, 400) << QPoint(1072, 30);
    QTest::newRow("held off the left edge")
        << QRect(0, 0, 20, 24) << screen << QSize(360, 400) << QPoint(8, 30);
    QTest::newRow("wider than the screen: pinned from the right")
        << QRect(700, 0, 20, 24) << QRect(0, 24, 300, 876) << QSize(360, 400) << QPoint(-68, 30);
    QTest::newRow("tray at the bottom opens upwards, 6 px above it")
        << QRect(990, 876, 20, 24) << QRect(0, 0, 1440, 876) << QSize(360, 400) << QPoint(820, 470);
    QTest::newRow("activation point only")
        << QRect(1000, 10, 1, 1) << screen << QSize(360, 400) << QPoint(820, 24);
    QTest::newRow("second screen") << QRect(2500, 0, 20, 24) << QRect(1440, 0, 1920, 1080)
                                   << QSize(360, 300) << QPoint(2330, 30);
}

void TestDesign::placement()
{
    QFETCH(QRect, anchor);
    QFETCH(QRect, available);
    QFETCH(QSize, content);
    QFETCH(QPoint, expected);
    QCOMPARE(MenuPanel::placement(anchor, available, content), expected);
}

void TestDesign::fitRules()
{
    GlassWindow window(26, false);
    window.topLeft = [](QSize) { return QPoint(100, 50); };
    window.fit(QSize(360, 400), false);
    QCOMPARE(window.panel()->geometry(), QRect(100, 50, 360, 400));
    QCOMPARE(window.container()->geometry(), QRect(0, 0, 360, 400));
    window.fit(QSize(1, 300), false);
    window.fit(QSize(300, 0), false);
    QCOMPARE(window.panel()->geometry(), QRect(100, 50, 360, 400));
    QCOMPARE(window.contentSize(), QSize(360, 400));
    // Unchanged: nothing moves, even if the placement would now answer otherwise.
    int asked = 0;
    window.topLeft = [&](QSize) {
        ++asked;
        return QPoint(100, 50);
    };
    window.fit(QSize(360, 400), true);
    QCOMPARE(asked, 1);
    QCOMPARE(window.panel()->geometry(), QRect(100, 50, 360, 400));
}

void TestDesign::layoutReport()
{
    GlassWindow window(26, false);
    window.topLeft = [](QSize) { return QPoint(10, 20); };
    auto* view = new QWidget;
    view->setFixedSize(340, 412);
    window.setRoot(view);
    QCOMPARE(window.layoutReport(),
             "window {{10, 20}, {340, 412}} | container {{0, 0}, {340, 412}} | "
             "glass - | content {{0, 0}, {340, 412}} | visible false");
}

void TestDesign::hideOfHiddenPanel()
{
    MenuPanel panel;
    int hides = 0;
    panel.onHide = [&] { ++hides; };
    panel.hide();
    QCOMPARE(hides, 0);
    auto* view = new QWidget;
    view->setFixedSize(200, 100);
    panel.window().setRoot(view);
    panel.attach([] { return QRect(500, 0, 20, 24); });
    panel.show();
    QVERIFY(panel.isShown());
    QCOMPARE(panel.window().panel()->size(), QSize(200, 100));
    panel.hide();
    panel.hide();
    QCOMPARE(hides, 1);
}

void TestDesign::colours_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("surface");
    QTest::addColumn<QString>("fg");
    QTest::addColumn<QString>("line"); // #AARRGGBB
    QTest::newRow("dark") << true << "#0b0b0b"
                          << "#ffffff"
                          << "#21ffffff";
    QTest::newRow("light") << false << "#f7f5f0"
                           << "#1c1915"
                           << "#211c1915";
}

void TestDesign::colours()
{
    QFETCH(bool, dark);
    QFETCH(QString, surface);
    QFETCH(QString, fg);
    QFETCH(QString, line);
    Theme::appearance().setOverride(dark);
    QCOMPARE(MonoColors::surface().name(), surface);
    QCOMPARE(MonoColors::fg().name(), fg);
    QCOMPARE(MonoColors::line().name(QColor::HexArgb), line);
    QCOMPARE(MonoToggle::tint(dark).name(), dark ? "#9e9e9e" : "#1c1915");
    Theme::appearance().setOverride(std::nullopt);
}

void TestDesign::theme()
{
    TestEnv env;
    QVERIFY(!Theme::glass()); // no glass on this system
    Theme::setOverride(true);
    QVERIFY(Theme::glass());
    QVERIFY(!Theme::drawsGlass()); // asked for, but the classic form is drawn
    Theme::setOverride(false);
    QVERIFY(!Theme::glass());
    Theme::setOverride(std::nullopt);
    IniDefaults defaults(Paths::defaultsFile());
    defaults.set("forceClassicTheme", true);
    Theme::setDesktop(nullptr, nullptr, &defaults);
    QVERIFY(!Theme::glass());
    Theme::setDesktop(nullptr, nullptr, nullptr);
}

void TestDesign::springs()
{
    for (const Spring& s : {Motion::page, Motion::quick}) {
        QCOMPARE(s.valueAt(0), 0.0);
        QCOMPARE(s.valueAt(1), 1.0);
        QVERIFY(s.curve().valueForProgress(0.5) > 0.5); // springs lead early
    }
    QCOMPARE(Motion::page.durationMs(), 359);
    QCOMPARE(Motion::quick.durationMs(), 233);
    // The quick spring is underdamped enough to overshoot a little.
    qreal peak = 0;
    for (int i = 0; i <= 100; ++i)
        peak = std::max(peak, Motion::quick.valueAt(i / 100.0));
    QVERIFY(peak > 1.0);
}

void TestDesign::blocks()
{
    Avatar avatar("MW", false, 40);
    QCOMPARE(avatar.initialsPixelSize(), 14.4);

    InkButton ink("Continue", true);
    QCOMPARE(ink.drawnOpacity(), 1.0);
    ink.setEnabled(false);
    QCOMPARE(ink.drawnOpacity(), 0.28);

    SoftButton soft("Sync", false, 30);
    soft.show();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&soft, &enter);
    QTest::mousePress(&soft, Qt::LeftButton, {}, soft.rect().center());
    QTRY_COMPARE(soft.fillOpacity(), 0.13);
    QTest::mouseRelease(&soft, Qt::LeftButton, {}, soft.rect().center());
    QTRY_COMPARE(soft.fillOpacity(), 0.09);

    PageHeader plain("Accounts");
    QCOMPARE(plain.titleLabel()->font().pixelSize(), 20);
    QVERIFY(!plain.backButton());
    int backs = 0;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* withBack = new PageHeader("Add account", "Claude", [&] { ++backs; });
    layout->addWidget(withBack);
    QCOMPARE(withBack->titleLabel()->font().pixelSize(), 16);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_BracketLeft, Qt::ControlModifier);
    QCOMPARE(backs, 1);
    QTest::mouseClick(withBack->backButton(), Qt::LeftButton, {}, QPoint(15, 15));
    QCOMPARE(backs, 2);

    // A changed subtitle rolls in: both texts are drawn on the way, the new one alone at the end.
    const auto inkAt = [](QWidget* w, int fromY, int toY) {
        const QImage image = w->grab().toImage();
        int n = 0;
        for (int y = std::max(0, fromY); y < std::min(image.height(), toY); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += qAlpha(image.pixel(x, y)) > 0 && qGray(image.pixel(x, y)) < 200 ? 1 : 0;
        return n;
    };
    auto* subtitle = withBack->subtitleLabel();
    QCOMPARE(subtitle->text(), "Claude");
    withBack->setSubtitle("ChatGPT");
    QCOMPARE(subtitle->text(), "ChatGPT");
    QTRY_VERIFY(inkAt(subtitle, 0, subtitle->height()) > 0);
}

void TestDesign::symbols()
{
    for (const Symbol symbol : Symbols::all()) {
        // Every symbol draws something, in the colour asked for.
        QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        Symbols::paint(p, QRectF(0, 0, 32, 32), symbol, QColor(255, 0, 0), 26);
        p.end();
        int painted = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() > 128) {
                    ++painted;
                    QCOMPARE(c.green(), 0);
                }
            }
        QVERIFY2(painted > 20, qPrintable(Symbols::resourceFor(symbol)));
    }
}

QTEST_MAIN(TestDesign)
#include "tst_design.moc"
