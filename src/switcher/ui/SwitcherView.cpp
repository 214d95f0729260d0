/*
 * Lays the switcher out as one fixed-width column (search row, hairline, list, footer) and ties it
 * to a model that can be swapped. Input goes down to the model: keys through the field's onKey,
 * typed text through setQuery, pointer moves and clicks with a row's index. The model's changed
 * signal comes back to refresh, which reads the row count and contents afresh, so the view keeps
 * no copy of the list's state. Row widgets are pooled across models. With no model set, the
 * callbacks do nothing and the list shows its empty text.
 */
#include "switcher/ui/SwitcherView.h"

#include "design/Badges.h"
#include "design/ButtonStyles.h"
#include "design/CircleButton.h"
#include "design/InkButton.h"
#include "design/MenuButton.h"
#include "design/SoftButton.h"
#include "design/SymbolView.h"
#include "design/TextButton.h"
#include "design/MonoColors.h"
#include "design/Style.h"
#include "design/Surfaces.h"
#include "design/Theme.h"
#include "platform/Appearance.h"
#include "switcher/SwitcherModel.h"
#include "switcher/ui/SearchField.h"
#include "switcher/ui/SwitcherRow.h"
#include "switcher/ui/SwitcherStyle.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <functional>

namespace tovali {

namespace {

// One line of text whose colour is taken from the appearance each time it is drawn. A line that
// may shrink gives up its end to an ellipsis when the row is too narrow for it.
class TextLine : public QWidget {
public:
    TextLine(const QString& text, const QFont& font, std::function<QColor()> color,
             Qt::Alignment alignment, bool mayShrink = false, QWidget* parent = nullptr)
        : QWidget(parent), m_text(text), m_color(std::move(color)), m_alignment(alignment),
          m_mayShrink(mayShrink)
    {
        setFont(font);
        setAccessibleName(text);
        if (mayShrink)
            setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    QSize sizeHint() const override
    {
        // Rounded up, because a fraction cut off would clip the last letter: an advance of 41.2
        // asks for 42 pixels.
        const QFontMetricsF m(font());
        return QSize(qCeil(m.horizontalAdvance(m_text)), qCeil(m.height()));
    }
    QSize minimumSizeHint() const override
    {
        // A minimum width of 0 is what lets the layout squeeze a shrinking line; the others hold
        // their full text width.
        return m_mayShrink ? QSize(0, sizeHint().height()) : sizeHint();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(m_color());
        const QString shown =
            m_mayShrink ? QFontMetricsF(font()).elidedText(m_text, Qt::ElideRight, width())
                        : m_text;
        p.drawText(rect(), int(m_alignment), shown);
    }

private:
    QString m_text;
    // Called at each paint, so it must hold a function.
    std::function<QColor()> m_color;
    Qt::Alignment m_alignment;
    bool m_mayShrink;
};

// The footer's quiet band. It is the bottom of the window, so it follows the window's rounded
// corners rather than filling them.
class Footer : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const auto& s = st::switcher;
        // As a QRectF, right() and bottom() are the true edges: a width of 520 gives 520, where
        // QRect would give 519.
        const QRectF r = rect();
        // No more than the band's height, or the arcs would begin above its top edge. A radius of
        // 28 in a band 40 high stays 28.
        const qreal radius = std::min<qreal>(s.cornerRadius, r.height());
        QPainterPath band;
        band.moveTo(r.topLeft());
        band.lineTo(r.topRight());
        band.lineTo(r.right(), r.bottom() - radius);
        // Angles count from three o'clock and a negative sweep runs clockwise: from the right edge
        // down to the bottom one.
        band.arcTo(QRectF(r.right() - 2 * radius, r.bottom() - 2 * radius, 2 * radius, 2 * radius),
                   0, -90);
        band.lineTo(r.left() + radius, r.bottom());
        // From six o'clock to nine, ending on the left edge; closing the path then draws that edge
        // up to the top left.
        band.arcTo(QRectF(r.left(), r.bottom() - 2 * radius, 2 * radius, 2 * radius), 270, -90);
        band.closeSubpath();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(band, MonoColors::primary(s.footerFill));
    }
};

// The returned widget has no parent yet; adding it to the footer's layout gives it one.
QWidget* hint(const QString& cap, const QString& label)
{
    const auto& s = st::switcher;
    auto* w = new QWidget;
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(s.hintSpacing);
    l->addWidget(new KeyCap(cap), 0, Qt::AlignVCenter);
    l->addWidget(new TextLine(
                     label, st::font(s.footerFontSize), [] { return MonoColors::tertiary(); },
                     Qt::AlignLeft | Qt::AlignVCenter),
                 0, Qt::AlignVCenter);
    return w;
}

} // namespace

