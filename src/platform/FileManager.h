#pragma once

#include <QString>

namespace tovali {

// The desktop's file manager.
class FileManager {
public:
    virtual ~FileManager() = default;

    // Shows the folder selected in a file manager window. A folder that does not exist yet is
    // never created: its parent is shown instead. Returns at once; failures are logged.
    virtual void showFolder(const QString& path) = 0;
};

} // namespace tovali
