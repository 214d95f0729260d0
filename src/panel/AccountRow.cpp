/*
 * Shows one account as a widget that paints its own background, name, status line and key cap,
 * with child widgets laid on top for clicking, renaming and the menu. What it shows arrives
 * through setProfile and setFacts, which compare with the stored values and return early when
 * nothing differs. User actions go the other way, to the PanelController, and the row's look
 * follows once new facts are handed in. Clicks, the shortcut, Return and the assistive press all
 * run through the main button, which is disabled while renaming. placeChildren and paintEvent use
 * the same measurements and must change together.
 */
#include "panel/AccountRow.h"

#include "core/PanelController.h"
#include "design/Badges.h"
#include "design/ButtonStyles.h"
#include "design/MenuButton.h"
#include "design/MonoColors.h"
#include "design/Style.h"
#include "panel/PanelStyle.h"
#include "panel/RowMenu.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>

namespace tovali {

namespace {

// The row's main button: the whole left part of the row, drawn by the row itself.
class RowButton : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;

protected:
    // Empty on purpose: the button only takes clicks, and QAbstractButton leaves this method pure
    // virtual, so some body is needed.
    void paintEvent(QPaintEvent*) override {}
};

// The row as assistive technology sees it: an item of the account list, focusable, that opens
// its account when pressed.
class RowAccessible : public QAccessibleWidget {
public:
    explicit RowAccessible(AccountRow* row) : QAccessibleWidget(row, QAccessible::ListItem) {}
    AccountRow* row() const { return static_cast<AccountRow*>(widget()); }
    QString text(QAccessible::Text t) const override
    {
        // Name and description are asked of the row at each query, so they follow its present
        // state.
        if (t == QAccessible::Name)
            return row()->accessibleText();
        if (t == QAccessible::Description || t == QAccessible::Help)
            return row()->accessibleHint();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        // Starts from the widget's own state and adds what a list item needs: front counts as
        // selected, and a row being renamed as disabled, in line with its main button.
        QAccessible::State s = QAccessibleWidget::state();
        s.focusable = true;
        s.selectable = true;
        s.selected = row()->facts().front;
        s.disabled = row()->facts().editing;
        return s;
    }
    QStringList actionNames() const override
    {
        // Press is listed first, ahead of the actions the widget has by itself, such as taking the
        // focus.
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override
    {
        if (name == pressAction()) {
            // A press during a rename is swallowed here; it is not passed on to the base class.
            if (row()->mainButton()->isEnabled())
                row()->mainButton()->click();
            return;
        }
        QAccessibleWidget::doAction(name);
    }
};

// Qt asks the factory about each class name of an object in turn, so the name must match in full,
// namespace included. A null answer leaves the object to other factories or to Qt's own
// interfaces.
QAccessibleInterface* rowAccessible(const QString& className, QObject* object)
{
    if (className == u"tovali::AccountRow" && object && object->isWidgetType())
        return new RowAccessible(static_cast<AccountRow*>(object));
    return nullptr;
}

// Used for the painted name, for the name field and for measuring both, so the text keeps its size
// and place when a rename starts.
QFont nameFont()
{
    const auto& s = st::accountRow;
    return st::font(s.nameSize, QFont::Medium, s.nameTracking);
}

QFont statusFont()
{
    return st::font(st::accountRow.statusSize);
}

} // namespace

AccountRow::AccountRow(PanelController& panel, const Profile& profile, int index, QWidget* parent)
    : QWidget(parent), m_panel(panel), m_profile(profile), m_index(-1),
      m_fill(this, Motion::quick, 0), m_hover(this, Motion::quick, 0)
{
    // The static local runs its initialiser once, with the first row built, so the factory is
    // installed a single time however many rows there are.
    static const bool accessibleRows = [] {
        QAccessible::installFactory(rowAccessible);
        return true;
    }();
    Q_UNUSED(accessibleRows);

    const auto& s = st::accountRow;
    setFixedHeight(s.height);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // A stop of the Tab chain; a click opens the account without taking the keyboard.
    setFocusPolicy(Qt::TabFocus);
    setProperty("focusRadius", s.radius);

    m_button = new RowButton(this);
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setCursor(Qt::PointingHandCursor);
    connect(m_button, &QAbstractButton::clicked, this, [this] { m_panel.openAccount(m_profile); });

    m_avatar = new Avatar(Profile::initials(profile.name), false, s.avatarSize, this);
    // The avatar lies above the button; without this a click on it would not reach the button
    // beneath.
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_menuButton = new MenuButton(Symbol::More, this);
    m_menuButton->hide();

    m_shortcut = new QShortcut(this);
    m_shortcut->setContext(Qt::WindowShortcut);
    connect(m_shortcut, &QShortcut::activated, this, [this] {
        if (m_button->isEnabled())
            m_button->click();
    });

    m_hover.onChange([this](qreal progress) { hoverMoved(progress); });

    m_menuButton->setAccessibleName(QStringLiteral("More options for ") + profile.name);
    // m_index starts at -1 so that this call sees a new index and sets the shortcut and key cap.
    // The profile is already stored, so its name counts as unchanged, which is why the avatar and
    // the menu button's name were set above. All children must exist by now, since the call lays
    // them out.
    setProfile(profile, index);
    updateEditing();
}

void AccountRow::setProfile(const Profile& profile, int index)
{
    // Every row hears of every published change; only the row that changed does any work.
    if (profile == m_profile && index == m_index)
        return;
    // Both comparisons must be made before the new values are stored below.
    const bool indexChanged = index != m_index;
    const bool nameChanged = profile.name != m_profile.name;
    m_profile = profile;
    m_index = index;
    if (nameChanged) {
        m_avatar->setInitials(Profile::initials(profile.name));
        m_menuButton->setAccessibleName(QStringLiteral("More options for ") + profile.name);
    }
    if (indexChanged) {
        // Ctrl plus the digit of the row's place, for the first nine rows only.
        if (index <= 8) {
            m_shortcut->setKey(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + index)));
            m_shortcut->setEnabled(true);
        } else {
            m_shortcut->setKey(QKeySequence());
            m_shortcut->setEnabled(false);
        }
        updateKeyCap();
    }
    // Done for any change, not just a new name, because the hint also depends on the account's
    // app.
    updateAccessibility();
    update();
}

