#pragma once

#include "design/Animated.h"

#include <QWidget>

class QPainter;

namespace tovali {

// A key hint such as "Ctrl+1", on a small rounded cap.
class KeyCap : public QWidget {
    Q_OBJECT
public:
    explicit KeyCap(const QString& text, QWidget* parent = nullptr);
    QString text() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The cap as drawn by a widget that paints it itself (fading it with the painter's opacity).
    static QSize sizeFor(const QString& text);
    static void paint(QPainter& painter, const QRectF& rect, const QString& text);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_text;
};

// An account's initials in a disc: filled and cut out when the account runs, quiet otherwise.
// Initials too wide for the disc (wide letters, an emoji) are scaled down to fit it.
class Avatar : public QWidget {
    Q_OBJECT
public:
    Avatar(const QString& initials, bool on, qreal size, QWidget* parent = nullptr);

    QString initials() const { return m_initials; }
    bool isOn() const { return m_on; }
    // The pixel size the initials are set in: size × 0.36.
    qreal initialsPixelSize() const;
    // How much the initials are scaled down to fit the circle: 1 for a letter or two, less for
    // wide ones or an emoji.
    qreal initialsScale() const { return scaleFor(m_initials); }

    void setInitials(const QString& initials, bool animated = true);
    void setOn(bool on, bool animated = true);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    qreal scaleFor(const QString& text) const;
    void drawInitials(QPainter& p, const QString& text);

    QString m_initials;
    QString m_previousInitials;
    bool m_on;
    qreal m_size;
    AnimatedValue m_onProgress;
    AnimatedValue m_fade;
};

} // namespace tovali
