#pragma once

#include <QWidget>

class QAbstractButton;

namespace tovali {

class NumericTextLabel;
class PanelText;
class SymbolView;

// The strip at the bottom of the account list: whether Claude coding sessions are shared, how
// many and how recently, and the Sync button.
class SessionBar : public QWidget {
    Q_OBJECT
public:
    explicit SessionBar(QWidget* parent = nullptr);
    void set(bool sharing, const QString& detail, bool animated = true);
    QString title() const;
    QString detail() const;
    QAbstractButton* syncButton() const;
    // The symbol that turns once each time a sync is asked for.
    SymbolView* syncSymbol() const { return m_symbolOn; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    SymbolView* m_symbolOn;
    QWidget* m_symbolOff;
    PanelText* m_title;
    NumericTextLabel* m_detail;
    QAbstractButton* m_sync;
};

} // namespace tovali
