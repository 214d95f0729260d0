#pragma once

#include "core/Profile.h"
#include "design/Animated.h"

#include <QHash>
#include <QList>
#include <QWidget>

#include <utility>

namespace tovali {

// A line or a paragraph of text in one of the foreground styles, coloured when it is painted so
// it follows the appearance. One line is elided; a paragraph wraps onto as many lines as needed,
// balanced so the last line is not left with a word or two, and never broken inside a
// hyphenated word such as "sign-in", a path or a key combination. A change may cross-fade from
// the old text to the new.
class PanelText : public QWidget {
    Q_OBJECT
public:
    enum class Tone { primary, secondary, tertiary };

    PanelText(const QFont& font, Tone tone, bool wrap, QWidget* parent = nullptr);
    QString text() const { return m_text; }
    void setText(const QString& text, bool crossFade = false);
    // Left (the default) or centred.
    void setAlignment(Qt::Alignment alignment);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_wrap; }
    int heightForWidth(int width) const override;
    // The narrowest width, at most the one given, that wraps the paragraph onto as few lines as
    // that width does.
    int balancedWidth(const QString& text, int width) const;

    // The texts the pages build from accounts.
    // The names joined for a sentence: "A", "A and B", "A, B and C".
    static QString names(const QList<Profile>& profiles);
    // Where an account's Codex sign-in lives, as the user reads it: "~/" and its folder's name,
    // or "~/.codex" for the usual one.
    static QString codexPlace(const Profile& profile);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void drawText(QPainter& p, const QString& text, qreal opacity);
    int wrappedHeight(const QString& shown, int width) const;

    QString m_text;
    QString m_previous;
    Tone m_tone;
    bool m_wrap;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    AnimatedValue m_fade;
    // The last balanced widths, by text and width: painting a cross-fade asks for them every frame.
    mutable QHash<QString, std::pair<int, int>> m_balanced;
};

} // namespace tovali
