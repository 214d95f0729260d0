#pragma once

#include "core/Fd.h"
#include "platform/Failure.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <dirent.h>
#include <map>
#include <optional>
#include <sys/types.h>
#include <unistd.h>

// File work relative to folders that are already open. Below a folder that Tovali was pointed at,
// every level is opened from its parent without following symbolic links, so a link planted
// anywhere below can lead neither a read nor a write out of that folder.
namespace tovali::DirFiles {

// Nanoseconds since the epoch: the full precision the file system keeps.
using FileTime = qint64;
constexpr FileTime kSecond = 1'000'000'000;

FileTime now();

// Every folder Tovali creates is private to the user.
constexpr mode_t kPrivateFolder = 0700;

// The process's file mode creation mask, read without changing it (umask() can only be read by
// setting it, which would open a window for files other threads create meanwhile).
mode_t currentUmask();

// The descriptor owner, under the name the folder code has always used.
using tovali::Fd;

// Creates the folder at path with every missing parent, each new level private. Absent on
// success (also when it was there), else the reason with the path that failed.
Failure createFolders(const QString& path);

// Opens the folder at path, following a link: the user may keep a data folder or the store on
// another disk and link it in.
Fd openFolder(const QString& path, QString* error);

// Opens the folder name inside parent, never through a symbolic link; with create, a missing one
// is made first (private). where is the folder's path for the error text.
Fd openFolderAt(int parent, const QByteArray& name, bool create, const QString& where,
                QString* error);

// Calls f(folderFd, name, type) for every entry of the folder but "." and "..", type being the
// listing's d_type (DT_UNKNOWN when the file system does not tell). Takes the descriptor over.
template <typename F> void forEachEntry(Fd folder, F&& f)
{
    DIR* listing = ::fdopendir(folder.get());
    if (!listing)
        return;
    folder.release(); // closedir closes it
    while (const dirent* entry = ::readdir(listing)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        f(::dirfd(listing), name, entry->d_type);
    }
    ::closedir(listing);
}

// How writeAt treats modes and an existing file of that name.
struct Write {
    mode_t createMode = 0600;      // the temporary file's mode, before the umask
    std::optional<mode_t> mode;    // set exactly, whatever the umask
    bool narrowToReplaced = false; // keep only the bits the replaced file also has
    bool keepReplacedMode = false; // the replaced file's mode goes on
    std::optional<FileTime> mtime; // the new file's modification time
    bool replace = true;           // false: fail when the name is taken
    bool syncToDisk = false;       // flushed before the rename
};

// Writes bytes whole under name in dir, so nobody ever sees half a file: a name the folder lacks
// gets an unnamed file linked in once written; a name that is taken (or a file system without
// unnamed files) gets a hidden temporary file beside it, which then takes the name by a rename.
// A name held by anything but a regular file is left alone. On failure nothing is left behind
// and the reason is returned.
Failure writeAt(int dir, const QByteArray& name, const QByteArray& bytes, const Write& how);

// The temporary files of writeAt: ".tovali-<random>.tmp".
bool isTemporaryName(const char* name);

// How long a temporary file stays untouched before it counts as the leftover of a killed writer.
constexpr FileTime kLeftoverAge = 60 * kSecond;

// Removes name from dir when it is such a leftover: a regular file with a temporary name last
// modified more than kLeftoverAge before now. True when it was removed.
bool removeIfLeftover(int dir, const char* name, FileTime now);

// Removes every leftover temporary file directly in dir; returns how many went.
int removeLeftovers(int dir, FileTime now);

// Folders opened below a base folder, kept open for the following calls: a pass that copies
// many files opens each folder once. A descriptor it returns stays open until the next call.
class FolderCache {
public:
    // The folder levels below base (base itself followed when it is a link, the levels never);
    // with create, missing levels are made (private). -1 with the reason in error otherwise.
    int open(const QString& base, const QByteArrayList& levels, bool create, QString* error);
    void clear() { m_open.clear(); }

private:
    std::map<QByteArray, Fd> m_open; // base and levels joined by NUL -> the open folder
};

} // namespace tovali::DirFiles