void AccountRow::setFacts(const Facts& facts, bool animated)
{
    if (facts == m_facts)
        return;
    const Facts before = m_facts;
    // Stored before anything else is touched: fillTarget, updateEditing, updateKeyCap and the
    // accessible texts all read m_facts.
    m_facts = facts;
    m_avatar->setOn(facts.running, animated);
    m_fill.setTarget(fillTarget(), animated);
    if (facts.editing != before.editing) {
        updateEditing();
        // The key cap goes away during a rename, and laying out again hands any room it took to
        // the name field.
        updateKeyCap();
    }
    if (facts.hovered != before.hovered)
        m_hover.setTarget(facts.hovered ? 1 : 0, animated);
    // Of the facts, running is the only one the accessible name and hint are made from.
    if (facts.running != before.running)
        updateAccessibility();
    update();
}

qreal AccountRow::fillTarget() const
{
    const auto& s = st::accountRow;
    // Front wins over hovered, so pointing at the front row does not change its fill. The 0 at
    // rest makes paintEvent skip the background.
    return m_facts.front ? s.frontFill : m_facts.hovered ? s.hoverFill : 0;
}

void AccountRow::hoverMoved(qreal progress)
{
    // The menu takes clicks once it is fully there; on its way in and out, and the key cap
    // always, are painted by the row at their opacity.
    // Its menu is made the first time it can be clicked, not for every row of every list.
    if (progress >= 1 && !m_menuButton->menu()) {
        auto* menu = new QMenu(m_menuButton);
        m_menuButton->setMenu(menu);
        // Filled at each opening rather than once, so the entries are made from the profile and
        // running state of that moment.
        connect(menu, &QMenu::aboutToShow, this,
                [this, menu] { RowMenu::fill(*menu, m_panel, m_profile, m_facts.running); });
    }
    m_menuButton->setVisible(progress >= 1);
}

QString AccountRow::keyCapText() const
{
    return m_keyText;
}

void AccountRow::updateKeyCap()
{
    const bool shown = m_index <= 8 && !m_facts.editing;
    const QString text = QStringLiteral("Ctrl+Alt+") + QString::number(m_index + 1);
    // An empty text is the sign for no cap: paintEvent then draws none and placeChildren reserves
    // no room, whatever m_keyRect still holds.
    m_keyText = shown ? text : QString();
    placeChildren();
    update();
}

QString AccountRow::accessibleText() const
{
    return m_profile.name + QStringLiteral(", ") +
           (m_facts.running ? QStringLiteral("open") : QStringLiteral("not open"));
}

QString AccountRow::accessibleHint() const
{
    const QString app = displayName(m_profile.app);
    return m_facts.running ? QStringLiteral("Shows its ") + app + QStringLiteral(" window")
                           : QStringLiteral("Opens ") + app + QStringLiteral(" for this account");
}

