#pragma once

#include "design/MonoColors.h"

#include <QLabel>

namespace tovali {

// A plain-text label in one of the foreground styles, resolved against the appearance each time
// it paints: a palette set once would keep the ink of the appearance it was built in.
class ToneLabel : public QLabel {
    Q_OBJECT
public:
    ToneLabel(const QString& text, MonoColors::Tone tone, QWidget* parent = nullptr);
    MonoColors::Tone tone() const { return m_tone; }
    void setTone(MonoColors::Tone tone);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    MonoColors::Tone m_tone;
};

} // namespace tovali
