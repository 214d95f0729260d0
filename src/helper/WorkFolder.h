#pragma once

#include <string>

// The folder an update is checked and installed from: a fresh folder, 0700 and owned by root,
// inside a cache folder only root can change, so no other user's process can swap the package
// between the check and the installation.
namespace tovali::helper {

class WorkFolder {
public:
    // The package's file name inside the folder.
    static constexpr const char* kPackage = "tovali.deb";

    WorkFolder() = default;
    // Removes the folder and the package in it.
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    // Makes the cache folder when it is missing, checks that only root can change it, waits
    // until no other run of the installer uses it, removes what an interrupted run left there,
    // and makes a fresh folder in it. False with why set when any of this fails.
    bool make(const std::string& cache, std::string* why);

    // Creates the package file, empty, for reading and writing; -1 with why set on failure.
    int createPackage(std::string* why);
    // The package's absolute path.
    std::string packagePath() const { return m_path + '/' + kPackage; }

private:
    int m_cache = -1; // the cache folder, locked while this object lives
    int m_folder = -1;
    std::string m_name; // the fresh folder's name inside the cache folder
    std::string m_path;
};

} // namespace tovali::helper