void AccountRow::updateAccessibility()
{
    m_button->setAccessibleName(accessibleText());
    m_button->setAccessibleDescription(accessibleHint());
    setAccessibleName(accessibleText());
    setAccessibleDescription(accessibleHint());
    // Setting the properties is cheap and always done; the event, which tells a listening screen
    // reader to read the name again, is sent only when one is active.
    if (QAccessible::isActive()) {
        QAccessibleEvent nameChanged(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&nameChanged);
    }
}

void AccountRow::makeField()
{
    m_field = new QLineEdit(this);
    m_field->setFrame(false);
    m_field->setPlaceholderText(QStringLiteral("Name"));
    m_field->setFont(nameFont());
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_field->installEventFilter(this);
    // textEdited fires for typing but not for setText, so filling the field from the panel's edit
    // name does not send that name back to the panel.
    connect(m_field, &QLineEdit::textEdited, &m_panel, &PanelController::setEditName);
}

void AccountRow::updateEditing()
{
    // Disabling the button is what blocks opening during a rename, whether by click, shortcut,
    // Return or assistive press.
    m_button->setEnabled(!m_facts.editing);
    // The name field is made when a rename first starts, not for every row of every list.
    if (m_facts.editing && !m_field)
        makeField();
    if (m_field)
        m_field->setVisible(m_facts.editing);
    if (m_facts.editing) {
        // Coloured when editing starts, so it follows the appearance in force.
        QPalette p = m_field->palette();
        p.setColor(QPalette::Base, Qt::transparent);
        p.setColor(QPalette::Text, MonoColors::primary());
        p.setColor(QPalette::PlaceholderText, MonoColors::tertiary());
        m_field->setPalette(p);
        m_field->setText(m_panel.editName());
    } else if (m_field && m_field->hasFocus()) {
        m_field->clearFocus();
    }
    placeChildren();
}

void AccountRow::focusNameField()
{
    if (m_facts.editing && m_field) {
        m_field->setText(m_panel.editName());
        m_field->setFocus(Qt::OtherFocusReason);
    }
}

void AccountRow::showEditName()
{
    // The comparison matters while the user types: setText moves the cursor to the end even when
    // the text is the same.
    if (m_facts.editing && m_field && m_field->text() != m_panel.editName())
        m_field->setText(m_panel.editName());
}

QString AccountRow::statusText() const
{
    // The first fact that holds decides: a row both front and running reads "In front", and a
    // rename hides either state.
    if (m_facts.editing)
        return QStringLiteral("Return to save \u00B7 Esc to cancel");
    if (m_facts.front)
        return QStringLiteral("In front");
    if (m_facts.running)
        return QStringLiteral("Open");
    return QStringLiteral("Click to open");
}

QSize AccountRow::sizeHint() const
{
    return QSize(st::panel.width - 2 * st::listPage.sectionsSide, st::accountRow.height);
}

// Works from right to left: the accessory sits at the right edge, the key cap is fitted around it,
// and the button takes what remains. It runs again after a resize, a change of cap text and the
// start or end of a rename.
void AccountRow::placeChildren()
{
    const auto& s = st::accountRow;
    const int h = height();
    const int accessoryRight = width() - s.trailing;
    const int accessoryLeft = accessoryRight - s.accessorySize;
    const QRect accessory(accessoryLeft, (h - s.accessorySize) / 2, s.accessorySize,
                          s.accessorySize);
    m_menuButton->setGeometry(accessory);
    int keyLeft = accessoryLeft;
    if (!m_keyText.isEmpty()) {
        // Say the accessory spans 270 to 290, so its centre is 279. A cap 50 wide would start at
        // 254 and overrun, so x becomes 290 - 50 = 240 and the button gives way. A cap 16 wide
        // starts at 271, and keyLeft stays 270.
        const QSize cap = KeyCap::sizeFor(m_keyText);
        // Centred on the accessory; a cap wider than the frame grows to the left.
        const int x =
            std::min(accessory.center().x() - cap.width() / 2, accessoryRight - cap.width());
        m_keyRect = QRect(x, (h - cap.height()) / 2, cap.width(), cap.height());
        keyLeft = std::min(keyLeft, x);
    }
    const int buttonRight = keyLeft - s.spacing;
    m_button->setGeometry(0, 0, std::max(0, buttonRight), h);
    m_avatar->move(s.leading, (h - s.avatarSize) / 2);
    const int textLeft = s.leading + s.avatarSize + s.avatarGap;
    const QFontMetrics name(nameFont());
    const QFontMetrics status(statusFont());
    const int block = name.height() + s.lineGap + status.height();
    const int top = (h - block) / 2;
    // The field takes the painted name's line: it begins two pixels further left and is two wider,
    // so its right end stays at buttonRight - minSpace.
    if (m_field)
        m_field->setGeometry(textLeft - 2, top,
                             std::max(0, buttonRight - s.minSpace - textLeft + 2), name.height());
}

