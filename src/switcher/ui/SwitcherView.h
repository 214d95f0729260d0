#pragma once

#include "switcher/SwitcherModel.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace tovali {

class SearchField;
class SwitcherRow;
class SymbolView;

// The switcher's content, 520 points wide, as tall as its rows: the search row, a line, the
// list of rows (or "No accounts match"), and the footer with its key hints. It draws whichever
// model it is given and sends keys, hovers and clicks back to it. Made once; each opening hands
// it a fresh model.
class SwitcherView : public QWidget {
    Q_OBJECT
public:
    explicit SwitcherView(QWidget* parent = nullptr);

    // Draws this model from now on, with an empty field and without animation. The model is not
    // owned; the view lets go of it when it is destroyed.
    void setModel(SwitcherModel* model);
    SwitcherModel* model() const { return m_model; }

    // Draws the model again: after its own changes, and after changes it derives from without
    // announcing them (the accounts, the running instances).
    void refresh(bool animated);

    SearchField* field() const { return m_field; }
    // The rows on screen, in order.
    QList<SwitcherRow*> rows() const;
    // The text shown in place of an empty list.
    QWidget* emptyText() const { return m_empty; }
    QWidget* searchRow() const { return m_searchRow; }
    QWidget* list() const { return m_list; }
    QWidget* footer() const { return m_footer; }

    QSize sizeHint() const override;

private:
    void applyAppearance();

    QPointer<SwitcherModel> m_model;
    QWidget* m_searchRow;
    SymbolView* m_searchSymbol;
    SearchField* m_field;
    QWidget* m_list;
    QVBoxLayout* m_listLayout;
    QWidget* m_empty;
    QWidget* m_footer;
    QList<SwitcherRow*> m_rows; // every row made so far; the first rowCount() are shown
};

} // namespace tovali
