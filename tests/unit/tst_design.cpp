// The look and the window layer, headless (offscreen platform).
#include "TestEnv.h"

#include "core/IniDefaults.h"
#include "core/Profile.h"
#include "design/Badges.h"
#include "design/CircleButton.h"
#include "design/Corners.h"
#include "design/GlassWindow.h"
#include "design/InkButton.h"
#include "design/Inputs.h"
#include "design/KeyPanel.h"
#include "design/MenuButton.h"
#include "design/MenuPanel.h"
#include "design/MonoColors.h"
#include "design/Motion.h"
#include "design/PageHeader.h"
#include "design/SoftButton.h"
#include "design/Style.h"
#include "design/Surfaces.h"
#include "design/Symbols.h"
#include "design/Theme.h"
#include "platform/Appearance.h"

#include <QAccessible>
#include <QApplication>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineF>
#include <QPainter>
#include <QPropertyAnimation>
#include <QSignalSpy>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QVBoxLayout>

using namespace tovali;

// Qt Test runs the private slots in the order declared here and calls a slot once per row of its
// _data partner. The appearance and theme overrides are set through static calls and outlive a
// single test, so the tests that set one put it back to std::nullopt as their last step, or clear
// the desktop settings they installed.
class TestDesign : public QObject {
    Q_OBJECT
private slots:
    void placement_data();
    void placement();
    void desktopPixels_data();
    void desktopPixels();
    void fitRules();
    void layoutReport();
    void hideOfHiddenPanel();
    void colours_data();
    void colours();
    void theme();
    void springs();
    void blocks();
    void symbols();
    void cornersClipChildren_data();
    void cornersClipChildren();
    void fitRunsOneCurve();
    void wrappedToggleRowHeight();
    void decorativeBlocksHidden();
    void menuSymbolInSecondary_data();
    void menuSymbolInSecondary();
    void avatarFitsItsInitials_data();
    void avatarFitsItsInitials();
};

namespace {

// A child that paints to every edge of its parent, as the switcher's footer fill does.
class Fill : public QWidget {
public:
    // Has no parent at first; adding it to a layout gives it to the surface, which then deletes
    // it.
    explicit Fill(QColor colour) : m_colour(colour) {}

protected:
    // The painter is a temporary, so painting has ended by the end of the statement.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_colour); }

private:
    QColor m_colour;
};

// A view whose wanted size is set from outside, like a page whose content grows.
class Sized : public QWidget {
public:
    // Changing this alone tells the layout nothing: updateGeometry() has to follow.
    QSize hint;
    QSize sizeHint() const override { return hint; }
};

} // namespace

