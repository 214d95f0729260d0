/*
 * Keeps one page widget current in the panel and swaps it when the panel state announces another
 * page. showPage builds or reuses the widget, fits the view to it, then either shows it at once or
 * starts the slide, whose end brings the real widget on screen through finishTransition. Sizes
 * flow the other way: a layout request from the current page reaches eventFilter, which has
 * contentSizeChanged and placePage fit the view again. The list page and the slide must both exist
 * before the first showPage.
 */
#include "panel/PanelView.h"

#include "core/PanelState.h"
#include "core/ProfileStore.h"
#include "design/Alerts.h"
#include "design/Motion.h"
#include "design/PageHeader.h"
#include "design/PageSlide.h"
#include "launcher/Launcher.h"
#include "panel/AddPage.h"
#include "panel/ListPage.h"
#include "panel/PanelStyle.h"
#include "panel/RelativeTime.h"
#include "panel/SettingsPage.h"
#include "panel/SignInPage.h"

#include <QEvent>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace tovali {

namespace {

QString pageTitle(PanelPage::Kind kind)
{
    switch (kind) {
    case PanelPage::Kind::add:
        return QStringLiteral("Add account");
    case PanelPage::Kind::settings:
        return QStringLiteral("Settings");
    case PanelPage::Kind::signIn:
        return QStringLiteral("Sign in");
    case PanelPage::Kind::list:
        break;
    }
    return QStringLiteral("Accounts");
}

// Runs the alert in front of the panels, as a message box with the alert's buttons in order.
AlertAnswer runAlert(const Alert& alert)
{
    QMessageBox box;
    box.setText(alert.title);
    box.setInformativeText(alert.message);
    QList<QPushButton*> buttons;
    for (const QString& title : alert.buttons)
        buttons.append(Alerts::addButton(box, title));
    // An escape index past the last button is ignored, and the box keeps its own handling of
    // Escape.
    if (alert.escape && *alert.escape < buttons.size())
        box.setEscapeButton(buttons[*alert.escape]);
    // Subtracting kFirstButton turns the result into a position in alert.buttons: kFirstButton + 1
    // gives 1, the second button. A result outside the first three becomes none.
    switch (Alerts::run(box) - Alerts::kFirstButton) {
    case 0:
        return AlertAnswer::first;
    case 1:
        return AlertAnswer::second;
    case 2:
        return AlertAnswer::third;
    default:
        return AlertAnswer::none;
    }
}

} // namespace

// Members are built in the order the class declares them, so m_windows exists before the
// controller and the list model receive it. Declaring it after them would hand them an object not
// yet constructed.
PanelView::PanelView(const Models& models, QWidget* parent)
    : QWidget(parent), m_models(models), m_windows(models.launcher),
      m_controller({.store = models.store,
                    .ui = models.ui,
                    .windows = m_windows,
                    .apps = models.apps,
                    .loginItem = models.loginItem,
                    .files = models.files}),
      m_listModel({.store = models.store,
                   .windows = m_windows,
                   .apps = models.apps,
                   .settings = models.settings,
                   .sessions = models.sessions,
                   .ui = models.ui,
                   .clock = models.clock},
                  RelativeTime::inWords)
{
    m_controller.ask = runAlert;
    m_controller.setFocusDelay(Motion::focusDelayMs);
    setFixedWidth(st::panel.width);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_slide = new PageSlide(this);
    connect(m_slide, &PageSlide::finished, this, &PanelView::finishTransition);
    m_list = new ListPage(m_controller, m_listModel,
                          {.store = models.store,
                           .launcher = models.launcher,
                           .ui = models.ui,
                           .settings = models.settings,
                           .sessions = models.sessions},
                          this);
    // The list gets its event filter once, here; the other pages get theirs in showPage and lose
    // it when they are replaced.
    m_list->hide();
    m_list->installEventFilter(this);
    m_shown = m_models.ui.page();
    m_forward = m_models.ui.forward();
    // m_current is still null, so showPage builds the first page even though m_shown already
    // equals it.
    showPage(false);

    // A change while the view is hidden skips the slide. Focus is requested after showPage, once
    // the add page's widget exists.
    connect(&m_models.ui, &PanelState::pageChanged, this, [this] {
        showPage(m_animated && isVisible());
        if (m_models.ui.page().kind == PanelPage::Kind::add)
            m_controller.focusSoon(Field::newName);
    });
}

PanelView::~PanelView() = default;

void PanelView::setAnimated(bool animated)
{
    m_animated = animated;
    m_list->setAnimated(animated);
}

