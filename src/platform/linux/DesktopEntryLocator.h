#pragma once

#include "platform/AppLocator.h"

namespace tovali {

// Finds apps through desktop entries: $XDG_DATA_HOME/applications, then each
// $XDG_DATA_DIRS/applications; the first entry of an ID shadows the later ones, and a shadowing
// entry with Hidden=true means the app is not installed.
class DesktopEntryLocator final : public AppLocator {
public:
    QList<AppEntry> find(const QStringList& desktopIds) const override;

    // The applications folders in lookup order.
    static QStringList applicationDirs();
    // The program of a command as an absolute executable path: absolute paths are checked,
    // plain names are looked up on PATH; empty when it does not resolve.
    static QString resolveProgram(const QString& program);
};

} // namespace tovali