void TestDesign::placement_data()
{
    QTest::addColumn<QRect>("anchor");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QSize>("content");
    QTest::addColumn<QPoint>("expected");
    // The plain case on this screen: the item's centre is 990 + 10 = 1000, half the content is
    // 180, so x is 820; the item ends at 24, plus 6 makes y 30.
    const QRect screen(0, 24, 1440, 876); // a top panel of 24
    // clang-format off
    QTest::newRow("centred under the item, 6 px below it") << QRect(990, 0, 20, 24) << screen << QSize(360, 400) << QPoint(820, 30);
    // Centred, the panel would span 1220 to 1580. Its right edge is held 8 px inside 1440, at
    // 1432, so x is 1432 - 360 = 1072.
    QTest::newRow("held off the right edge") << QRect(1390, 0, 20, 24) << screen << QSize(360, 400) << QPoint(1072, 30);
    QTest::newRow("held off the left edge") << QRect(0, 0, 20, 24) << screen << QSize(360, 400) << QPoint(8, 30);
    // Both margins cannot be kept here and the right one wins: 300 - 8 - 360 = -68, so the left
    // part runs off the screen.
    QTest::newRow("wider than the screen: pinned from the right") << QRect(700, 0, 20, 24) << QRect(0, 24, 300, 876) << QSize(360, 400) << QPoint(-68, 30);
    // The item lies below the available area, so y counts back from the item's top: 876 - 6 - 400
    // = 470.
    QTest::newRow("tray at the bottom opens upwards, 6 px above it") << QRect(990, 876, 20, 24) << QRect(0, 0, 1440, 876) << QSize(360, 400) << QPoint(820, 470);
    // The available area starts at y 0 here, yet y is still 30, because the gap is measured from
    // the item's lower edge at 24.
    QTest::newRow("second screen") << QRect(2500, 0, 20, 24) << QRect(1440, 0, 1920, 1080) << QSize(360, 300) << QPoint(2330, 30);
    // Only the point the tray was clicked at: a point on a panel means that panel's edge.
    QTest::newRow("click on a top panel: 6 px below its edge") << QRect(1000, 10, 1, 1) << screen << QSize(360, 400) << QPoint(820, 30);
    // The click at y 16 is inside the 32 px bar, so the gap starts at the bar's edge and not at
    // the point: 32 + 6 = 38.
    QTest::newRow("click on a tall top bar") << QRect(1000, 16, 1, 1) << QRect(0, 32, 1440, 868) << QSize(360, 400) << QPoint(820, 38);
    QTest::newRow("click on a bottom panel: 6 px above its edge") << QRect(1000, 888, 1, 1) << QRect(0, 0, 1440, 876) << QSize(360, 400) << QPoint(820, 470);
    // On a side panel the axes swap: x is 48 + 6 = 54, and the content is centred on the click's
    // height, 500 - 200 = 300.
    QTest::newRow("click on a left panel: beside it, centred") << QRect(20, 500, 1, 1) << QRect(48, 0, 1392, 900) << QSize(360, 400) << QPoint(54, 300);
    // x is 1400 - 6 - 360 = 1034. Centred, y would be 680 and the content would end at 1080, so it
    // is held 8 px above the bottom: 900 - 8 - 400 = 492.
    QTest::newRow("click on a right panel, low down: held inside") << QRect(1420, 880, 1, 1) << QRect(0, 0, 1400, 900) << QSize(360, 400) << QPoint(1034, 492);
    // The available area contains the click, so no edge can be inferred. The one-pixel anchor ends
    // at 11, and 11 + 6 = 17.
    QTest::newRow("click with no panel known: 6 px from the point") << QRect(1000, 10, 1, 1) << QRect(0, 0, 1440, 900) << QSize(360, 400) << QPoint(820, 17);
    // clang-format on
}

void TestDesign::placement()
{
    QFETCH(QRect, anchor);
    QFETCH(QRect, available);
    QFETCH(QSize, content);
    QFETCH(QPoint, expected);
    QCOMPARE(MenuPanel::placement(anchor, available, content), expected);
}

void TestDesign::desktopPixels_data()
{
    using Screens = QList<MenuPanel::ScreenScale>;
    // Each entry pairs a screen's rectangle with its scale. The rectangle's corner is shared by
    // both coordinate systems, but its size is in scaled units: 800 by 500 at 2x covers 1600 by
    // 1000 desktop pixels.
    QTest::addColumn<Screens>("screens");
    QTest::addColumn<QPoint>("desktop");
    QTest::addColumn<QPoint>("expected");
    const Screens one{{QRect(0, 0, 1600, 1000), 1}};
    const Screens twice{{QRect(0, 0, 800, 500), 2}};
    // Two screens side by side at 2x: the second keeps its corner at 1600 in both.
    const Screens two{{QRect(0, 0, 800, 500), 2}, {QRect(1600, 0, 640, 400), 2}};
    // clang-format off
    QTest::newRow("unscaled: the same") << one << QPoint(800, 980) << QPoint(800, 980);
    QTest::newRow("at 2x: halved") << twice << QPoint(800, 980) << QPoint(400, 490);
    // Only the offset from the screen's corner is divided: 1600 + (2000 - 1600) / 2 = 1800, and 40
    // / 2 = 20. Halving the whole point would give x 1000, left of this screen.
    QTest::newRow("second screen at 2x: from its corner") << two << QPoint(2000, 40) << QPoint(1800, 20);
    // The only screen ends at desktop pixel 1600, so x 5000 matches nothing and no scale is
    // applied.
    QTest::newRow("on no screen: as given") << twice << QPoint(5000, 40) << QPoint(5000, 40);
    // clang-format on
}

void TestDesign::desktopPixels()
{
    QFETCH(QList<MenuPanel::ScreenScale>, screens);
    QFETCH(QPoint, desktop);
    QFETCH(QPoint, expected);
    QCOMPARE(MenuPanel::fromDesktopPixels(desktop, screens), expected);
}

