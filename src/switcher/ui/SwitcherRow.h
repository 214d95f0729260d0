#pragma once

#include "design/Animated.h"
#include "switcher/SwitcherModel.h"

#include <QAbstractButton>

#include <functional>

namespace tovali {

class Avatar;
class KeyCap;

// One row of the switcher's list: an account (avatar, name, state, return symbol while
// selected, its Ctrl+digit cap) or the create row (a dashed circle around a plus). Rows are made
// once and shown again with other contents, so setRow replaces everything the row shows.
class SwitcherRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit SwitcherRow(QWidget* parent = nullptr);

    // What the row shows; the highlight follows the row's selected flag, with the quick spring
    // when animated.
    void setRow(const SwitcherModel::Row& row, bool animated);
    const SwitcherModel::Row& row() const { return m_row; }

    // How selected the row is drawn now, 0 to 1: the highlight's share of its full opacity, and
    // the return symbol's opacity.
    qreal highlight() const { return m_highlight.value(); }
    Avatar* avatar() const { return m_avatar; }
    KeyCap* badge() const { return m_badge; }
    // Where the return symbol is drawn, in the row's coordinates.
    QRectF returnSymbolRect() const;

    // Called when the pointer moves over the row.
    std::function<void()> onHover;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void placeChildren();
    QRectF avatarRect() const;
    qreal textLeft() const;
    qreal textRight() const;

    SwitcherModel::Row m_row;
    Avatar* m_avatar;
    KeyCap* m_badge = nullptr;
    AnimatedValue m_highlight;
};

} // namespace tovali
