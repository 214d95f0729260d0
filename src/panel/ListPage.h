#pragma once

#include "core/AppKind.h"

#include <QHash>
#include <QUuid>
#include <QWidget>

class QAbstractButton;
class QTimer;
class QVBoxLayout;

namespace tovali {

class AccountListModel;
class AccountRow;
class Launcher;
class PageHeader;
class PanelController;
class PanelState;
class PanelText;
class ProfileStore;
class ReopenCard;
class SectionHeader;
class SessionBar;
class SessionSync;
class Settings;

// The panel's home page: the header with the open count and the add and settings buttons, the
// accounts grouped by app, the hint while only the apps' usual accounts exist, the launcher's
// last error, and the state of session sharing. Everything on it is updated in place as the
// models publish changes; what it says is the list model's.
class ListPage : public QWidget {
    Q_OBJECT
public:
    // The models whose changes the page follows, which must all outlive it.
    struct Models {
        ProfileStore& store;
        Launcher& launcher;
        PanelState& ui;
        Settings& settings;
        SessionSync& sessions;
    };

    ListPage(PanelController& panel, const AccountListModel& model, const Models& models,
             QWidget* parent = nullptr);

    // Texts as the list model has them now, for tests and the snapshot tool.
    QString subtitle() const;
    int openCount() const;
    QString lastSyncText() const;
    // Reads the clock again for the relative sync time.
    void refreshTimes();
    // Whether removed rows fade out and the sync symbol turns (off for snapshots and tests).
    void setAnimated(bool animated) { m_animated = animated; }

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
    // The parts, top to bottom, each added to the page's column.
    void buildHeader(QVBoxLayout* column);
    void buildReopenCard(QVBoxLayout* column);
    void buildSections(QVBoxLayout* column);
    void buildHint(QVBoxLayout* column);
    void buildErrorLine(QVBoxLayout* column);
    void buildSessionBar(QVBoxLayout* column);
    // The models' changes, each to the parts it touches.
    void followModels();

    void syncRows();
    void updateFacts();
    void updateRow(AccountRow* row, bool animated = true);
    void updateHeader();
    void updateSections();
    void updateHint();
    void updateError();
    void updateBar();
    // Moves the keyboard from the row to the one step rows away, when there is one.
    void focusStep(AccountRow* row, int step);
    // The Tab chain: the header's buttons, the rows in list order, the hint's button, the bar.
    void updateTabOrder();

    PanelController& m_panel;
    const AccountListModel& m_model;
    Models m_models;
    bool m_animated = true;
    PageHeader* m_header = nullptr;
    QAbstractButton* m_addButton = nullptr;
    QAbstractButton* m_settingsButton = nullptr;
    QAbstractButton* m_hintButton = nullptr;
    ReopenCard* m_reopen = nullptr;
    QVBoxLayout* m_sections = nullptr;
    QHash<int, SectionHeader*> m_sectionHeaders; // by AppKind
    QHash<QUuid, AccountRow*> m_rows;
    QList<QUuid> m_order;
    QWidget* m_hintBox = nullptr;
    QWidget* m_errorBox = nullptr;
    PanelText* m_error = nullptr;
    SessionBar* m_bar = nullptr;
    QTimer* m_clock = nullptr;
};

} // namespace tovali
