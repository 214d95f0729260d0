#include "design/Accessibility.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace tovali::Accessibility {

namespace {

const char* const kDecorative = "tovaliDecorative";

// Invisible and empty to assistive technology: the bridges leave such an object out.
class DecorativeInterface : public QAccessibleWidget {
public:
    explicit DecorativeInterface(QWidget* widget) : QAccessibleWidget(widget, QAccessible::NoRole)
    {
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.invisible = true;
        s.focusable = false;
        return s;
    }
    QString text(QAccessible::Text) const override { return {}; }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
};

// Asked after Qt's own factory, so it only ever sees classes Qt does not know: Tovali's blocks.
QAccessibleInterface* factory(const QString&, QObject* object)
{
    if (object && object->isWidgetType() && isDecorative(object))
        return new DecorativeInterface(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

void markDecorative(QWidget* widget)
{
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
    widget->setProperty(kDecorative, true);
}

bool isDecorative(const QObject* object)
{
    return object && object->property(kDecorative).toBool();
}

} // namespace tovali::Accessibility
