#pragma once

#include "core/Profile.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace tovali {

class Launcher;
class ProfileStore;

// The switcher's state without any window: the typed query, the filtered accounts, the create
// row, the selection, and what keys, hover and clicks do with them. A fresh model is made each
// time the switcher opens.
class SwitcherModel : public QObject {
    Q_OBJECT
public:
    struct Result {
        int number = 0; // position in the display order of all accounts, from 0
        Profile account;
    };
    struct Row {
        QString title;
        QString subtitle;
        std::optional<QString> badge;
        bool isCreate = false;
        bool selected = false;
        bool lit = false; // the account's instance runs
    };

    SwitcherModel(const ProfileStore& store, const Launcher& launcher, QObject* parent = nullptr);

    std::function<void(const Profile&)> pick;
    std::function<void(const QString&)> create;
    std::function<void()> dismiss;

    QString query() const { return m_query; }
    // Any change of the query puts the selection back on the first row.
    void setQuery(const QString& query);
    int selection() const { return m_selection; }
    bool focused() const { return m_focused; }

    QString trimmedQuery() const;
    QList<Result> results() const;
    bool showCreate() const;
    int rowCount() const;
    Row row(int index) const;
    // What the empty list says.
    static QString emptyText() { return QStringLiteral("No accounts match"); }

    void move(int step);
    void activateSelection();
    // Once, when the switcher is first shown: focus the field, select the first account that is
    // not in front.
    void appear();
    void hover(int index);
    void click(int index);
    // Keys while the field has focus; true when the key was used (it then does not reach the
    // field). Ctrl+1 to Ctrl+9 pick from the whole list, whatever the filter. scanCode is the
    // platform's code of the physical key (an X key code), 0 where it gives none: Ctrl with a
    // digit key is matched by the key's place, so a layout whose digits need Shift still picks.
    bool handleKey(int key, Qt::KeyboardModifiers modifiers, quint32 scanCode = 0);

signals:
    void changed();

private:
    void setSelection(int selection);

    const ProfileStore& m_store;
    const Launcher& m_launcher;
    QString m_query;
    int m_selection = 0;
    bool m_focused = false;
};

} // namespace tovali
