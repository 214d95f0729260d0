#pragma once

#include <QStringList>
#include <QWidget>

namespace tovali {

// Numbered steps: each number in a small circle, joined to the next by a thin line, its text
// wrapping beside it, never inside a path or a key combination.
class StepList : public QWidget {
    Q_OBJECT
public:
    explicit StepList(const QStringList& steps = {}, QWidget* parent = nullptr);

    QStringList steps() const { return m_steps; }
    void setSteps(const QStringList& steps);

    // Where step i stands at the widget's width: its number's circle, the line down to the next
    // number (empty after the last step), and its text.
    QRectF numberRect(int i) const;
    QRectF connectorRect(int i) const;
    QRectF textRect(int i) const;
    // Step i's text as it is broken into lines at the widget's width.
    QStringList textLines(int i) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    // The top of each step and the height of its text, at a width; one more top for the end.
    struct Layout {
        QList<qreal> tops;
        QList<qreal> textHeights;
    };
    Layout layoutFor(int width) const;
    qreal textWidth(int width) const;

    QStringList m_steps;
};

} // namespace tovali
