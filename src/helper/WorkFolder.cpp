#include "WorkFolder.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace tovali::helper {

namespace {

constexpr const char* kPrefix = "install-";

std::string reason(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

// Removes a folder an earlier run made, with the package in it; nothing else is ever put there.
void removeFolder(int parent, const char* name)
{
    const int folder = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder >= 0) {
        ::unlinkat(folder, WorkFolder::kPackage, 0);
        ::close(folder);
    }
    ::unlinkat(parent, name, AT_REMOVEDIR);
}

} // namespace

WorkFolder::~WorkFolder()
{
    if (m_folder >= 0) {
        ::close(m_folder);
        removeFolder(m_cache, m_name.c_str());
    }
    if (m_cache >= 0)
        ::close(m_cache); // lets the lock go
}

bool WorkFolder::make(const std::string& cache, std::string* why)
{
    if (::mkdir(cache.c_str(), 0700) != 0 && errno != EEXIST) {
        *why = reason("the folder " + cache + " cannot be made");
        return false;
    }
    m_cache = ::open(cache.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (m_cache < 0 || ::fstat(m_cache, &st) != 0) {
        *why = reason("the folder " + cache + " cannot be opened");
        return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != 0 || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        *why = "the folder " + cache + " may be changed by others than root";
        return false;
    }
    // Runs of the installer take turns; apt would refuse a second one at the same time anyway.
    while (::flock(m_cache, LOCK_EX) != 0) {
        if (errno != EINTR) {
            *why = reason("the folder " + cache + " cannot be locked");
            return false;
        }
    }
    // What is left here belongs to a run that was killed: with the lock held, nobody uses it.
    if (DIR* listing = ::fdopendir(::dup(m_cache))) {
        std::vector<std::string> leftovers;
        while (const dirent* entry = ::readdir(listing)) {
            if (std::strncmp(entry->d_name, kPrefix, std::strlen(kPrefix)) == 0)
                leftovers.emplace_back(entry->d_name);
        }
        ::closedir(listing);
        for (const std::string& name : leftovers)
            removeFolder(m_cache, name.c_str());
    }
    std::string pattern = cache + '/' + kPrefix + "XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        *why = reason("no folder can be made in " + cache);
        return false;
    }
    m_path = pattern;
    m_name = pattern.substr(cache.size() + 1);
    m_folder = ::openat(m_cache, m_name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (m_folder < 0) {
        *why = reason("the folder " + m_path + " cannot be opened");
        ::unlinkat(m_cache, m_name.c_str(), AT_REMOVEDIR);
        return false;
    }
    return true;
}

int WorkFolder::createPackage(std::string* why)
{
    const int fd =
        ::openat(m_folder, kPackage, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        *why = reason("the package cannot be saved in " + m_path);
    return fd;
}

} // namespace tovali::helper