void TestDesign::fitRules()
{
    GlassWindow window(26, false);
    // The window asks this callback where to put its top left corner for a given size; the size
    // itself comes from fit().
    window.topLeft = [](QSize) { return QPoint(100, 50); };
    window.fit(QSize(360, 400), false);
    QCOMPARE(window.panel()->geometry(), QRect(100, 50, 360, 400));
    QCOMPARE(window.container()->geometry(), QRect(0, 0, 360, 400));
    // A width of 1 or a height of 0 is no usable content size. Both calls are dropped whole, so
    // the last good geometry and contentSize() stay.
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
    // The same size is fitted again: the position is still asked for, exactly once, and as it
    // answers 100, 50 as before the geometry stays.
    window.fit(QSize(360, 400), true);
    QCOMPARE(asked, 1);
    QCOMPARE(window.panel()->geometry(), QRect(100, 50, 360, 400));
}

void TestDesign::layoutReport()
{
    // fit() is not called in this test: setting the root view is enough for the window to take the
    // view's fixed size.
    GlassWindow window(26, false);
    window.topLeft = [](QSize) { return QPoint(10, 20); };
    auto* view = new QWidget;
    view->setFixedSize(340, 412);
    window.setRoot(view);
    // The text is compared whole, so its order, spacing and braces are part of what is checked.
    // Window coordinates are the panel's, while container and content both start at 0, 0. The
    // glass field reads "-" here, and visible is false because the panel was not shown.
    QCOMPARE(window.layoutReport(),
             "window {{10, 20}, {340, 412}} | container {{0, 0}, {340, 412}} | "
             "glass - | content {{0, 0}, {340, 412}} | visible false");
}

void TestDesign::hideOfHiddenPanel()
{
    MenuPanel panel;
    int hides = 0;
    panel.onHide = [&] { ++hides; };
    // Hiding a panel that was never shown must not run the callback.
    panel.hide();
    QCOMPARE(hides, 0);
    auto* view = new QWidget;
    view->setFixedSize(200, 100);
    panel.window().setRoot(view);
    // The anchor is given as a function and not as a fixed rectangle, and it is set before show(),
    // which has to place the panel.
    panel.attach([] { return QRect(500, 0, 20, 24); });
    panel.show();
    QVERIFY(panel.isShown());
    QCOMPARE(panel.window().panel()->size(), QSize(200, 100));
    // The callback belongs to the change from shown to hidden: the first call makes it, the second
    // finds the panel hidden already, so the count stops at 1.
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
    // clang-format off
    QTest::newRow("dark") << true << "#0b0b0b" << "#ffffff" << "#21ffffff";
    // In both rows the line is the foreground colour with alpha 0x21, which is 33 of 255 or about
    // 13 percent.
    QTest::newRow("light") << false << "#f7f5f0" << "#1c1915" << "#211c1915";
    // clang-format on
}

void TestDesign::colours()
{
    QFETCH(bool, dark);
    QFETCH(QString, surface);
    QFETCH(QString, fg);
    QFETCH(QString, line);
    // Forces the row's appearance, so that the result does not depend on the desktop's own
    // setting.
    Theme::appearance().setOverride(dark);
    QCOMPARE(MonoColors::surface().name(), surface);
    QCOMPARE(MonoColors::fg().name(), fg);
    // QColor::name() leaves out the alpha by default, and the line differs from the foreground in
    // nothing else, so the long form is asked for.
    QCOMPARE(MonoColors::line().name(QColor::HexArgb), line);
    // The tint takes the appearance as an argument. In light it equals the foreground; in dark it
    // is a mid grey instead of white.
    QCOMPARE(MonoToggle::tint(dark).name(), dark ? "#9e9e9e" : "#1c1915");
    Theme::appearance().setOverride(std::nullopt);
}

