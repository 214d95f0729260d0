/*
 * Lays out a hairline and, under it, one row with a state symbol, two lines of text and the Sync
 * button, over a filled background. The constructor only creates the parts; set() gives them their
 * content and visibility, so it must be called before the bar makes sense. Presses of the button
 * are not handled here: the owner connects to syncButton().
 */
#include "panel/SessionBar.h"

#include "design/MonoColors.h"
#include "design/PageHeader.h"
#include "design/SoftButton.h"
#include "design/Style.h"
#include "design/Surfaces.h"
#include "design/SymbolView.h"
#include "panel/PanelStyle.h"
#include "panel/PanelText.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tovali {

SessionBar::SessionBar(QWidget* parent) : QWidget(parent)
{
    const auto& s = st::sessionBar;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new Hairline(0));
    auto* row = new QHBoxLayout;
    row->setContentsMargins(s.side, s.vertical, s.side, s.vertical);
    row->setSpacing(s.spacing);
    column->addLayout(row);

    // Both symbols sit in the same row, and set() shows exactly one. A layout gives a hidden
    // widget no space, so they appear to swap in one spot. Neither is hidden here, which is
    // another reason set() has to follow construction.
    auto* on = new SymbolView(Symbol::Sync, s.symbolSize);
    auto* off = new SymbolView(Symbol::Paused, s.symbolSize);
    on->setTone(MonoColors::Tone::Secondary);
    off->setTone(MonoColors::Tone::Secondary);
    m_symbolOn = on;
    m_symbolOff = off;
    row->addWidget(on, 0, Qt::AlignVCenter);
    row->addWidget(off, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(s.lineGap);
    m_title = new PanelText(st::font(s.titleSize, QFont::Medium), PanelText::Tone::primary, false);
    m_detail = new NumericTextLabel;
    m_detail->setFont(st::font(s.detailSize));
    m_detail->setTone(MonoColors::Tone::Secondary);
    texts->addWidget(m_title);
    texts->addWidget(m_detail);
    row->addLayout(texts, 1);

    auto* sync = new SoftButton(QStringLiteral("Sync"), false, s.buttonHeight);
    sync->setToolTip(QStringLiteral("Copy the latest sessions into every closed window now"));
    sync->setAccessibleDescription(sync->toolTip());
    m_sync = sync;
    row->addWidget(sync, 0, Qt::AlignVCenter);
}

// Symbols, title and button all derive from the one flag, so they cannot disagree. The detail is
// shown in both states, so the caller must pass text that suits the state.
void SessionBar::set(bool sharing, const QString& detail, bool animated)
{
    m_symbolOn->setVisible(sharing);
    m_symbolOff->setVisible(!sharing);
    m_title->setText(sharing ? QStringLiteral("Claude coding sessions shared")
                             : QStringLiteral("Session sharing is off"));
    m_detail->setText(detail, animated);
    m_sync->setVisible(sharing);
}

QString SessionBar::title() const
{
    return m_title->text();
}

QString SessionBar::detail() const
{
    return m_detail->text();
}

QAbstractButton* SessionBar::syncButton() const
{
    return m_sync;
}

void SessionBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), MonoColors::primary(st::sessionBar.fill));
}

} // namespace tovali
