/*
 * Connects the updater to its window in both directions. Each state change reaches follow(), which
 * refreshes the view and hides the panel once the updater is idle; only show(), run when the
 * updater asks for it, brings the panel up. The view's signals and the Escape key go back as calls
 * on the updater, which then decides the next state.
 */
#include "updates/ui/UpdateWindow.h"

#include "updates/Updater.h"
#include "updates/ui/UpdateStyle.h"
#include "updates/ui/UpdateView.h"

#include <QCursor>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

namespace tovali {

using Stage = UpdateState::Stage;

UpdateWindow::UpdateWindow(Updater& updater, QObject* parent)
    : QObject(parent), m_updater(updater), m_window(st::updateWindow.radius, false),
      m_view(new UpdateView(updater.bundle().displayVersion))
{
    m_window.panel()->setWindowTitle(QStringLiteral("Software Update"));
    // In the middle of the screen the pointer is on, a little above the centre like a dialog.
    m_window.topLeft = [](QSize size) {
        // screenAt() gives null when the pointer is on no screen, hence the two fallbacks.
        QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        // On a free area of 1920 by 1080 at the origin, a window of 520 by 300 lands at 700, 260.
        // A window taller than the area starts at its top edge.
        const QRect a = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
        return QPoint(a.left() + (a.width() - size.width()) / 2,
                      a.top() + std::max(0, (a.height() - size.height()) / 3));
    };
    m_window.setRoot(m_view);
    m_window.panel()->installEventFilter(this);

    connect(m_view, &UpdateView::installRequested, &m_updater, &Updater::install);
    connect(m_view, &UpdateView::remindLaterRequested, &m_updater, &Updater::remindLater);
    connect(m_view, &UpdateView::skipRequested, &m_updater, &Updater::skipThisVersion);
    connect(m_view, &UpdateView::cancelRequested, &m_updater, &Updater::cancel);
    connect(m_view, &UpdateView::doneRequested, &m_updater, &Updater::dismiss);
    connect(m_view, &UpdateView::releasePageRequested, this, &UpdateWindow::openReleasePage);
    connect(&m_updater, &Updater::stateChanged, this, &UpdateWindow::follow);
    connect(&m_updater, &Updater::showRequested, this, &UpdateWindow::show);
}

void UpdateWindow::follow()
{
    const UpdateState& state = m_updater.state();
    m_view->setState(state, m_updater.installation().installsArchives());
    if (state.stage == Stage::idle)
        m_window.panel()->hide();
}

void UpdateWindow::show()
{
    if (m_updater.state().stage == Stage::idle)
        return;
    // Brings the content up to date first, so that fit() measures what is about to be shown.
    follow();
    KeyPanel* panel = m_window.panel();
    m_window.fit(m_window.contentSize(), false);
    panel->show();
    panel->raise();
    panel->activateWindow();
}

void UpdateWindow::openReleasePage(const QUrl& page)
{
    QDesktopServices::openUrl(page);
    m_updater.dismiss();
}

// Escape is consumed in every stage, even where it does nothing, so the panel never handles the
// key itself. Other events pass through.
bool UpdateWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window.panel() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        switch (m_updater.state().stage) {
        case Stage::available:
            m_updater.remindLater();
            break;
        case Stage::checking:
        case Stage::downloading:
            m_updater.cancel();
            break;
        case Stage::upToDate:
        case Stage::failed:
            m_updater.dismiss();
            break;
        case Stage::idle:
        case Stage::installing:
            break;
        }
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tovali