void TestDesign::theme()
{
    TestEnv env;
    QVERIFY(!Theme::glass()); // no glass on this system
    // The override changes what glass() answers but not what can be drawn, which is why
    // drawsGlass() stays false.
    Theme::setOverride(true);
    QVERIFY(Theme::glass());
    QVERIFY(!Theme::drawsGlass()); // asked for, but the classic form is drawn
    Theme::setOverride(false);
    QVERIFY(!Theme::glass());
    // The override has to go before the stored setting is tried, or glass() would go on answering
    // from the override.
    Theme::setOverride(std::nullopt);
    IniDefaults defaults(Paths::defaultsFile());
    defaults.set("forceClassicTheme", true);
    Theme::setDesktop(nullptr, nullptr, &defaults);
    QVERIFY(!Theme::glass());
    // The theme was handed a pointer to a local object, so it has to be taken back before that
    // object is destroyed at the end of the test.
    Theme::setDesktop(nullptr, nullptr, nullptr);
}

void TestDesign::springs()
{
    for (const Spring& s : {Motion::page, Motion::quick}) {
        // An animation driven by the spring starts and lands on its own end values only if the
        // curve runs from 0 to 1.
        QCOMPARE(s.valueAt(0), 0.0);
        QCOMPARE(s.valueAt(1), 1.0);
        QVERIFY(s.curve().valueForProgress(0.5) > 0.5); // springs lead early
    }
    QCOMPARE(Motion::page.durationMs(), 359);
    QCOMPARE(Motion::quick.durationMs(), 233);
    // The quick spring is underdamped enough to overshoot a little.
    qreal peak = 0;
    // Samples the curve at 101 evenly spaced points. A spring that merely settled would peak at
    // 1.0, so a larger value proves that it passes its target.
    for (int i = 0; i <= 100; ++i)
        peak = std::max(peak, Motion::quick.valueAt(i / 100.0));
    QVERIFY(peak > 1.0);
}

void TestDesign::blocks()
{
    Avatar avatar("MW", false, 40);
    // The font follows the disc: 40 * 0.36 = 14.4 pixels.
    QCOMPARE(avatar.initialsPixelSize(), 14.4);

    InkButton ink("Continue", true);
    QCOMPARE(ink.drawnOpacity(), 1.0);
    ink.setEnabled(false);
    QCOMPARE(ink.drawnOpacity(), 0.28);

    SoftButton soft("Sync", false, 30);
    soft.show();
    // The enter event is sent by hand to put the button in its hovered state. After the release
    // below it therefore settles on the hover fill of 0.09.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&soft, &enter);
    QTest::mousePress(&soft, Qt::LeftButton, {}, soft.rect().center());
    // The fill is polled, since it need not have reached its value by the time the press returns.
    QTRY_COMPARE(soft.fillOpacity(), 0.13);
    QTest::mouseRelease(&soft, Qt::LeftButton, {}, soft.rect().center());
    QTRY_COMPARE(soft.fillOpacity(), 0.09);

    // With a title alone the header uses the large 20 pixel font and has no back button; with a
    // subtitle and a callback, as below, the title shrinks to 16.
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
    // Keyboard shortcuts are matched against the active window, so the key press has to wait until
    // this one is active.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Control with the left bracket runs the same callback as the back button, once per press.
    QTest::keyClick(&window, Qt::Key_BracketLeft, Qt::ControlModifier);
    QCOMPARE(backs, 1);
    QTest::mouseClick(withBack->backButton(), Qt::LeftButton, {}, QPoint(15, 15));
    QCOMPARE(backs, 2);

    // A changed subtitle rolls in: both texts are drawn on the way, the new one alone at the end.
    const auto inkAt = [](QWidget* w, int fromY, int toY) {
        // Counts the dark pixels in a band of rows: not fully transparent and with a grey value
        // under 200. The band is clamped to the image, so rows outside it are simply left out.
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
    // The label reports the new text at once, whatever is being drawn at that moment; the ink is
    // therefore polled separately.
    QCOMPARE(subtitle->text(), "ChatGPT");
    QTRY_VERIFY(inkAt(subtitle, 0, subtitle->height()) > 0);
}

void TestDesign::symbols()
{
    for (const Symbol symbol : Symbols::all()) {
        // Every symbol draws something, in the colour asked for.
        QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so without this the count below could include
        // leftovers.
        image.fill(Qt::transparent);
        QPainter p(&image);
        Symbols::paint(p, QRectF(0, 0, 32, 32), symbol, QColor(255, 0, 0), 26);
        // Painting has to be finished before the pixels are read.
        p.end();
        int painted = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const QColor c = image.pixelColor(x, y);
                // Faint edge pixels are skipped: in a premultiplied format a low alpha leaves too
                // few steps to recover the exact colour.
                if (c.alpha() > 128) {
                    ++painted;
                    QCOMPARE(c.green(), 0);
                }
            }
        // Asks for more than 20 of the 1024 pixels, so a resource that fails to load shows up as
        // an empty image, and the message names it.
        QVERIFY2(painted > 20, qPrintable(Symbols::resourceFor(symbol)));
    }
}

