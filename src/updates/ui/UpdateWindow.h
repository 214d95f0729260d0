#pragma once

#include "design/GlassWindow.h"
#include "design/KeyPanel.h"
#include "design/MenuPanel.h"
#include "design/OutsideClickMonitor.h"

#include <QObject>

namespace tovali {

class Updater;
class UpdateView;

// The updater's window: a rounded window in the middle of the screen that shows the updater's
// state while there is one to show, and hands the user's answers back to the updater. Escape
// answers as the quietest button would (remind me later, cancel, OK).
class UpdateWindow : public QObject {
    Q_OBJECT
public:
    // Over the updater, which must outlive the window.
    explicit UpdateWindow(Updater& updater, QObject* parent = nullptr);

    GlassWindow& window() { return m_window; }
    UpdateView* view() const { return m_view; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    void show();
    void openReleasePage(const QUrl& page);

    Updater& m_updater;
    GlassWindow m_window;
    UpdateView* m_view;
};

} // namespace tovali
