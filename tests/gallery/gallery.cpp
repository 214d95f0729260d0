// Renders every shared block in each of its states, in the light and the dark appearance, at 1×
// and 2×, to PNG files in the folder given on the command line: each sheet as a window on a
// desktop, with its shadow, and a sheet built light and then switched to dark, beside the same
// sheet before the switch. Runs on the offscreen platform: no window is shown.
#include "design/Badges.h"
#include "design/CircleButton.h"
#include "design/InkButton.h"
#include "design/Inputs.h"
#include "design/MenuButton.h"
#include "design/MonoColors.h"
#include "design/PageHeader.h"
#include "design/SoftButton.h"
#include "design/Style.h"
#include "design/Surfaces.h"
#include "design/Symbols.h"
#include "design/TextButton.h"
#include "design/Theme.h"
#include "design/ToneLabel.h"
#include "design/TrayBadge.h"
#include "design/WindowShadow.h"
#include "gallery/GalleryKit.h"
#include "platform/Appearance.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cstdio>

using namespace tovali;

namespace {

// Returned without a parent; the layout it is added to takes it over, both in row() and directly
// in sheet().
QLabel* caption(const QString& text)
{
    auto* l = new ToneLabel(text, MonoColors::Tone::Tertiary);
    l->setFont(st::font(11));
    return l;
}

// Sends the enter event straight to the widget, since no real pointer exists offscreen. No leave
// event follows, so whatever state the widget takes from it is still there when the sheet is
// rendered. Returning the same pointer lets the call stand inside a list of states.
template <typename W> W* hovered(W* w)
{
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(w, &enter);
    return w;
}

// Hovers first, as a real pointer would be over the widget before its button goes down. The press
// has no matching release, so the widget is drawn in mid-press and no click is completed.
template <typename W> W* pressed(W* w)
{
    hovered(w);
    // The centre is taken from the geometry the widget has at this moment, before any layout has
    // placed it, so the point lies inside it whatever its size.
    const QPointF c = QRectF(w->rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, c, w->mapToGlobal(c), Qt::LeftButton,
                      Qt::LeftButton, {});
    QCoreApplication::sendEvent(w, &press);
    return w;
}

// One row: a caption, then the same block in its states.
QWidget* row(const QString& name, const QList<QWidget*>& states)
{
    auto* w = new QWidget;
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(16, 6, 16, 6);
    l->setSpacing(12);
    auto* c = caption(name);
    // One width for every caption makes the states of all rows start at the same x, even where the
    // caption is empty.
    c->setFixedWidth(130);
    l->addWidget(c);
    for (QWidget* s : states)
        l->addWidget(s, 0, Qt::AlignVCenter);
    // Takes up the spare width, so the states stay packed at the left instead of being spread
    // across the sheet.
    l->addStretch(1);
    return w;
}

// Builds a fresh sheet on each call and returns it without a parent: the caller owns it, and
// main() holds it in a unique_ptr. Everything added to the layouts becomes a child of the surface
// and is deleted with it.
QWidget* sheet()
{
    // onDesktop() passes the same 26 to WindowShadow::paint, so a change here belongs there too.
    auto* surface = new ClassicSurface(26);
    surface->setFixedWidth(640);
    auto* col = surface->contentLayout();
    col->setContentsMargins(0, 0, 0, 16);

    col->addWidget(new PageHeader("Accounts", "3 open · Ctrl+Alt+Space to switch", {},
                                  new GlassIconButton(Symbol::Settings, "Settings", {})));
    col->addWidget(new PageHeader(
        "Add account", "Claude", [] {}, new GlassIconButton(Symbol::Add, "Add", {})));
    col->addWidget(new Hairline(16));

    col->addWidget(row("Avatar 40", {new Avatar("MW", false, 40), new Avatar("MW", true, 40),
                                     new Avatar("W", false, 28), new Avatar("W", true, 28)}));
    col->addWidget(
        row("KeyCap", {new KeyCap("Ctrl+1"), new KeyCap("Ctrl+Alt+Space"), new KeyCap("Return")}));

    // The symbols are split over two rows by index, with the odd one going to the second: of 7
    // symbols, 7 / 2 = 3, so 0 to 2 land in icons and 3 to 6 in more.
    QList<QWidget*> icons, more;
    const QList<Symbol> symbols = Symbols::all();
    for (qsizetype i = 0; i < symbols.size(); ++i) {
        auto* button = new GlassIconButton(symbols[i], Symbols::resourceFor(symbols[i]), {});
        (i < symbols.size() / 2 ? icons : more).append(button);
    }
    col->addWidget(row("Symbols", icons));
    col->addWidget(row("", more));

    auto* disabledCircle = new GlassIconButton(Symbol::Add, "Add", {});
    disabledCircle->setEnabled(false);
    col->addWidget(row("Circle button",
                       {new GlassIconButton(Symbol::Add, "Add", {}),
                        hovered(new GlassIconButton(Symbol::Add, "Add", {})),
                        pressed(new GlassIconButton(Symbol::Add, "Add", {})), disabledCircle}));
    auto* menu = new MenuButton(Symbol::More);
    // The button is the menu's parent, so the menu is deleted along with it.
    menu->setMenu(new QMenu(menu));
    col->addWidget(row("Menu button", {menu}));
    col->addWidget(row("Text button", {new TextButton("Cancel"), hovered(new TextButton("Cancel")),
                                       pressed(new TextButton("Cancel"))}));
    col->addWidget(row("Soft button", {new SoftButton("Sync", false, 30),
                                       hovered(new SoftButton("Sync", false, 30)),
                                       pressed(new SoftButton("Sync", false, 30))}));
    auto* disabledInk = new InkButton("Continue", false);
    disabledInk->setEnabled(false);
    col->addWidget(row("Ink button", {new InkButton("Continue", false),
                                      pressed(new InkButton("Continue", false)), disabledInk}));

    auto* field = new GlassField;
    field->setPlaceholderText("Account name");
    field->setFixedWidth(200);
    auto* focusedField = new GlassField;
    focusedField->setText("Work");
    focusedField->setFixedWidth(200);
    // The focus event is sent by hand because the sheet is never shown, and setFocus() on a widget
    // in a hidden window delivers none.
    QFocusEvent in(QEvent::FocusIn, Qt::OtherFocusReason);
    QCoreApplication::sendEvent(focusedField, &in);
    col->addWidget(row("Field", {field, focusedField}));

    auto* on = new MonoToggle("On");
    on->setOn(true, false);
    col->addWidget(row("Toggle", {new MonoToggle("Off"), on}));

    auto* card = new Card;
    auto* rowOne = new ToggleRow(
        "Share sessions", "Copy Claude coding sessions between accounts whose windows are closed.");
    rowOne->toggle()->setOn(true, false);
    card->contentLayout()->addWidget(rowOne);
    card->contentLayout()->addWidget(new Hairline(14));
    card->contentLayout()->addWidget(new ToggleRow("Account name in system tray", ""));
    card->setFixedWidth(420);
    // The wrapper supplies the side margins and a stretch, which keep the 420-wide card at the
    // left of the 640-wide sheet.
    auto* cardRow = new QWidget;
    auto* cardLayout = new QHBoxLayout(cardRow);
    cardLayout->setContentsMargins(16, 8, 16, 0);
    cardLayout->addWidget(card);
    cardLayout->addStretch(1);
    col->addWidget(caption("      Card with toggle rows"));
    col->addWidget(cardRow);
    return surface;
}

// The sheet alone, sized by the height its width asks for, as an offscreen snapshot sizes a page:
// no layout pass has run before this.
QImage renderSheet(QWidget* w, qreal scale)
{
    w->ensurePolished();
    // The width stays the fixed one from sheet(); only the height is worked out from it.
    w->resize(w->width(), w->heightForWidth(w->width()));
    return gallery::render(w, scale);
}

// The sheet as a window on a plain desktop: the shadow behind it, the sheet composited over both,
// as a compositor would.
QImage onDesktop(const QImage& sheet, bool dark)
{
    const qreal scale = sheet.devicePixelRatio();
    // QImage::size() counts device pixels, so it is divided back to logical units. At scale 2 a
    // 640-wide sheet is 1280 pixels; the desktop image is then (640 + 48) * 2 = 1376 pixels wide.
    const QSize size = sheet.size() / scale;
    const int pad = 24;
    const QRect surface(QPoint(pad, pad), size);
    QImage image((size + QSize(2 * pad, 2 * pad)) * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(dark ? QColor(0x3c, 0x3f, 0x44) : QColor(0xc9, 0xcd, 0xd2));
    QPainter p(&image);
    WindowShadow::paint(p, surface, 26, dark);
    p.drawImage(surface.topLeft(), sheet);
    return image;
}

// Both images must have the same device pixel ratio, as only the left one's is read. If the
// heights differ, the space below the shorter one stays transparent.
QImage sideBySide(const QImage& left, const QImage& right)
{
    const qreal scale = left.devicePixelRatio();
    QImage image(left.width() + right.width(), std::max(left.height(), right.height()),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.drawImage(QPointF(0, 0), left);
    // The painter works in logical units, hence the division: a left image 1376 pixels wide at
    // scale 2 puts the right one at x = 688.
    p.drawImage(QPointF(left.width() / scale, 0), right);
    return image;
}

// The tray icon while an account is in front (its initials) at the sizes trays ask for, on a
// light and a dark tray panel, magnified four times with no smoothing so every pixel can be
// judged.
QImage trayBadges(bool dark)
{
    const int zoom = 4;
    const int gap = 16;
    const QStringList initials{QStringLiteral("W"), QStringLiteral("M"), QStringLiteral("PW")};
    // Starts with the left margin; each icon then adds its own width and the gap after it. A size
    // of 16 adds 3 * (16 * 4 + 16) = 240 for the three initials.
    int width = gap;
    for (int size : TrayBadge::kSizes)
        width += int(initials.size()) * (size * zoom + gap);
    // Twice the width for the two panels, which together cover the whole image, so it needs no
    // fill first. The height has room for sizes up to 32; a larger entry in kSizes would be cut
    // off at the bottom.
    QImage image(width * 2, 32 * zoom + 2 * gap, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    int x = 0;
    for (const QColor tray : {QColor(0xee, 0xee, 0xee), QColor(0x24, 0x24, 0x24)}) {
        p.fillRect(QRect(x, 0, width, image.height()), tray);
        int at = x + gap;
        for (int size : TrayBadge::kSizes) {
            for (const QString& text : initials) {
                p.drawImage(QRect(at, gap, size * zoom, size * zoom),
                            TrayBadge::render(text, size, dark));
                at += size * zoom + gap;
            }
        }
        x += width;
    }
    return image;
}

bool save(const QImage& image, const QString& path)
{
    // Printed before the attempt, so the path of a failed save is the last one listed at that
    // point.
    std::printf("%s\n", qPrintable(path));
    return image.save(path);
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before the QApplication, whose constructor picks the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Read after the QApplication has removed Qt's own options from argc and argv, so the first
    // argument left is the folder.
    const QString dir = gallery::outputFolder(argc, argv);
    if (dir.isEmpty())
        return 2;
    bool ok = true;
    for (const qreal scale : {1.0, 2.0}) {
        // The number is formatted without trailing zeros: 1.0 gives "@1x.png".
        const QString suffix = QStringLiteral("@%1x.png").arg(scale);
        for (const bool dark : {false, true}) {
            Theme::appearance().setOverride(dark);
            std::unique_ptr<QWidget> w(sheet());
            // save() stands before && ok so that it still runs after an earlier failure; one bad
            // file doesn't stop the rest.
            ok = save(onDesktop(renderSheet(w.get(), scale), dark),
                      dir + (dark ? "/blocks-dark" : "/blocks-light") + suffix) &&
                 ok;
        }
        // Built in the light appearance, then switched: every block must repaint in dark ink.
        Theme::appearance().setOverride(false);
        std::unique_ptr<QWidget> w(sheet());
        // An image of its own, untouched when the same widget is switched and rendered again
        // below.
        const QImage before = onDesktop(renderSheet(w.get(), scale), false);
        Theme::appearance().setOverride(true);
        // Lets events posted by the switch reach the blocks before the second rendering.
        QCoreApplication::processEvents();
        const QImage after = onDesktop(renderSheet(w.get(), scale), true);
        ok = save(sideBySide(before, after), dir + "/live-switch" + suffix) && ok;
    }
    // Outside the scale loop, because the badges are drawn at fixed pixel sizes.
    for (const bool dark : {false, true})
        ok = save(trayBadges(dark),
                  dir + (dark ? "/tray-badge-dark.png" : "/tray-badge-light.png")) &&
             ok;
    Theme::appearance().setOverride(std::nullopt);
    // 1 means at least one image could not be saved; 2, above, means no folder was given.
    return ok ? 0 : 1;
}