void AccountRow::resizeEvent(QResizeEvent*)
{
    placeChildren();
}

void AccountRow::paintEvent(QPaintEvent*)
{
    const auto& s = st::accountRow;
    QPainter p(this);
    const qreal fill = m_fill.value();
    if (fill > 0) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(MonoColors::primary(fill));
        p.drawRoundedRect(QRectF(rect()), s.radius, s.radius);
    }
    const int textLeft = s.leading + s.avatarSize + s.avatarGap;
    // The text ends where the button does, which already leaves room for the key cap; a row too
    // narrow gets a width of 0 instead of a negative one.
    const int textRight = m_button->geometry().right() - s.minSpace;
    const int textWidth = std::max(0, textRight - textLeft);
    const QFont nf = nameFont();
    const QFont sf = statusFont();
    const QFontMetrics name(nf);
    const QFontMetrics status(sf);
    const int block = name.height() + s.lineGap + status.height();
    const int top = (height() - block) / 2;
    // During a rename the name field stands here, and a painted name would show through its
    // transparent base.
    if (!m_facts.editing) {
        p.setFont(nf);
        p.setPen(MonoColors::primary());
        p.drawText(QRect(textLeft, top, textWidth, name.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   name.elidedText(m_profile.name, Qt::ElideRight, textWidth));
    }
    p.setFont(sf);
    p.setPen(MonoColors::secondary());
    p.drawText(QRect(textLeft, top + name.height() + s.lineGap, textWidth, status.height()),
               Qt::AlignLeft | Qt::AlignVCenter,
               status.elidedText(statusText(), Qt::ElideRight, textWidth));

    // The accessory: the key cap fades out as the menu fades in.
    const qreal hover = m_hover.value();
    // At a hover of 0.25 the cap is drawn at 0.75 and the menu symbol at 0.25. At 1 neither is
    // drawn, because hoverMoved has shown the real menu button. This part comes last, as the
    // opacity stays set on the painter.
    if (!m_keyText.isEmpty() && hover < 1) {
        p.setOpacity(1 - hover);
        KeyCap::paint(p, m_keyRect, m_keyText);
    }
    if (hover > 0 && hover < 1) {
        p.setOpacity(hover);
        ClassicCircleButtonStyle::paint(p, m_menuButton->geometry(), st::circleButton.rest,
                                        Symbol::More, true);
    }
}

void AccountRow::enterEvent(QEnterEvent*)
{
    // Only reports to the panel; the row itself lights up when setFacts brings hovered.
    m_panel.setHovered(m_profile.id);
}

void AccountRow::leaveEvent(QEvent*)
{
    // Clears the hover only while the panel still names this row, so another row that has taken it
    // meanwhile keeps it.
    if (m_panel.hovered() == m_profile.id)
        m_panel.setHovered(std::nullopt);
}

void AccountRow::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu;
    RowMenu::fill(menu, m_panel, m_profile, m_facts.running);
    // From the keyboard the menu hangs under the row's name, not wherever the pointer is.
    const QPoint at = event->reason() == QContextMenuEvent::Keyboard
                          ? mapToGlobal(QPoint(st::accountRow.leading, height()))
                          : event->globalPos();
    // exec returns once the menu has closed, so the menu can live on the stack.
    menu.exec(at);
}

void AccountRow::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && event->modifiers() == Qt::NoModifier) {
        emit focusStep(key == Qt::Key_Up ? -1 : 1);
        event->accept();
        return;
    }
    // The keypad's Enter carries the keypad modifier, which is masked out here; with Ctrl, Shift
    // or Alt held the key goes on to the base class.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
        !(event->modifiers() & ~Qt::KeypadModifier)) {
        if (m_button->isEnabled())
            m_button->click();
        event->accept();
        return;
    }
    if (key == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        // Marked as coming from the keyboard, so contextMenuEvent hangs the menu under the row.
        QContextMenuEvent menu(QContextMenuEvent::Keyboard,
                               QPoint(st::accountRow.leading, height()),
                               mapToGlobal(QPoint(st::accountRow.leading, height())));
        contextMenuEvent(&menu);
        event->accept();
        return;
    }
    // The Menu key is left to Qt, which follows it with a context menu event.
    QWidget::keyPressEvent(event);
}

bool AccountRow::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true ends the key press here: neither the field nor the row behind it sees Escape
    // or Return.
    if (m_field && watched == m_field && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape) {
            m_panel.cancelRename();
            return true;
        }
        // Taken here rather than from the field's returnPressed: the field lets Return go on to
        // its parent, where it would open the account it has just renamed.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            m_panel.commitRename();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tovali
