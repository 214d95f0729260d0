#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace tovali {

// One installed copy of a desktop app, as the desktop knows it.
struct AppEntry {
    QString location;    // where the app is described (the desktop entry's file); the app's "URL"
    QString desktopId;   // e.g. "com.anthropic.claudefordesktop.desktop"
    QString name;        // the entry's untranslated Name
    QStringList command; // how to start it: program first, field codes already removed
    QString program;     // the command's program, resolved to an absolute executable path
    QString icon = {};   // the entry's Icon (a theme name or a path), or empty
};

// Finds installed apps by desktop ID. Looked up afresh on every call, so installing or removing
// an app is seen at once.
class AppLocator {
public:
    virtual ~AppLocator() = default;

    // Every installed entry among the given desktop IDs, in the order of the IDs; an ID that is
    // not installed contributes nothing.
    virtual QList<AppEntry> find(const QStringList& desktopIds) const = 0;
};

} // namespace tovali
