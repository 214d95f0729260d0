// Renders every shared block in each of its states, in the light and the dark appearance, to
// PNG files in the folder given on the command line. Runs on the offscreen platform: no window
// is shown.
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

QLabel* caption(const QString& text)
{
    auto* l = new QLabel(text);
    l->setFont(st::font(11));
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, MonoColors::tertiary());
    l->setPalette(p);
    return l;
}

template <typename W> W* hovered(W* w)
{
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(w, &enter);
    return w;
}

template <typename W> W* pressed(W* w)
{
    hovered(w);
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
    c->setFixedWidth(130);
    l->addWidget(c);
    for (QWidget* s : states)
        l->addWidget(s, 0, Qt::AlignVCenter);
    l->addStretch(1);
    return w;
}

QWidget* sheet()
{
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
    auto* cardRow = new QWidget;
    auto* cardLayout = new QHBoxLayout(cardRow);
    cardLayout->setContentsMargins(16, 8, 16, 0);
    cardLayout->addWidget(card);
    cardLayout->addStretch(1);
    col->addWidget(caption("      Card with toggle rows"));
    col->addWidget(cardRow);
    return surface;
}

bool render(QWidget* w, const QString& path)
{
    w->ensurePolished();
    // Twice: wrapped text learns its height from the width the first pass gave it.
    for (int pass = 0; pass < 3; ++pass) {
        w->adjustSize();
        w->layout()->activate();
        QCoreApplication::processEvents();
    }
    const qreal dpr = 2.0;
    QImage image(w->size() * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    w->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image.save(path);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: gallery FOLDER\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(dir);
    bool ok = true;
    for (const bool dark : {false, true}) {
        Theme::appearance().setOverride(dark);
        std::unique_ptr<QWidget> w(sheet());
        const QString path = dir + (dark ? "/blocks-dark.png" : "/blocks-light.png");
        ok = render(w.get(), path) && ok;
        std::printf("%s\n", qPrintable(path));
    }
    return ok ? 0 : 1;
}
