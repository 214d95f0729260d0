/*
 * Builds a section's title row, with the app's display name at the start and a count at the end
 * that the owner sets through setCountText(). The first header constructed also installs a
 * process-wide accessibility factory. Qt consults that factory when it needs an accessible
 * interface, and it reports these widgets as headings.
 */
#include "panel/SectionHeader.h"

#include "design/MonoColors.h"
#include "design/PageHeader.h"
#include "design/Style.h"
#include "panel/PanelStyle.h"
#include "panel/PanelText.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHBoxLayout>

namespace tovali {

namespace {

// Section titles are headings to assistive technology.
QAccessibleInterface* headingAccessible(const QString& className, QObject* object)
{
    // Qt passes the meta-object's class name, so the namespace is part of the match. Returning
    // null for other classes lets Qt go on to its other factories.
    if (className == QLatin1String("tovali::SectionHeader") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Heading);
    return nullptr;
}

} // namespace

SectionHeader::SectionHeader(AppKind kind, QWidget* parent) : QWidget(parent), m_kind(kind)
{
    // The static initializer runs once per process, so later headers do not install the factory
    // again.
    static const bool accessibleHeadings = [] {
        QAccessible::installFactory(headingAccessible);
        return true;
    }();
    Q_UNUSED(accessibleHeadings);

    const auto& s = st::sectionHeader;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(s.side, s.above, s.side, s.below);
    auto* name =
        new PanelText(st::font(s.nameSize, QFont::DemiBold), PanelText::Tone::secondary, false);
    name->setText(displayName(kind));
    row->addWidget(name);
    row->addStretch(1);
    m_count = new NumericTextLabel;
    m_count->setFont(st::font(s.countSize));
    m_count->setTone(MonoColors::Tone::Tertiary);
    row->addWidget(m_count);
    setAccessibleName(displayName(kind));
}

QString SectionHeader::countText() const
{
    return m_count->text();
}

void SectionHeader::setCountText(const QString& text, bool animated)
{
    m_count->setText(text, animated);
    // The description gets the final text at once, whatever the label does to show the change.
    setAccessibleDescription(text);
}

} // namespace tovali