void TestDesign::cornersClipChildren_data()
{
    QTest::addColumn<ClassicSurface::Backdrop>("backdrop");
    QTest::addColumn<int>("cornerAlphaMin");
    QTest::addColumn<int>("cornerAlphaMax");
    // clang-format off
    QTest::newRow("transparent: the corner is cut away") << ClassicSurface::Backdrop::Transparent << 0 << 0;
    // Both ends are inclusive, so 1 to 254 means partly transparent: neither cut away nor solid.
    QTest::newRow("shadow: the corner shows the shadow") << ClassicSurface::Backdrop::Shadow << 1 << 254;
    QTest::newRow("shaped: opaque, the X shape cuts it") << ClassicSurface::Backdrop::Shaped << 255 << 255;
    // clang-format on
}

void TestDesign::cornersClipChildren()
{
    QFETCH(ClassicSurface::Backdrop, backdrop);
    QFETCH(int, cornerAlphaMin);
    QFETCH(int, cornerAlphaMax);
    Theme::appearance().setOverride(false);
    const QColor red(255, 0, 0);
    // The radius has to agree with the one given to Corners::region() further down, where the same
    // outline is worked out again.
    ClassicSurface surface(26);
    surface.setBackdrop(backdrop);
    surface.contentLayout()->addWidget(new Fill(red));
    surface.resize(200, 120);
    // grab() lays the widget out and renders it without showing it. The conversion gives all
    // backdrops the same pixel format with plain, not premultiplied, colours.
    const QImage image = surface.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(image.size(), QSize(200, 120));

    for (const QPoint corner : {QPoint(0, 0), QPoint(199, 0), QPoint(0, 119), QPoint(199, 119)}) {
        const int alpha = qAlpha(image.pixel(corner));
        QVERIFY2(
            alpha >= cornerAlphaMin && alpha <= cornerAlphaMax,
            qPrintable(
                QStringLiteral("alpha %1 at %2,%3").arg(alpha).arg(corner.x()).arg(corner.y())));
    }
    // The child shows inside the rounded shape, right up to the arc and the line.
    QCOMPARE(image.pixelColor(100, 60), red);
    // Close to the arc: the pixel lies about 22.6 from the arc's centre at 26, 26, so it is some 3
    // px inside the radius of 26.
    QCOMPARE(image.pixelColor(10, 10), red);
    // The line is drawn above the child, not covered by it.
    QVERIFY(image.pixelColor(100, 0) != red);
    // The top line has to be fully opaque with each of the backdrops.
    QCOMPARE(qAlpha(image.pixel(100, 0)), 255);

    if (backdrop == ClassicSurface::Backdrop::Shaped) {
        // No blended pixel anywhere (it would show dark without a compositor), and the line is
        // one solid colour along every pixel of the shape's boundary.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                QCOMPARE(qAlpha(image.pixel(x, y)), 255);
        // The region comes as a set of rectangles. QRect::right() and bottom() name the last pixel
        // inside, so the loops below include them.
        const QRegion edge = Corners::edge(Corners::region(QRect(0, 0, 200, 120), 26));
        // Taken from the straight part of the top edge, this colour is the reference for the whole
        // outline, arcs included.
        const QColor solid = image.pixelColor(100, 0);
        for (const QRect& r : edge)
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    QCOMPARE(image.pixelColor(x, y), solid);
        // Without this, an outline drawn in the surface's own colour would pass the comparison
        // above while being invisible.
        QVERIFY(solid != MonoColors::surface());
    }
    Theme::appearance().setOverride(std::nullopt);
}

