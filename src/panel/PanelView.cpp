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
#include "panel/SettingsPage.h"
#include "panel/SignInPage.h"
#include "platform/LoginItem.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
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

} // namespace

PanelView::PanelView(ProfileStore& store, Launcher& launcher, Settings& settings,
                     SessionSync& sessions, PanelState& ui, const AppLocator& apps, Clock& clock,
                     Updates* updates, LoginItem* loginItem, FileManager* files, QWidget* parent)
    : QWidget(parent), m_in{&store, &launcher, &settings, &sessions, &ui,
                            &apps,  &clock,    updates,   loginItem, files}
{
    quitApp = [] { QCoreApplication::exit(0); };
    runAlert = [](QMessageBox& box) { return Alerts::run(box); };
    setFixedWidth(st::panel.width);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_openAtLogin = m_in.loginItem && m_in.loginItem->isEnabled();
    m_slide = new PageSlide(this);
    connect(m_slide, &PageSlide::finished, this, &PanelView::finishTransition);
    m_list = new ListPage(*this, this);
    m_list->hide();
    m_list->installEventFilter(this);
    m_shown = m_in.ui->page();
    m_forward = m_in.ui->forward();
    showPage(false);

    connect(m_in.ui, &PanelState::pageChanged, this, [this] {
        showPage(m_animated && isVisible());
        if (m_in.ui->page().kind == PanelPage::Kind::add)
            focusSoon(Field::newName);
    });
}

PanelView::~PanelView() = default;

void PanelView::setHovered(const std::optional<QUuid>& id)
{
    if (id == m_hovered)
        return;
    const auto previous = m_hovered;
    m_hovered = id;
    emit hoveredChanged(previous);
}

void PanelView::setEditName(const QString& text)
{
    if (text == m_editName)
        return;
    m_editName = text;
    emit editNameChanged();
}

void PanelView::spinSync()
{
    ++m_syncSpin;
    emit syncSpinChanged();
}

void PanelView::setOpenAtLogin(bool on)
{
    if (on != m_openAtLogin) {
        m_openAtLogin = on;
        emit openAtLoginChanged();
    }
    const bool enabled = m_in.loginItem && m_in.loginItem->isEnabled();
    if (on == enabled)
        return;
    const std::optional<QString> error =
        m_in.loginItem ? m_in.loginItem->setEnabled(on)
                       : std::optional<QString>(QStringLiteral("this desktop offers no way"));
    if (!error)
        return;
    m_in.launcher->setLastError(QStringLiteral("Couldn't change the login setting: ") + *error);
    const bool now = m_in.loginItem && m_in.loginItem->isEnabled();
    if (now != m_openAtLogin) {
        m_openAtLogin = now;
        emit openAtLoginChanged();
    }
}

void PanelView::setFocusField(const std::optional<Field>& field)
{
    // Published also when unchanged: a second focusSoon must still pull the keyboard back.
    m_focus = field;
    emit focusFieldChanged();
}

void PanelView::focusSoon(Field field)
{
    QTimer::singleShot(st::panel.focusDelayMs, this, [this, field] { setFocusField(field); });
}

void PanelView::goForward(const PanelPage& page)
{
    m_in.ui->goForward(page);
}

void PanelView::goBackToList()
{
    m_in.ui->goBackToList();
}

void PanelView::openAccount(const Profile& profile)
{
    m_in.launcher->open(profile);
    if (!m_in.launcher->lastError())
        close();
}

void PanelView::startSignIn(const Profile& profile, const QList<Profile>& closing)
{
    m_in.ui->startSignIn(profile, closing);
    close();
    if (closing.isEmpty())
        m_in.launcher->open(profile);
    else
        m_in.launcher->quitAll(profile.app, {profile}, [this] { syncNow(); });
}

void PanelView::startAdd()
{
    m_in.ui->startAdd(installedApps());
}

void PanelView::add()
{
    m_in.ui->confirmAdd(*m_in.store);
}

void PanelView::reopenAfterSignIn()
{
    const QList<Profile> accounts = m_in.ui->takeReopen();
    close();
    m_in.launcher->openAll(accounts);
}

QList<AppKind> PanelView::installedApps() const
{
    QList<AppKind> out;
    for (AppKind kind : allAppKinds()) {
        if (isInstalled(*m_in.apps, kind))
            out.append(kind);
    }
    return out;
}

