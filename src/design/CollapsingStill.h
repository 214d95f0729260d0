#pragma once

#include "design/Motion.h"

#include <QPixmap>
#include <QWidget>

class QVariantAnimation;

namespace tovali {

// What stands in a layout for a widget that has just left it: a still image of the widget that
// fades while the space it held closes up, so what stood below moves up smoothly. It deletes
// itself once the space is closed.
class CollapsingStill : public QWidget {
    Q_OBJECT
public:
    // Pictures the widget as it stands now, takes its size and starts closing; put it where the
    // widget was.
    CollapsingStill(QWidget* leaving, Spring spring, QWidget* parent = nullptr);

    // 1 at the start, 0 once the space is closed.
    qreal presence() const { return m_presence; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QPixmap m_still;
    QSize m_full;
    qreal m_presence = 1;
    QVariantAnimation* m_closing;
};

} // namespace tovali
