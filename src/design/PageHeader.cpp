#include "design/PageHeader.h"

#include "design/Buttons.h"
#include "design/MonoColors.h"
#include "design/Style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QVBoxLayout>

namespace tovali {

PageHeader::PageHeader(const QString& title, const QString& subtitle, std::function<void()> back,
                       QWidget* trailing, QWidget* parent)
    : QWidget(parent)
{
    const auto& s = st::pageHeader;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(int(s.outer), int(s.outer), int(s.outer), int(s.bottom));
    row->setSpacing(int(s.spacing));
    if (back) {
        m_back = new GlassIconButton(QStringLiteral("chevron.left"), QStringLiteral("Back"), back);
        row->addWidget(m_back, 0, Qt::AlignVCenter);
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_BracketLeft), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [back] { back(); });
    }
    auto* column = new QVBoxLayout;
    column->setSpacing(int(s.titleGap));
    m_title = new QLabel(title);
    m_title->setFont(back ? st::font(s.titleSizeWithBack, QFont::DemiBold, s.titleTrackingWithBack)
                          : st::font(s.titleSize, QFont::DemiBold, s.titleTracking));
    QPalette tp = m_title->palette();
    tp.setColor(QPalette::WindowText, MonoColors::primary());
    m_title->setPalette(tp);
    column->addWidget(m_title);
    m_subtitle = new QLabel;
    m_subtitle->setFont(st::font(s.subtitleSize));
    QPalette sp = m_subtitle->palette();
    sp.setColor(QPalette::WindowText, MonoColors::secondary());
    m_subtitle->setPalette(sp);
    column->addWidget(m_subtitle);
    setSubtitle(subtitle);
    row->addLayout(column);
    row->addStretch(1);
    row->addSpacing(int(s.minSpace));
    if (trailing)
        row->addWidget(trailing, 0, Qt::AlignVCenter);
}

void PageHeader::setSubtitle(const QString& subtitle)
{
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

} // namespace tovali
