#pragma once

#include "design/Animated.h"

#include <QAbstractButton>

namespace tovali {

// The one strong button: a primary capsule with the label cut out in the background colour.
class InkButton : public QAbstractButton {
    Q_OBJECT
public:
    InkButton(const QString& text, bool fullWidth, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // The opacity it is drawn at: 1, 0.82 pressed, 0.28 disabled.
    qreal drawnOpacity() const;

protected:
    void paintEvent(QPaintEvent*) override;
    bool hitButton(const QPoint& pos) const override;
    void changeEvent(QEvent*) override;

private:
    AnimatedValue m_press;
};

} // namespace tovali
