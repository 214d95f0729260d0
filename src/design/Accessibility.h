#pragma once

class QObject;
class QWidget;

// What assistive technology is told about Tovali's blocks beyond what Qt tells by itself.
namespace tovali::Accessibility {

// Hides a block that only decorates (a key cap, an avatar, a surface's edge): the row or control
// it sits in already says what it means, and a screen reader would only repeat it.
void markDecorative(QWidget* widget);
bool isDecorative(const QObject* object);

} // namespace tovali::Accessibility
