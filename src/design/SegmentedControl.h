#pragma once

#include "design/Animated.h"

#include <QStringList>
#include <QWidget>

namespace tovali {

// A choice of one among a few, side by side on a quiet track; the chosen one stands on a raised
// thumb that slides to the next choice. Clicks, and the arrow keys while it has focus, choose.
class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedControl(const QStringList& titles = {}, QWidget* parent = nullptr);

    QStringList titles() const { return m_titles; }
    int currentIndex() const { return m_current; }
    // Chooses without announcing it (the owner set it); -1 chooses none.
    void setCurrentIndex(int index, bool animated = true);
    // Where segment i stands, and where the thumb is drawn now (it slides between segments).
    QRectF segmentRect(int i) const;
    QRectF thumbRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    // The user chose another segment.
    void activated(int index);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;

private:
    void choose(int index);

    QStringList m_titles;
    int m_current = -1;
    AnimatedValue m_thumb; // the thumb's position in segments
};

} // namespace tovali
