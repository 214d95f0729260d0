/*
 * Turns the launcher's front account into the tray item's label, description and icon. Signals
 * queue update(), which works out the name and stops if it equals the one shown; otherwise it
 * stores name and initials together and calls apply(), which builds the whole front from them. A
 * change of appearance skips update() and goes straight to apply().
 */
#include "app/StatusTitle.h"

#include "core/ProfileStore.h"
#include "core/Settings.h"
#include "core/TrayTitle.h"
#include "design/MonoColors.h"
#include "design/Theme.h"
#include "design/TrayBadge.h"
#include "launcher/Launcher.h"
#include "platform/Appearance.h"
#include "platform/TrayItem.h"

#include <QPainter>
#include <QSvgRenderer>

namespace tovali {

StatusTitle::StatusTitle(TrayItem& tray, const ProfileStore& store, const Launcher& launcher,
                         const Settings& settings, QObject* parent)
    : QObject(parent), m_tray(tray), m_store(store), m_launcher(launcher), m_settings(settings)
{
}

void StatusTitle::start()
{
    const auto later = [this] { update(); };
    connect(&m_launcher, &Launcher::frontKeyChanged, this, later, Qt::QueuedConnection);
    connect(&m_launcher, &Launcher::runningChanged, this, later, Qt::QueuedConnection);
    connect(&m_store, &ProfileStore::profilesChanged, this, later, Qt::QueuedConnection);
    connect(&m_settings, &Settings::showNameInTrayChanged, this, later, Qt::QueuedConnection);
    // The badge is drawn in the desktop's colours, so it follows a switch between light and dark.
    connect(&Theme::appearance(), &Appearance::changed, this, [this] {
        // The name is unchanged here, so update() would return early and leave the old colours.
        if (m_shown)
            apply();
    });
    QMetaObject::invokeMethod(this, later, Qt::QueuedConnection);
}

QList<QImage> StatusTitle::plainIcons(bool dark)
{
    QList<QImage> icons;
    QSvgRenderer svg(QStringLiteral(":/icons/live.tovali-symbolic.svg"));
    for (int size : {16, 22, 24, 32, 48}) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        svg.render(&painter);
        // SourceIn keeps the alpha already drawn and replaces only the colour; a plain fill would
        // paint the whole square.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), MonoColors::fg(dark));
        painter.end();
        icons.append(image);
    }
    return icons;
}

bool StatusTitle::update()
{
    std::optional<QString> name;
    std::optional<QString> initials;
    if (m_settings.showNameInTray()) {
        const auto front = m_store.profile(m_launcher.frontKey());
        if (front && m_launcher.isRunning(*front)) {
            name = front->name;
            initials = Profile::initials(front->name);
        }
    }
    // Initials come from the name alone, so comparing names covers both.
    if (name == m_shown)
        return false;
    m_shown = name;
    m_initials = initials;
    apply();
    return true;
}

void StatusTitle::apply()
{
    // With no name shown, this default front goes to the tray and clears the previous account.
    TrayFront front;
    if (m_shown) {
        front.label = TrayTitle::shortened(*m_shown);
        front.description = *m_shown + QStringLiteral(" is in front");
        front.icon =
            TrayBadge::renderAll(m_initials.value_or(QString()), Theme::appearance().isDark());
    }
    // Compared before setFront() replaces the old label. Two long names may shorten to the same
    // label: the description still changes, but no signal is sent.
    const bool widthChanged = front.label != m_tray.front().label;
    m_tray.setFront(front);
    if (widthChanged)
        emit labelChanged();
}

} // namespace tovali
