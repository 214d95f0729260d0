#include "Programs.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tovali::helper {

namespace {

// The whole environment of every program run here. DEBIAN_FRONTEND keeps maintainer scripts from
// asking questions nobody can answer; the C locale keeps the answers parsed here in one form.
const char* const kEnvironment[] = {
    "PATH=/usr/sbin:/usr/bin:/sbin:/bin", "HOME=/root", "LC_ALL=C",
    "DEBIAN_FRONTEND=noninteractive",     nullptr,
};

struct Pipe {
    int read = -1;
    int write = -1;
    bool open()
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return false;
        read = fds[0];
        write = fds[1];
        return true;
    }
    ~Pipe()
    {
        if (read >= 0)
            ::close(read);
        if (write >= 0)
            ::close(write);
    }
};

// Keeps the text after the last line break, or the last complete line when the text ends with
// one, bounded so a program cannot fill memory with one endless line.
void keepLastLine(std::string& line, std::string& pending, const char* data, size_t size)
{
    constexpr size_t kLineLimit = 1024;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            if (!pending.empty())
                line = pending;
            pending.clear();
        } else if (pending.size() < kLineLimit) {
            pending += data[i];
        }
    }
}

} // namespace

std::string tool(const std::string& name)
{
#ifdef TOVALI_HELPER_TESTING
    // Only in the tests' build of the installer: stand-ins for the two programs that would read
    // or change the machine's own packages.
    if (const char* folder = std::getenv("TOVALI_HELPER_TOOLS");
        folder && (name == "apt-get" || name == "dpkg-query"))
        return std::string(folder) + '/' + name;
#endif
    return "/usr/bin/" + name;
}

Outcome run(const std::vector<std::string>& argv, bool keepOutput)
{
    Outcome outcome;
    Pipe out, err;
    if (!out.open() || !err.open()) {
        outcome.why = std::strerror(errno);
        return outcome;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.write, 1);
    posix_spawn_file_actions_adddup2(&actions, err.write, 2);
    // Signals this program ignores are not passed on as ignored.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGHUP);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, args[0], &actions, &attributes, args.data(),
                                      const_cast<char* const*>(kEnvironment));
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        outcome.why = argv[0] + ": " + std::strerror(spawned);
        return outcome;
    }
    outcome.started = true;
    ::close(out.write);
    out.write = -1;
    ::close(err.write);
    err.write = -1;

    std::string pending;
    pollfd fds[2] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}};
    int open = 2;
    char buffer[8192];
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (pollfd& p : fds) {
            if (p.fd < 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t n = ::read(p.fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                p.fd = -1; // poll skips it from now on
                --open;
                continue;
            }
            if (p.fd == out.read) {
                if (keepOutput && outcome.output.size() < kOutputLimit)
                    outcome.output.append(
                        buffer, std::min(size_t(n), kOutputLimit - outcome.output.size()));
            } else {
                keepLastLine(outcome.lastLine, pending, buffer, size_t(n));
            }
        }
    }
    if (!pending.empty())
        outcome.lastLine = pending;

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            outcome.status = -1;
            return outcome;
        }
    }
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

} // namespace tovali::helper
