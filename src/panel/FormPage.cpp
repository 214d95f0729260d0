/*
 * Lays a page out as one column, with a PageHeader that takes the title and back action on top and
 * an inner layout with the given margins, handed to subclasses through body(), below.
 */
#include "panel/FormPage.h"

#include "design/PageHeader.h"

#include <QVBoxLayout>

namespace tovali {

FormPage::FormPage(const QString& title, const Margins& margins, std::function<void()> back,
                   QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new PageHeader(title, {}, std::move(back)));

    m_body = new QVBoxLayout;
    m_body->setContentsMargins(margins.side, margins.above, margins.side, margins.below);
    m_body->setSpacing(margins.spacing);
    column->addLayout(m_body);
}

} // namespace tovali