void TestDesign::fitRunsOneCurve()
{
    GlassWindow window(26, false);
    window.topLeft = [](QSize) { return QPoint(100, 50); };
    auto* view = new Sized;
    view->hint = QSize(300, 200);
    window.setRoot(view);
    // The window is made visible at its first size, 300 by 200, so that the growth below is a
    // resize of a shown window.
    window.panel()->show();
    QCOMPARE(window.frame(), QRect(100, 50, 300, 200));

    // The content grows: one resize starts, over 240 ms on the resize curve.
    view->hint = QSize(400, 260);
    view->updateGeometry();
    // The layout reacts to the new hint through the event loop, so the start is polled. The
    // pointer is tested first because it can still be null at that time.
    QTRY_VERIFY(window.resizeAnimation() &&
                window.resizeAnimation()->state() == QAbstractAnimation::Running);
    QPropertyAnimation* resize = window.resizeAnimation();
    QCOMPARE(resize->duration(), 240);
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.2, 0.8), QPointF(0.2, 1.0), QPointF(1, 1));
    QCOMPARE(resize->easingCurve(), curve);
    // Only the size grows; the callback gives 100, 50 for any size, so the corner stays in place.
    QCOMPARE(resize->endValue().toRect(), QRect(100, 50, 400, 260));

    // Stepped through its own time: every intermediate size reaches the view and comes back as
    // a fit, and none of them starts the curve again.
    resize->pause();
    // With the animation paused, time moves only through setCurrentTime() and the steps do not
    // depend on the machine's speed. The spy is created after the pause, so that change of state
    // is not recorded.
    QSignalSpy states(resize, &QAbstractAnimation::stateChanged);
    for (int t = 0; t <= 240; t += 24) {
        resize->setCurrentTime(t);
        // Two passes, so that events posted while the first set is handled are delivered as well
        // before the checks.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        // A restart would set the time back, so an unchanged time shows that the fit caused by
        // this step left the running curve alone.
        QCOMPARE(resize->currentTime(), t);
        // The width on the curve, within the pixel that rounding takes.
        const qreal width = 300 + 100 * curve.valueForProgress(t / 240.0);
        QVERIFY2(qAbs(window.panel()->width() - width) <= 1,
                 qPrintable(QStringLiteral("%1 at %2 ms").arg(window.panel()->width()).arg(t)));
        // The container has to follow the panel at each step and not only at the end.
        QCOMPARE(window.container()->size(), window.panel()->size());
    }
    // Its end stops it; nothing started it again on the way.
    for (const QList<QVariant>& change : states)
        QVERIFY(change.at(0).value<QAbstractAnimation::State>() != QAbstractAnimation::Running);
    // The first argument of stateChanged is the new state, which the loop above checks. Reaching
    // the full 240 ms makes a Qt animation stop itself, even when it was paused.
    QCOMPARE(resize->state(), QAbstractAnimation::Stopped);
    QCOMPARE(window.panel()->geometry(), QRect(100, 50, 400, 260));
}

void TestDesign::wrappedToggleRowHeight()
{
    const QString detail = "Copy Claude coding sessions between accounts whose windows are closed.";
    const int margin = int(st::toggleRow.vertical);
    // Never laid out before: its height for a width is known all the same.
    ToggleRow row("Share sessions", detail);
    row.setAttribute(Qt::WA_TranslucentBackground); // only the row's own ink in the image
    for (const int width : {220, 600}) {
        // The height is asked of the row before it was ever shown or painted, so it cannot rest on
        // an earlier layout.
        row.resize(width, row.heightForWidth(width));
        const QImage image = row.grab().toImage();
        QLabel* label = row.detailLabel();
        // The wrapped text is whole and the bottom margin stays clear of it.
        QCOMPARE(label->height(), label->heightForWidth(label->width()));
        // QRect::bottom() is the last row inside the label, so adding 1 gives the first row below
        // it; what remains to the row's end must be exactly the margin.
        QCOMPARE(label->geometry().bottom() + 1 + margin, row.height());
        // Only the columns up to the label's right edge are searched, which leaves out whatever
        // the row draws beside the text.
        for (int y = row.height() - margin; y < row.height(); ++y)
            for (int x = 0; x <= label->geometry().right(); ++x)
                QCOMPARE(qAlpha(image.pixel(x, y)), 0);
        // A row first shown narrow does not keep that height when it is widened.
        QCOMPARE(row.height(), ToggleRow("Share sessions", detail).heightForWidth(width));
    }
    // At 220 the detail wraps onto more lines than at 600. The loop goes from narrow to wide, so a
    // height kept from the first width would show.
    QVERIFY(row.heightForWidth(220) > row.heightForWidth(600));
}