SwitcherView::SwitcherView(QWidget* parent) : QWidget(parent)
{
    const auto& s = st::switcher;
    setFixedWidth(s.width);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Search row.
    m_searchRow = new QWidget;
    m_searchRow->setFixedHeight(s.searchHeight);
    auto* search = new QHBoxLayout(m_searchRow);
    search->setContentsMargins(s.searchMargin, 0, s.searchMargin, 0);
    search->setSpacing(s.searchSpacing);
    m_searchSymbol = new SymbolView(Symbol::Search, s.searchSymbolSize);
    search->addWidget(m_searchSymbol, 0, Qt::AlignVCenter);
    m_field = new SearchField;
    search->addWidget(m_field, 1, Qt::AlignVCenter);
    search->addWidget(new KeyCap(QStringLiteral("esc")), 0, Qt::AlignVCenter);
    column->addWidget(m_searchRow);

    // The line under it, inset on both sides.
    auto* line = new QWidget;
    auto* lineLayout = new QHBoxLayout(line);
    lineLayout->setContentsMargins(s.hairlineInset, 0, s.hairlineInset, 0);
    lineLayout->addWidget(new Hairline(0));
    column->addWidget(line);

    // The list.
    m_list = new QWidget;
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(s.listMargin, s.listMargin, s.listMargin, s.listMargin);
    m_listLayout->setSpacing(s.listSpacing);
    m_empty = new TextLine(
        SwitcherModel::emptyText(), st::font(s.emptyFontSize),
        [] { return MonoColors::secondary(); }, Qt::AlignCenter);
    // The layout takes the larger of this and the text's own height, so an empty list stays 56
    // pixels high plus its margins.
    m_empty->setMinimumHeight(s.emptyMinHeight);
    m_empty->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_listLayout->addWidget(m_empty);
    column->addWidget(m_list);

    // Footer.
    m_footer = new Footer;
    m_footer->setFixedHeight(s.footerHeight);
    auto* footer = new QHBoxLayout(m_footer);
    footer->setContentsMargins(s.footerMargin, 0, s.footerMargin, 0);
    footer->setSpacing(s.footerSpacing);
    footer->addWidget(hint(QStringLiteral("↑↓"), QStringLiteral("move")));
    footer->addWidget(hint(QStringLiteral("↩"), QStringLiteral("open")));
    footer->addWidget(hint(QStringLiteral("Ctrl+1–9"), QStringLiteral("jump")));
    footer->addStretch(1);
    // The least needed words of the window: where the system font runs wide, they shorten first.
    footer->addWidget(new TextLine(
        QStringLiteral("Type a new name to add an account"), st::font(s.footerFontSize),
        [] { return MonoColors::tertiary(); }, Qt::AlignRight | Qt::AlignVCenter, true));
    column->addWidget(m_footer);

    m_field->onKey = [this](int key, Qt::KeyboardModifiers modifiers, quint32 scanCode) {
        // Without a model this is false, and the key goes on to the line edit.
        return m_model && m_model->handleKey(key, modifiers, scanCode);
    };
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (m_model)
            m_model->setQuery(text);
    });
    connect(&Theme::appearance(), &Appearance::changed, this, [this] { applyAppearance(); });
    // Comes last, since it needs the field and the search symbol to exist.
    applyAppearance();
}

void SwitcherView::applyAppearance()
{
    m_field->applyAppearance();
    m_searchSymbol->setColor(MonoColors::secondary());
    // The field and the symbol store their colours and are set above; the text lines and the
    // footer look theirs up while painting, so a repaint is enough.
    update();
}

void SwitcherView::setModel(SwitcherModel* model)
{
    // The old model must be let go before m_model changes, or its later signals would still
    // refresh this view.
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    {
        // The field starts empty for every model, and the model's query with it.
        const QSignalBlocker quiet(m_field);
        // m_model is already the new one here, so an unblocked textChanged would send it a query
        // the user never typed.
        m_field->clear();
    }
    if (m_model)
        connect(m_model, &SwitcherModel::changed, this, [this] { refresh(true); });
    // Picks up whatever the model did before it was connected, such as appear(), and sets the
    // highlights without animation.
    refresh(false);
}

// Rows are added when the model has more than before and are never deleted here, so a refresh set
// off by a row's own click cannot destroy that row.
void SwitcherView::refresh(bool animated)
{
    const int count = m_model ? m_model->rowCount() : 0;
    while (m_rows.size() < count) {
        auto* row = new SwitcherRow(m_list);
        // Safe to capture for good: rows are only appended, so widget i keeps showing the model's
        // row i.
        const int index = int(m_rows.size());
        row->onHover = [this, index] {
            if (m_model)
                m_model->hover(index);
        };
        connect(row, &QAbstractButton::clicked, this, [this, index] {
            if (m_model)
                m_model->click(index);
        });
        // Rows go before the empty text, which stays last.
        m_listLayout->insertWidget(index, row);
        m_rows.append(row);
    }
    for (int i = 0; i < m_rows.size(); ++i) {
        // With five widgets and a count of two, rows 0 and 1 are filled and shown, while 2 to 4
        // are hidden with their old contents.
        if (i < count)
            m_rows[i]->setRow(m_model->row(i), animated);
        m_rows[i]->setVisible(i < count);
    }
    m_empty->setVisible(count == 0);
}

QList<SwitcherRow*> SwitcherView::rows() const
{
    const int count = m_model ? m_model->rowCount() : 0;
    // Leaves out the hidden spare rows at the end of the pool.
    return m_rows.mid(0, count);
}

QSize SwitcherView::sizeHint() const
{
    // Hidden rows take no space, so the height follows the list: three rows give it 8 + 3 × 58 + 2
    // × 2 + 8 = 194 pixels.
    return QSize(st::switcher.width, layout()->sizeHint().height());
}

} // namespace tovali
