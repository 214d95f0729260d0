#pragma once

#include <QObject>
#include <QPixmap>

class QPainter;
class QVariantAnimation;
class QWidget;

namespace tovali {

// A change from one page to another, drawn from two still images: the new page slides in from
// the trailing edge (from the leading edge when going back) and comes up, while the old one
// slides out the other way and fades. The real page is shown once it ends, so the slide stays
// smooth however much a page holds. Runs with Motion.page.
class PageSlide : public QObject {
    Q_OBJECT
public:
    // Drawn into owner, which is repainted on every step.
    explicit PageSlide(QWidget* owner);

    // The page as it will look where it stands, whole: every part it holds laid out and shown,
    // although the page itself is not on screen yet.
    static QPixmap still(QWidget* page);

    // Slides from one image to the other; a slide under way gives way to the new one.
    void start(const QPixmap& outgoing, const QPixmap& incoming, bool forward);
    // Ends a slide at once, without finished.
    void stop();

    bool running() const;
    // 0 at the start, 1 at the end.
    qreal progress() const { return m_progress; }
    // Where the images' left edges stand, for a page as wide as the owner.
    qreal incomingX() const;
    qreal outgoingX() const;
    const QPixmap& incoming() const { return m_incoming; }
    const QPixmap& outgoing() const { return m_outgoing; }

    // Draws the two images where they stand now; nothing when no slide runs.
    void paint(QPainter& p) const;

signals:
    // The slide reached its end: the real page takes over.
    void finished();

private:
    QWidget* m_owner;
    QPixmap m_outgoing;
    QPixmap m_incoming;
    bool m_forward = true;
    qreal m_progress = 1;
    QVariantAnimation* m_animation;
};

} // namespace tovali
