#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

class QPropertyAnimation;

namespace tovali {

// A frameless, stay-on-top tool window on every desktop that can take the keyboard.
class KeyPanel : public QWidget {
    Q_OBJECT
public:
    KeyPanel(bool nonactivating, QWidget* parent = nullptr);
    // Tovali's panels that are visible now, in the application's window order.
    static QList<KeyPanel*> visiblePanels();

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    qreal m_radius = 0;
    friend class GlassWindow;
};

// A borderless rounded window hosting one view and following its size.
class GlassWindow : public QObject {
    Q_OBJECT
public:
    GlassWindow(qreal cornerRadius, bool nonactivating, QObject* parent = nullptr);
    ~GlassWindow() override;

    KeyPanel* panel() const { return m_panel; }
    QWidget* container() const { return m_container; }
    QWidget* hostView() const { return m_host; }
    qreal cornerRadius() const { return m_cornerRadius; }
    QSize contentSize() const { return m_contentSize; }

    // Where the window's top-left corner goes for a content size.
    std::function<QPoint(QSize)> topLeft = [](QSize) { return QPoint(0, 0); };

    // Makes the view the window's content, on the classic surface, and follows its size.
    void setRoot(QWidget* view);
    // Sizes and places the window for the content size; sizes of 1 or less are ignored.
    void fit(QSize size, bool animated);
    // "window {{x, y}, {w, h}} | container … | glass - | content … | visible true"
    QString layoutReport() const;

    static constexpr int kResizeMs = 240;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void syncLayers();

    KeyPanel* m_panel;
    QWidget* m_container;
    QPointer<QWidget> m_host;
    QPointer<QWidget> m_root;
    qreal m_cornerRadius;
    QSize m_contentSize;
    QPropertyAnimation* m_resize = nullptr;
};

// Runs an action when the watched window loses activation or the application goes inactive.
class OutsideClickMonitor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void start(QWidget* window, std::function<void()> action);
    void stop();
    bool isWatching() const { return m_window != nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fire();

    QPointer<QWidget> m_window;
    std::function<void()> m_action;
    QMetaObject::Connection m_state;
};

// The tray's drop-down panel: placed at the tray item, faded in, closed by Escape, by an outside
// click or by switching away.
class MenuPanel : public QObject {
    Q_OBJECT
public:
    explicit MenuPanel(QObject* parent = nullptr);

    GlassWindow& window() { return m_window; }
    // Asked when Escape is pressed in the panel; true means handled and the panel stays.
    std::function<bool()> onEscape = [] { return false; };
    std::function<void()> onHide = [] {};

    // Places the panel at the tray item: its rectangle where the tray reports one, else the
    // point it was activated at (a 1 × 1 rectangle).
    void attach(std::function<QRect()> anchor);
    // Under the item when the tray is in the upper half of the screen, above it otherwise,
    // centred on it, and always inside the available area.
    static QPoint placement(const QRect& anchor, const QRect& available, QSize content);

    void show();
    void hide();
    bool isShown() const;

    static constexpr int kFadeMs = 160;
    static constexpr int kEdge = 8;
    static constexpr int kGap = 6;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    GlassWindow m_window;
    OutsideClickMonitor m_outsideClicks;
    bool m_keyMonitor = false;
};

} // namespace tovali
