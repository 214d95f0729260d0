#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSize>

#include <functional>

class QPropertyAnimation;
class QWidget;

namespace tovali {

class KeyPanel;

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

} // namespace tovali
