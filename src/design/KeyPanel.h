#pragma once

#include <QWidget>

namespace tovali {

// A frameless, stay-on-top tool window on every desktop that can take the keyboard.
class KeyPanel : public QWidget {
    Q_OBJECT
public:
    KeyPanel(bool nonactivating, QWidget* parent = nullptr);
    // Tovali's panels that are visible now, in the application's window order.
    static QList<KeyPanel*> visiblePanels();

    // The radius of the rounded shape given to the window where no compositor draws alpha.
    void setCornerRadius(qreal radius) { m_radius = radius; }

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    qreal m_radius = 0;
};

} // namespace tovali
