#include "design/Alerts.h"

#include "design/KeyPanel.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace tovali::Alerts {

namespace {
const char* kResponse = "tovaliResponse";
}

QPushButton* addButton(QMessageBox& box, const QString& title)
{
    int n = 0;
    for (QAbstractButton* b : box.buttons()) {
        if (b->property(kResponse).isValid())
            ++n;
    }
    QPushButton* button =
        box.addButton(title, n == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
    button->setProperty(kResponse, kFirstButton + n);
    if (n == 0)
        box.setDefaultButton(button);
    return button;
}

int run(QMessageBox& box)
{
    // The panels stand above every other window; while the alert runs they stand with the
    // others, so the alert, raised as it opens, is in front of them and nothing of it is hidden.
    QList<QPointer<KeyPanel>> lowered;
    for (KeyPanel* panel : KeyPanel::visiblePanels()) {
        panel->setAbove(false);
        lowered.append(panel);
    }
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    const QVariant response = clicked ? clicked->property(kResponse) : QVariant();
    for (const QPointer<KeyPanel>& panel : lowered) {
        if (panel)
            panel->setAbove(true);
    }
    for (const QPointer<KeyPanel>& panel : lowered) {
        if (panel && panel->isVisible()) {
            panel->raise();
            panel->activateWindow();
            break;
        }
    }
    // Closed some other way than by a button (hidden, or ended by its owner): no answer, so
    // nothing is done.
    return response.isValid() ? response.toInt() : kNoAnswer;
}

bool confirm(const QString& title, const QString& message, const QString& confirmTitle)
{
    QMessageBox box;
    box.setText(title);
    box.setInformativeText(message);
    addButton(box, confirmTitle);
    QPushButton* cancel = addButton(box, QStringLiteral("Cancel"));
    box.setEscapeButton(cancel);
    return run(box) == kFirstButton;
}

} // namespace tovali::Alerts
