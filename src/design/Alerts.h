#pragma once

#include <QString>

class QMessageBox;
class QPushButton;

// Modal alerts that stand in front of Tovali's own panels and give them their place back.
namespace tovali::Alerts {

// What an alert answers when it closed without any of its buttons being chosen (hidden, or ended
// by its owner). A window closed by the desktop answers the escape button instead.
inline constexpr int kNoAnswer = 0;

// What the first button added answers; the second answers one more, and so on.
inline constexpr int kFirstButton = 1000;

// Adds a button; the first added answers kFirstButton, the second one more, and so on.
QPushButton* addButton(QMessageBox& box, const QString& title);
// Shows the alert in front of the panels, which stand among other windows meanwhile, then puts
// them above others again and brings the first visible one back to the front with the keyboard.
// Returns the chosen button's answer (1000 for the first), or kNoAnswer.
int run(QMessageBox& box);
// Title as the message, message as the detail, the confirming button and "Cancel"; true when
// the confirming button was chosen (Escape and closing answer Cancel).
bool confirm(const QString& title, const QString& message, const QString& confirmTitle);

} // namespace tovali::Alerts