void TestDesign::decorativeBlocksHidden()
{
    QWidget row;
    row.setAccessibleName("Work, running, Ctrl+1");
    auto* layout = new QHBoxLayout(&row);
    auto* avatar = new Avatar("W", true, 28);
    auto* cap = new KeyCap("Ctrl+1");
    auto* more = new GlassIconButton(Symbol::More, "More options for Work", {});
    auto* surface = new ClassicSurface(12);
    // The casts give the list one element type, which a braced list in a range loop needs. The
    // layout then makes the row the parent of all four.
    for (QWidget* w : {static_cast<QWidget*>(avatar), static_cast<QWidget*>(cap),
                       static_cast<QWidget*>(more), static_cast<QWidget*>(surface)})
        layout->addWidget(w);
    // Has to come before the checks: a widget that is not shown reports itself as invisible too,
    // which would hide the difference between decoration and control.
    row.show();
    QWidget* edge = nullptr;
    // The loop keeps the last direct child, so the test relies on the surface's edge coming after
    // its other children.
    for (QWidget* child : surface->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        edge = child;
    QVERIFY(edge);
    for (QWidget* decorative : {static_cast<QWidget*>(avatar), static_cast<QWidget*>(cap), edge}) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(decorative);
        QVERIFY(a);
        // Being invisible takes the widget out of what a screen reader goes through, and the empty
        // name keeps its letters from being read beside the row's own name.
        QVERIFY(a->state().invisible);
        QVERIFY(a->text(QAccessible::Name).isEmpty());
    }
    // A control keeps its name and stays in the tree.
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(more);
    QVERIFY(!button->state().invisible);
    QCOMPARE(button->text(QAccessible::Name), "More options for Work");
}

void TestDesign::menuSymbolInSecondary_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("dark") << true;
    QTest::newRow("light") << false;
}

void TestDesign::menuSymbolInSecondary()
{
    QFETCH(bool, dark);
    Theme::appearance().setOverride(dark);
    // Ordinary blending of a translucent colour over an opaque one: with alpha a, each channel is
    // top * a + below * (1 - a). The result is opaque, so it can serve as the lower colour of the
    // next call.
    const auto over = [](QColor top, QColor below) {
        const qreal a = top.alphaF();
        return QColor::fromRgbF(top.redF() * a + below.redF() * (1 - a),
                                top.greenF() * a + below.greenF() * (1 - a),
                                top.blueF() * a + below.blueF() * (1 - a));
    };
    // The colours are stacked in drawing order, first the circle's resting fill on the surface and
    // then the symbol on that circle.
    const QColor circle = over(MonoColors::primary(st::circleButton.rest), MonoColors::surface());
    const QColor expected = over(MonoColors::secondary(), circle);

    // Drawn at 2x on the surface, so the symbol's dots cover some pixels whole; the most inked
    // pixel inside the circle is then the symbol's own colour.
    MenuButton button(Symbol::More);
    QImage image(button.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(MonoColors::surface());
    // With DrawChildren alone the widget's window background is not painted, so the surface colour
    // filled in above stays underneath.
    button.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const auto distance = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
               std::abs(a.blue() - b.blue());
    };
    QColor inked = circle;
    // Looks at the middle half of the image in each direction. Its corners are about 0.35 of the
    // width from the centre, less than the 0.5 of a circle filling the button, so the outline is
    // not mistaken for the symbol.
    const QRect inner = image.rect().adjusted(image.width() / 4, image.height() / 4,
                                              -image.width() / 4, -image.height() / 4);
    for (int y = inner.top(); y <= inner.bottom(); ++y)
        for (int x = inner.left(); x <= inner.right(); ++x)
            if (distance(image.pixelColor(x, y), circle) > distance(inked, circle))
                inked = image.pixelColor(x, y);
    // The distance is summed over three channels, so 6 allows about 2 steps in each for rounding.
    QVERIFY2(distance(inked, expected) <= 6,
             qPrintable(inked.name() + " drawn, " + expected.name() + " expected"));
    Theme::appearance().setOverride(std::nullopt);
}

