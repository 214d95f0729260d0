#include "switcher/ui/SwitcherController.h"

#include "core/ProfileStore.h"
#include "design/Theme.h"
#include "launcher/Launcher.h"
#include "platform/DesktopWindows.h"
#include "switcher/SwitcherModel.h"
#include "switcher/ui/SearchField.h"
#include "switcher/ui/SwitcherStyle.h"
#include "switcher/ui/SwitcherView.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QLayout>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cmath>

namespace tovali {

namespace {

// The usable area of the screen under the pointer, else of the main screen.
QRect screenUnderPointer()
{
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

} // namespace

SwitcherController::SwitcherController(const ProfileStore& store, Launcher& launcher,
                                       std::function<void(const QString&)> onCreate,
                                       QObject* parent)
    : QObject(parent), m_store(store), m_launcher(launcher), m_onCreate(std::move(onCreate)),
      m_window(st::switcher.cornerRadius, true), m_view(new SwitcherView)
{
    m_window.topLeft = [this](QSize content) { return placement(m_available, content); };
    m_window.setRoot(m_view);

    m_fade = new QPropertyAnimation(m_window.panel(), "windowOpacity", this);
    m_fade->setDuration(st::switcher.fadeMs);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    m_focusWait = new QTimer(this);
    m_focusWait->setSingleShot(true);
    m_focusWait->setInterval(kFocusWaitMs);
    connect(m_focusWait, &QTimer::timeout, this, [this] { showPending(); });

    // What a shown switcher lists follows the accounts and their instances.
    const auto refresh = [this] {
        if (isVisible())
            m_view->refresh(true);
    };
    connect(&m_store, &ProfileStore::profilesChanged, this, refresh);
    connect(&m_launcher, &Launcher::runningChanged, this, refresh);
    connect(&m_launcher, &Launcher::frontKeyChanged, this, refresh);

    // Everything a showing needs is made now, so show() only fills it in: the native window,
    // the rows of every account, and the fonts and symbols of a first drawing.
    m_window.panel()->winId();
    SwitcherModel warmUp(m_store, m_launcher);
    m_view->setModel(&warmUp);
    QImage scratch(m_view->sizeHint(), QImage::Format_ARGB32_Premultiplied);
    m_view->render(&scratch);
    m_view->setModel(nullptr);
}

SwitcherController::~SwitcherController() = default;

QPoint SwitcherController::placement(const QRect& available, QSize content)
{
    if (!available.isValid())
        return QPoint(0, 0);
    const qreal midX = available.x() + available.width() / 2.0;
    const int x = int(std::floor(midX - content.width() / 2.0));
    const int y = available.y() + qRound(st::switcher.topFraction * available.height());
    return QPoint(x, y);
}

bool SwitcherController::isVisible() const
{
    return m_window.panel()->isVisible() || m_pending;
}

void SwitcherController::toggle(quint32 userTime)
{
    if (isVisible())
        hide();
    else
        show(userTime);
}

void SwitcherController::show(quint32 userTime)
{
    // Hidden a moment ago while it had the focus, the window is still Qt's focus window until Qt
    // has seen the focus leave (a tenth of a second at most). Shown before that, Qt would take
    // the focus's return for no change, and the late news of its leaving for a switch to another
    // application, closing the new switcher at once. So the showing waits for that news.
    QWindow* handle = m_window.panel()->windowHandle();
    if (!m_window.panel()->isVisible() && handle && QGuiApplication::focusWindow() == handle) {
        m_pendingTime = userTime;
        if (!m_pending) {
            m_pending = true;
            m_focusLeft = connect(qGuiApp, &QGuiApplication::focusWindowChanged, this,
                                  [this] { showPending(); });
            m_focusWait->start();
        }
        return;
    }
    showNow(userTime);
}

void SwitcherController::showPending()
{
    if (!m_pending)
        return;
    cancelPending();
    showNow(m_pendingTime);
}

void SwitcherController::cancelPending()
{
    m_pending = false;
    disconnect(m_focusLeft);
    m_focusWait->stop();
}

void SwitcherController::showNow(quint32 userTime)
{
    // A fresh model: empty query, first row. The callbacks hold the controller weakly.
    QPointer<SwitcherController> self(this);
    auto* model = new SwitcherModel(m_store, m_launcher, this);
    model->pick = [self](const Profile& profile) {
        if (!self)
            return;
        self->hide();
        self->m_launcher.open(profile);
    };
    model->create = [self](const QString& name) {
        if (!self)
            return;
        self->hide();
        if (self->m_onCreate)
            self->m_onCreate(name);
    };
    model->dismiss = [self] {
        if (self)
            self->hide();
    };
    if (m_model)
        m_model->deleteLater(); // it may be the one whose callback is running
    m_model = model;

    model->appear();
    m_view->setModel(model);

    // Sized and placed before it is shown, so the first frame is the right one.
    m_available = screenUnderPointer();
    m_view->layout()->activate();
    m_window.fit(m_view->sizeHint(), false);

    KeyPanel* panel = m_window.panel();
    m_fade->stop();
    panel->setWindowOpacity(0);
    panel->show();
    panel->raise();
    m_view->field()->setFocus(Qt::ActiveWindowFocusReason);
    if (DesktopWindows* desktop = Theme::desktopWindows())
        desktop->activateOwnWindow(panel->windowHandle(), userTime);
    else
        panel->activateWindow();
    // Still Qt's focus window after waiting for news of the focus leaving: its returning focus
    // would go unannounced, so its widgets are told here.
    if (QGuiApplication::focusWindow() == panel->windowHandle() &&
        QApplication::activeWindow() != panel)
        QApplication::setActiveWindow(panel);
    m_fade->start();

    m_outsideClicks.start(panel, [self] {
        if (self)
            self->hide();
    });
    emit shown();
}

void SwitcherController::hide()
{
    if (m_pending)
        cancelPending();
    m_outsideClicks.stop();
    KeyPanel* panel = m_window.panel();
    if (!panel->isVisible())
        return;
    m_fade->stop();
    panel->hide();
    emit hidden();
}

} // namespace tovali
