#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace tovali {

// How this copy of Tovali came onto the machine, which decides the archive it takes from the
// feed and how a verified archive is put in place.
struct Installation {
    enum class Kind {
        appImage, // a single AppImage file, replaced whole
        debian,   // a file of a Debian package, installed with the desktop's privilege prompt
        source,   // anything else (a build from source): only the release page is offered
    };
    Kind kind = Kind::source;
    // What runs after an update: the AppImage file, or the installed program.
    QString program;
    // The Debian architecture of the installed package ("amd64").
    QString architecture;
    // For an AppImage: whether its folder lets us put a new file beside it.
    bool folderWritable = false;
    // For a Debian package: the installer of updates it brings, which runs as root through
    // pkexec, at the path its polkit policy names.
    QString installer;

    // The feed's archive type for this copy; empty for a copy that installs nothing.
    QString archiveType() const;
    // Whether this copy installs a verified archive itself (else it offers the release page).
    bool installsArchives() const;

    // Looks at the running program: an AppImage when APPIMAGE and APPDIR are set and our own
    // executable lies inside APPDIR (children of any AppImage inherit the variables alone); a
    // Debian install when dpkg names a package that owns the executable; else a source build.
    static Installation detect();
    // The same for a given environment and executable path (what /proc/self/exe resolves to).
    static Installation detect(const QProcessEnvironment& env, const QString& executable);
};

} // namespace tovali
