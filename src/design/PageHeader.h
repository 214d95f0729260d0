#pragma once

#include <QWidget>

#include <functional>

#include "design/Animated.h"
#include "design/MonoColors.h"

class QLabel;

namespace tovali {

class GlassIconButton;

// A line of text whose changes roll in: the old text moves up and fades while the new one rises
// from below, like counting up.
class NumericTextLabel : public QWidget {
    Q_OBJECT
public:
    explicit NumericTextLabel(QWidget* parent = nullptr);
    QString text() const { return m_text; }
    void setText(const QString& text, bool animated = true);
    void setTone(MonoColors::Tone tone);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_text;
    QString m_previous;
    MonoColors::Tone m_tone = MonoColors::Tone::Primary;
    AnimatedValue m_roll;
};

// A page's title row: an optional back button (Ctrl+[), the title with an optional subtitle,
// and a trailing view.
class PageHeader : public QWidget {
    Q_OBJECT
public:
    PageHeader(const QString& title, const QString& subtitle = {}, std::function<void()> back = {},
               QWidget* trailing = nullptr, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    NumericTextLabel* subtitleLabel() const { return m_subtitle; }
    GlassIconButton* backButton() const { return m_back; }
    void setSubtitle(const QString& subtitle);

private:
    QLabel* m_title = nullptr;
    NumericTextLabel* m_subtitle = nullptr;
    GlassIconButton* m_back = nullptr;
};

} // namespace tovali
