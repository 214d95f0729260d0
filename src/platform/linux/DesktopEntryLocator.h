#pragma once

#include "platform/AppLocator.h"

#include <memory>

namespace tovali {

// Finds apps through desktop entries: $XDG_DATA_HOME/applications, then each
// $XDG_DATA_DIRS/applications; the first entry of an ID shadows the later ones, and a shadowing
// entry with Hidden=true means the app is not installed.
//
// Answers are kept until something they were read from may have changed, as inotify tells: the
// applications folders (or, while one is missing, the nearest folder above it), the folders of
// PATH and the folders of programs named by path. So asking again and again, as every refresh
// does, costs one read of the notification queue. Without inotify every question reads afresh.
// Safe to use from any thread.
class DesktopEntryLocator final : public AppLocator {
public:
    DesktopEntryLocator();
    ~DesktopEntryLocator() override;
    QList<AppEntry> find(const QStringList& desktopIds) const override;

    // The applications folders in lookup order.
    static QStringList applicationDirs();
    // The program of a command as an absolute executable path: absolute paths are checked,
    // plain names are looked up on PATH; empty when it does not resolve.
    static QString resolveProgram(const QString& program);

private:
    struct Cache;
    std::unique_ptr<Cache> m_cache;
};

} // namespace tovali
