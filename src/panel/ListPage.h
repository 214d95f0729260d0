#pragma once

#include "core/AppKind.h"

#include <QHash>
#include <QUuid>
#include <QWidget>

class QAbstractButton;
class QTimer;
class QVBoxLayout;

namespace tovali {

class AccountRow;
class GlassIconButton;
class InkButton;
class NumericTextLabel;
class PageHeader;
class PanelText;
class PanelView;
class ReopenCard;
class SectionHeader;
class SessionBar;
class SymbolView;

// The panel's home page: the header with the open count and the add and settings buttons, the
// accounts grouped by app, the hint while only the apps' usual accounts exist, the launcher's
// last error, and the state of session sharing. Everything on it is updated in place as the
// models publish changes.
class ListPage : public QWidget {
    Q_OBJECT
public:
    explicit ListPage(PanelView& view, QWidget* parent = nullptr);

    // Texts as shown, for tests and the snapshot tool.
    QString subtitle() const;
    int openCount() const;
    QString lastSyncText() const;
    // Reads the clock again for the relative sync time.
    void refreshTimes();

    PageHeader* header() const { return m_header; }
    // Gives the keyboard to the first account row; false when there is none.
    bool focusFirstRow();
    QList<AccountRow*> rows() const; // in display order
    AccountRow* row(const QUuid& id) const { return m_rows.value(id); }
    QList<SectionHeader*> sectionHeaders() const;
    ReopenCard* reopenCard() const { return m_reopen; }
    QWidget* emptyHint() const { return m_hintBox; }
    QWidget* errorLine() const { return m_errorBox; }
    QString errorText() const;
    SessionBar* sessionBar() const { return m_bar; }

protected:
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void syncRows();
    void updateFacts();
    void updateRow(AccountRow* row, bool animated = true);
    void updateHeader();
    void updateSections();
    void updateHint();
    void updateError();
    void updateBar();
    // The Tab chain: the header's buttons, the rows in list order, the hint's button, the bar.
    void updateTabOrder();

    PanelView& m_view;
    PageHeader* m_header;
    QAbstractButton* m_addButton;
    QAbstractButton* m_settingsButton;
    QAbstractButton* m_hintButton;
    ReopenCard* m_reopen;
    QVBoxLayout* m_sections;
    QHash<int, SectionHeader*> m_sectionHeaders; // by AppKind
    QHash<QUuid, AccountRow*> m_rows;
    QList<QUuid> m_order;
    QWidget* m_hintBox;
    QWidget* m_errorBox;
    PanelText* m_error;
    SessionBar* m_bar;
    QTimer* m_clock;
};

// The title of one app's section: its name, and how many of its accounts are open.
class SectionHeader : public QWidget {
    Q_OBJECT
public:
    explicit SectionHeader(AppKind kind, QWidget* parent = nullptr);
    AppKind kind() const { return m_kind; }
    QString countText() const;
    void setCountText(const QString& text, bool animated = true);

private:
    AppKind m_kind;
    NumericTextLabel* m_count;
};

// The strip at the bottom: whether Claude coding sessions are shared, how many and how recently,
// and the Sync button.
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
