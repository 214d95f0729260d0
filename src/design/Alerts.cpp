#include "design/Alerts.h"

#include "design/KeyPanel.h"

#include <QApplication>
#include <QMessageBox>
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
    button->setProperty(kResponse, 1000 + n);
    if (n == 0)
        box.setDefaultButton(button);
    return button;
}

int run(QMessageBox& box)
{
    const QList<KeyPanel*> panels = KeyPanel::visiblePanels();
    // The panels stay on top of other windows; the alert goes above them.
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    const QVariant response = clicked ? clicked->property(kResponse) : QVariant();
    if (!panels.isEmpty()) {
        panels.first()->raise();
        panels.first()->activateWindow();
    }
    return response.isValid() ? response.toInt() : 1001;
}

bool confirm(const QString& title, const QString& message, const QString& confirmTitle)
{
    QMessageBox box;
    box.setText(title);
    box.setInformativeText(message);
    addButton(box, confirmTitle);
    QPushButton* cancel = addButton(box, QStringLiteral("Cancel"));
    box.setEscapeButton(cancel);
    return run(box) == 1000;
}

} // namespace tovali::Alerts