void TestDesign::avatarFitsItsInitials_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("initials");
    QTest::addColumn<qreal>("size");
    QTest::addColumn<bool>("scaled");
    // Four code points and seven UTF-16 units, yet one grapheme: splitting it by characters would
    // leave a broken picture.
    const QString worker = "\U0001F469\U0001F3FD\u200D\U0001F4BB"; // woman, skin tone, laptop
    // Each flag is a pair of regional indicators; the space makes them two words, so each one
    // supplies an initial.
    const QString flags = "\U0001F1EB\U0001F1F7 \U0001F1EF\U0001F1F5";
    // clang-format off
    QTest::newRow("a letter: as set") << "Work" << "W" << 38.0 << false;
    QTest::newRow("an emoji, in the panel: whole, as set") << "Personal " + worker << "P" + worker << 38.0 << false;
    QTest::newRow("an emoji, on the reopen card") << "Personal " + worker << "P" + worker << 34.0 << false;
    // remove() changes the string it is called on, so it works on a copy and the name keeps its
    // space.
    QTest::newRow("two flags: scaled to fit") << flags << QString(flags).remove(' ') << 34.0 << true;
    QTest::newRow("two wide letters: scaled to fit") << "Wide World" << "WW" << 34.0 << true;
    QTest::newRow("wider than the disc: scaled to fit") << "\u2031 \u2031" << "\u2031\u2031" << 38.0 << true;
    // clang-format on
}

void TestDesign::avatarFitsItsInitials()
{
    QFETCH(QString, name);
    QFETCH(QString, initials);
    QFETCH(qreal, size);
    QFETCH(bool, scaled);
    // A whole grapheme from each word, however many code points it takes.
    QCOMPARE(Profile::initials(name), initials);
    Avatar avatar(initials, false, size);
    // A scale below 1 means that the text was shrunk; initials that fit must not be scaled down.
    QCOMPARE(avatar.initialsScale() < 1, scaled);
    // Where the desktop has an emoji font, an emoji of several code points is one picture.
    if (QFontDatabase::families().contains("Noto Color Emoji")) {
        // Shapes the initials in the avatar's own font, outside the widget, to see how many glyphs
        // they become.
        QTextLayout layout(initials, avatar.font());
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        qsizetype glyphs = 0;
        // A run holds glyphs of a single font, so a letter and an emoji can fall into separate
        // runs, and the counts have to be added up.
        for (const QGlyphRun& run : layout.glyphRuns())
            glyphs += run.glyphIndexes().size();
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, initials);
        qsizetype count = 0;
        // The finder returns -1 after the last boundary. For "P" and the worker it stops at 1 and
        // at 8, so two graphemes are counted and two glyphs expected.
        while (graphemes.toNextBoundary() >= 0)
            ++count;
        QCOMPARE(glyphs, count);
    }
    // Drawn at 2x, the initials keep clear of the disc's edge: from 3 points inside it outwards,
    // the avatar is drawn as it is with nothing in it.
    for (const bool on : {false, true}) {
        const auto drawn = [&](const QString& text) {
            Avatar a(text, on, size);
            QImage image(a.size() * 2, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(2);
            image.fill(Qt::transparent);
            a.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            return image;
        };
        const QImage full = drawn(initials);
        // The same disc without text is the reference, so its own smoothed edge cancels out and
        // only the initials can make a difference.
        const QImage empty = drawn(QString());
        const QPointF centre(size, size); // in device pixels
        // At 2x the disc's radius in device pixels equals its size in points, and 3 points are 6
        // pixels: for 38 the ring starts at 32.
        const qreal ring = size - 2 * 3;
        int inked = 0;
        for (int y = 0; y < full.height(); ++y)
            for (int x = 0; x < full.width(); ++x) {
                // Half a pixel is added to measure from the pixel's centre and not from its
                // corner.
                if (QLineF(centre, QPointF(x + 0.5, y + 0.5)).length() >= ring)
                    inked += full.pixel(x, y) != empty.pixel(x, y) ? 1 : 0;
            }
        QCOMPARE(inked, 0);
    }
}

// These tests create widgets, so they need the full application object and not the core one.
QTEST_MAIN(TestDesign)
#include "tst_design.moc"
