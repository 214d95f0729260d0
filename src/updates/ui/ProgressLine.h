#pragma once

#include <QWidget>

class QVariantAnimation;

namespace tovali {

// A thin capsule that fills as work progresses; without a total, a part of it sweeps across.
class ProgressLine : public QWidget {
    Q_OBJECT
public:
    explicit ProgressLine(QWidget* parent = nullptr);

    // A share of the work done, 0 to 1.
    void setFraction(qreal fraction);
    // No total known: the sweep runs while the line is visible.
    void setIndeterminate();
    bool indeterminate() const { return m_indeterminate; }
    qreal fraction() const { return m_fraction; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    qreal m_fraction = 0;
    bool m_indeterminate = false;
    // Where the sweep stands, 0 to 1; drawn still (at a third) while no animation runs.
    qreal m_phase = 0.35;
    QVariantAnimation* m_sweep = nullptr;
};

} // namespace tovali
