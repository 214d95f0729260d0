/*
 * Turns the typed query and the stored accounts into selectable rows, and turns keys, hovering and
 * clicks into calls of the pick, create and dismiss callbacks. Rows are computed afresh on each
 * call: the matching accounts come first, then at most one row that offers to create an account.
 * The selection is a plain index into those rows, so it means something only together with the
 * current query and store.
 */
#include "switcher/SwitcherModel.h"

#include "core/ProfileStore.h"
#include "launcher/Launcher.h"

#include <algorithm>
#include <iterator>
#include <optional>

namespace tovali {

SwitcherModel::SwitcherModel(const ProfileStore& store, const Launcher& launcher, QObject* parent)
    : QObject(parent), m_store(store), m_launcher(launcher)
{
}

void SwitcherModel::setQuery(const QString& query)
{
    if (query == m_query)
        return;
    m_query = query;
    // The old index could name a different account under the new query. It is set directly, so
    // that one changed() covers both values.
    m_selection = 0;
    emit changed();
}

void SwitcherModel::setSelection(int selection)
{
    if (selection == m_selection)
        return;
    m_selection = selection;
    emit changed();
}

QString SwitcherModel::trimmedQuery() const
{
    return m_query.trimmed();
}

QList<SwitcherModel::Result> SwitcherModel::results() const
{
    const QList<Profile> ordered = m_store.ordered();
    // QString::toLower uses Unicode's default mapping, whatever the user's locale.
    const QString q = trimmedQuery().toLower();
    QList<Result> out;
    for (int i = 0; i < ordered.size(); ++i) {
        const Profile& p = ordered[i];
        // The name may contain the query anywhere, but initials must equal all of it. The stored
        // number is the place in the full order, not among the matches: if only the third account
        // matches, its number is 2 and its badge still reads Ctrl+3.
        if (q.isEmpty() || p.name.toLower().contains(q) || Profile::initials(p.name).toLower() == q)
            out.append({i, p});
    }
    return out;
}

bool SwitcherModel::showCreate() const
{
    const QString q = trimmedQuery().toLower();
    if (q.isEmpty())
        return false;
    // Only a whole name, ignoring case, hides the create row. With an account "Work", typing "wor"
    // gives both the match and the create row, while "work" gives the match alone.
    for (const Profile& p : m_store.profiles()) {
        if (p.name.toLower() == q)
            return false;
    }
    return true;
}

int SwitcherModel::rowCount() const
{
    return int(results().size()) + (showCreate() ? 1 : 0);
}

SwitcherModel::Row SwitcherModel::row(int index) const
{
    // Expects an index from 0 to rowCount() - 1; one past the matches is described as the create
    // row without asking showCreate().
    const QList<Result> list = results();
    Row r;
    r.selected = index == m_selection;
    if (index < list.size()) {
        const Result& result = list[index];
        r.title = result.account.name;
        // Being in front is tested first, since an account in front would otherwise read as merely
        // open.
        const QString state = m_launcher.isFront(result.account) ? QStringLiteral("In front")
                              : m_launcher.isRunning(result.account)
                                  ? QStringLiteral("Open")
                                  : QStringLiteral("Opens its own window");
        r.subtitle = displayName(result.account.app) + QStringLiteral(" · ") + state;
        if (result.number <= 8)
            r.badge = QStringLiteral("Ctrl+") + QString::number(result.number + 1);
        r.lit = m_launcher.isRunning(result.account);
    } else {
        r.isCreate = true;
        r.title = QStringLiteral("Add “") + trimmedQuery() + QStringLiteral("”");
        r.subtitle = QStringLiteral("New account · you sign in once");
    }
    return r;
}

void SwitcherModel::move(int step)
{
    const int n = rowCount();
    if (n < 1)
        return;
    // The remainder of a negative number is negative in C++, hence the added n. With three rows,
    // going up from row 0 gives (-1 + 3) % 3 = 2, and going down from row 2 gives 0.
    setSelection(((m_selection + step) % n + n) % n);
}

void SwitcherModel::activateSelection()
{
    const QList<Result> list = results();
    // setSelection() stores any value and the store can shrink meanwhile, so the index is checked
    // against the current matches before use.
    if (m_selection >= 0 && m_selection < list.size()) {
        if (pick)
            pick(list[m_selection].account);
    } else if (showCreate()) {
        if (create)
            create(trimmedQuery());
    }
}

void SwitcherModel::appear()
{
    m_focused = true;
    // Preselects the first match that is not already in front, so confirming at once switches away
    // from the current account. If there is none, row 0 stays selected.
    int first = 0;
    const QList<Result> list = results();
    for (int i = 0; i < list.size(); ++i) {
        if (!m_launcher.isFront(list[i].account)) {
            first = i;
            break;
        }
    }
    m_selection = first;
    emit changed();
}

void SwitcherModel::hover(int index)
{
    if (index >= 0 && index < rowCount())
        setSelection(index);
}

void SwitcherModel::click(int index)
{
    const QList<Result> list = results();
    if (index >= 0 && index < list.size()) {
        if (pick)
            pick(list[index].account);
    } else if (index == list.size() && showCreate()) {
        if (create)
            create(trimmedQuery());
    }
}

namespace {

// The keys of the digit row, 1 to 9, as the native scan codes of Qt's X11 platform name them (X
// key codes of the physical keys, whatever the layout).
constexpr quint32 kDigitRow[9] = {10, 11, 12, 13, 14, 15, 16, 17, 18};

// The position, from 0, that a digit key stands for: by the key's place where the platform names
// it, the same whatever the layout (as the global hot keys match), else by the key's meaning.
std::optional<int> digitPosition(int key, quint32 scanCode)
{
    // A known scan code decides alone: 12 gives position 2, while a key outside the digit row
    // gives nothing even when its meaning is Key_1, as on a numeric keypad.
    if (scanCode != 0) {
        const auto* digit = std::find(std::begin(kDigitRow), std::end(kDigitRow), scanCode);
        if (digit == std::end(kDigitRow))
            return std::nullopt;
        return int(digit - std::begin(kDigitRow));
    }
    if (key >= Qt::Key_1 && key <= Qt::Key_9)
        return key - Qt::Key_1;
    return std::nullopt;
}

} // namespace

bool SwitcherModel::handleKey(int key, Qt::KeyboardModifiers modifiers, quint32 scanCode)
{
    const std::optional<int> digit =
        modifiers & Qt::ControlModifier ? digitPosition(key, scanCode) : std::nullopt;
    if (digit) {
        // Positions count in the full order, whatever the query hides, which keeps them in step
        // with the badges.
        const QList<Profile> ordered = m_store.ordered();
        const int position = *digit;
        if (position >= ordered.size())
            return false; // only positions that exist are bound
        if (pick)
            pick(ordered[position]);
        return true;
    }
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        activateSelection();
        return true;
    case Qt::Key_Down:
    case Qt::Key_Tab:
        move(1);
        return true;
    case Qt::Key_Up:
        move(-1);
        return true;
    case Qt::Key_Escape:
        if (dismiss)
            dismiss();
        return true;
    default:
        return false;
    }
}

} // namespace tovali
