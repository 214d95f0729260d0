#pragma once

#include <QLineEdit>

#include <functional>

namespace tovali {

// The switcher's search field: plain, large, no frame. Every key press is offered to onKey
// first, ahead of the field's own handling and of focus changes by Tab; a key it uses never
// reaches the text. Input methods and compose sequences commit text as in any line edit.
class SearchField : public QLineEdit {
    Q_OBJECT
public:
    explicit SearchField(QWidget* parent = nullptr);

    // scanCode: the platform's code of the physical key, 0 where it gives none.
    std::function<bool(int key, Qt::KeyboardModifiers modifiers, quint32 scanCode)> onKey;

    // Takes the colours of the appearance in force now.
    void applyAppearance();

protected:
    bool event(QEvent* event) override;
};

} // namespace tovali