void PanelView::restartAll(AppKind kind)
{
    const QString app = displayName(kind);
    QMessageBox box;
    box.setText(QStringLiteral("Restart every ") + app + QStringLiteral(" window?"));
    box.setInformativeText(QStringLiteral("Use this after a ") + app +
                           QStringLiteral(" update so every account runs the new version. Windows "
                                          "that are open now reopen on their own. A reply that is "
                                          "still being written will stop."));
    Alerts::addButton(box, QStringLiteral("Restart All"));
    Alerts::addButton(box, QStringLiteral("Quit All"));
    // Escape answers Cancel, never the quitting button.
    box.setEscapeButton(Alerts::addButton(box, QStringLiteral("Cancel")));
    // Taken before the alert shows: what runs now is what comes back.
    QList<Profile> running;
    for (const Profile& p : m_in.store->ordered()) {
        if (p.app == kind && m_in.launcher->isRunning(p))
            running.append(p);
    }
    const int answer = runAlert(box);
    if (answer != 1000 && answer != 1001)
        return;
    close();
    m_in.launcher->quitAll(kind, answer == 1000 ? running : QList<Profile>{},
                           [this] { syncNow(); });
}

bool PanelView::confirm(const QString& title, const QString& message,
                        const QString& confirmTitle) const
{
    QMessageBox box;
    box.setText(title);
    box.setInformativeText(message);
    Alerts::addButton(box, confirmTitle);
    QPushButton* cancel = Alerts::addButton(box, QStringLiteral("Cancel"));
    box.setEscapeButton(cancel);
    return runAlert(box) == 1000;
}

QString PanelView::names(const QList<Profile>& profiles)
{
    if (profiles.isEmpty())
        return {};
    if (profiles.size() == 1)
        return profiles.first().name;
    QStringList head;
    for (qsizetype i = 0; i + 1 < profiles.size(); ++i)
        head.append(profiles[i].name);
    return head.join(QStringLiteral(", ")) + QStringLiteral(" and ") + profiles.last().name;
}

QString PanelView::codexPlace(const Profile& profile)
{
    const auto home = profile.codexHome();
    return home ? QStringLiteral("~/") + QFileInfo(*home).fileName() : QStringLiteral("~/.codex");
}

QList<Profile> PanelView::otherOpenWindows(const Profile& profile) const
{
    QList<Profile> out;
    for (const Profile& p : m_in.store->ordered()) {
        if (p.id != profile.id && p.app == profile.app && m_in.launcher->isRunning(p))
            out.append(p);
    }
    return out;
}

QWidget* PanelView::makePage(const PanelPage& page)
{
    switch (page.kind) {
    case PanelPage::Kind::list:
        return m_list;
    case PanelPage::Kind::add:
        return new AddPage(*this);
    case PanelPage::Kind::settings:
        return new SettingsPage(*this);
    case PanelPage::Kind::signIn:
        if (page.profile)
            return new SignInPage(*this, *page.profile);
        break;
    }
    // A page whose builder is not plugged in: its title and the way back, so the panel never
    // strands the user on a blank page.
    auto* w = new QWidget;
    auto* column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new PageHeader(pageTitle(page.kind), {}, [this] { goBackToList(); }));
    return w;
}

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
    const PanelPage page = m_in.ui->page();
    QWidget* old = m_current;
    if (old && page == m_shown && m_current)
        return;
    m_shown = page;
    m_forward = m_in.ui->forward();
    const int w = st::panel.width;

    // A slide already on its way ends where it is: its new page becomes the old one.
    const QPixmap outgoing = animated && old
                                 ? (old->isVisible() ? PageSlide::still(old) : m_slide->incoming())
                                 : QPixmap();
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
    next->resize(w, pageHeight(next, w));
    m_current = next;
    contentSizeChanged();

    if (!animated || !old) {
        m_slide->stop();
        finishTransition();
        return;
    }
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

bool PanelView::transitioning() const
{
    return m_slide->running();
}

qreal PanelView::transitionProgress() const
{
    return m_slide->progress();
}

qreal PanelView::incomingX() const
{
    return m_slide->incomingX();
}

qreal PanelView::outgoingX() const
{
    return m_slide->outgoingX();
}

int PanelView::heightForWidth(int) const
{
    return std::max(1, pageHeight(m_current, st::panel.width));
}

QSize PanelView::sizeHint() const
{
    return QSize(st::panel.width, heightForWidth(st::panel.width));
}

void PanelView::contentSizeChanged()
{
    updateGeometry();
    if (isWindow())
        resize(st::panel.width, heightForWidth(st::panel.width));
    else
        placePage();
}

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
    if (event->spontaneous())
        return;
    m_in.launcher->refresh();
    // Mirrors the login item as it is: nothing to change, so nothing is written.
    setOpenAtLogin(m_in.loginItem && m_in.loginItem->isEnabled());
    if (m_in.ui->page().kind == PanelPage::Kind::add)
        focusSoon(Field::newName);
    emit appeared();
}

void PanelView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    m_slide->paint(p);
}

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
    return m_in.ui->page().kind == PanelPage::Kind::list && m_list->focusFirstRow();
}

void PanelView::setDesktopShortcut(DesktopShortcut* shortcut)
{
    m_in.desktopShortcut = shortcut;
    emit desktopShortcutChanged();
}

} // namespace tovali
