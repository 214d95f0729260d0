#pragma once

#include "design/Animated.h"

#include <QAbstractButton>
#include <QLineEdit>

class QLabel;

namespace tovali {

// A text field on a soft rounded fill, its edge stronger while it has focus.
class GlassField : public QLineEdit {
    Q_OBJECT
public:
    explicit GlassField(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    bool focused() const { return m_focused; }

protected:
    void paintEvent(QPaintEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;

private:
    void followAppearance();

    bool m_focused = false;
    AnimatedValue m_border;
};

// A small switch, tinted grey in the dark appearance and ink in the light one. Its label is not
// shown but names it for accessibility.
class MonoToggle : public QAbstractButton {
    Q_OBJECT
public:
    explicit MonoToggle(const QString& label, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    void setOn(bool on, bool animated = true);
    // The tint of the "on" track for an appearance.
    static QColor tint(bool dark);

protected:
    void paintEvent(QPaintEvent*) override;
    void checkStateSet() override;
    void nextCheckState() override;

private:
    AnimatedValue m_knob;
};

// A title with an optional wrapping detail line and a switch at the end.
class ToggleRow : public QWidget {
    Q_OBJECT
public:
    ToggleRow(const QString& title, const QString& detail, QWidget* parent = nullptr);
    MonoToggle* toggle() const { return m_toggle; }
    // The wrapping detail line, or nullptr without one.
    QLabel* detailLabel() const { return m_detail; }

private:
    MonoToggle* m_toggle;
    QLabel* m_detail = nullptr;
};

} // namespace tovali