// Makes a new widget for each visit, except for the list, so what a page's widgets held is gone
// once it is left. New pages come back without a parent and showPage adopts them. A sign-in page
// without a profile ends up at the plain page below.
QWidget* PanelView::makePage(const PanelPage& page)
{
    switch (page.kind) {
    case PanelPage::Kind::list:
        return m_list;
    case PanelPage::Kind::add:
        return new AddPage(m_controller, m_models.ui);
    case PanelPage::Kind::settings:
        return new SettingsPage(m_controller, {.store = m_models.store,
                                               .launcher = m_models.launcher,
                                               .settings = m_models.settings,
                                               .apps = m_models.apps,
                                               .clock = m_models.clock,
                                               .updates = m_models.updates});
    case PanelPage::Kind::signIn:
        if (page.profile)
            return new SignInPage(m_controller, m_models.launcher, *page.profile);
        break;
    }
    // A page whose builder is not plugged in: its title and the way back, so the panel never
    // strands the user on a blank page.
    auto* w = new QWidget;
    auto* column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(
        new PageHeader(pageTitle(page.kind), {}, [this] { m_controller.goBackToList(); }));
    return w;
}

// Asks for the height at this width first, because wrapped text grows higher as a page narrows.
int PanelView::pageHeight(QWidget* page, int width)
{
    if (!page)
        return 0;
    if (page->hasHeightForWidth())
        return page->heightForWidth(width);
    return page->sizeHint().height();
}

void PanelView::showPage(bool animated)
{
    const PanelPage page = m_models.ui.page();
    QWidget* old = m_current;
    // A signal naming the page already on show leaves its widget, and anything entered there,
    // untouched.
    if (old && page == m_shown && m_current)
        return;
    m_shown = page;
    m_forward = m_models.ui.forward();
    const int w = st::panel.width;

    // A slide already on its way ends where it is: its new page becomes the old one.
    const QPixmap outgoing = animated && old
                                 ? (old->isVisible() ? PageSlide::still(old) : m_slide->incoming())
                                 : QPixmap();
    // Deletion waits for the event loop because the change may come from a click handler inside
    // the old page, which must not be destroyed while it runs.
    if (old && old != m_list) {
        old->removeEventFilter(this);
        old->hide();
        old->deleteLater();
    } else if (old) {
        old->hide();
    }

    QWidget* next = makePage(page);
    if (next->parentWidget() != this)
        next->setParent(this);
    if (next != m_list)
        next->installEventFilter(this);
    // Sized before its still is taken, so the slide pictures the page at its final size. m_current
    // is set before contentSizeChanged, which measures that page.
    next->resize(w, pageHeight(next, w));
    m_current = next;
    contentSizeChanged();

    if (!animated || !old) {
        m_slide->stop();
        finishTransition();
        return;
    }
    // Hiding the real page also marks a slide as under way: if the page changes again, the hidden
    // old page makes showPage take the slide's incoming image instead of a new still.
    const QPixmap incoming = PageSlide::still(next);
    next->hide();
    m_slide->start(outgoing, incoming, m_forward);
}

void PanelView::finishTransition()
{
    placePage();
    if (m_current)
        m_current->show();
    update();
}

// The width asked for is ignored because the panel's width is fixed. With no page the height is 1,
// not 0.
int PanelView::heightForWidth(int) const
{
    return std::max(1, pageHeight(m_current, st::panel.width));
}

QSize PanelView::sizeHint() const
{
    return QSize(st::panel.width, heightForWidth(st::panel.width));
}

// A window resizes itself, and resizeEvent then places the page. An embedded view can only tell
// its parent's layout that its hint changed, so it places the page in the room it has now.
void PanelView::contentSizeChanged()
{
    updateGeometry();
    if (isWindow())
        resize(st::panel.width, heightForWidth(st::panel.width));
    else
        placePage();
}

// The page gets at least the height it needs: one needing 500 in a view 420 high runs past the
// bottom edge, while one needing 300 is stretched to 420.
void PanelView::placePage()
{
    if (m_current)
        m_current->setGeometry(0, 0, width(), std::max(height(), pageHeight(m_current, width())));
}

void PanelView::resizeEvent(QResizeEvent*)
{
    placePage();
}

void PanelView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, as when a minimised window is restored, and
    // do not count as the panel appearing.
    if (event->spontaneous())
        return;
    m_controller.appear();
    emit appeared();
}

void PanelView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    m_slide->paint(p);
}

// Requests from a page that is not current, such as the hidden list, change nothing. The event is
// passed on, so the page still does its own layout.
bool PanelView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_current && event->type() == QEvent::LayoutRequest) {
        // The page's content changed its size: the view, and the window with it, follows.
        contentSizeChanged();
    }
    return QWidget::eventFilter(watched, event);
}

bool PanelView::focusFirstAccount()
{
    return m_models.ui.page().kind == PanelPage::Kind::list && m_list->focusFirstRow();
}

void PanelView::setDesktopShortcut(DesktopShortcut* shortcut)
{
    m_controller.setDesktopShortcut(shortcut);
}

} // namespace tovali
