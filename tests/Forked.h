#pragma once

// Runs a piece of a test in a child process: under a deadline, so that a call that hangs fails
// the test instead of stopping it, and, when asked, as an ordinary user, since permission checks
// do not bind root.
#include <QtTest>

#include <functional>
#include <grp.h>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Forked {

// The user "nobody" and the group "nogroup".
constexpr uid_t kNobody = 65534;

enum : int {
    kTimedOut = -1, // killed at the deadline
    kCrashed = -2,  // ended by a signal
    kNoUser = 250,  // could not become the user
};

// Runs f in a child (as user when given) and returns its exit status, which is f's result.
inline int run(const std::function<int()>& f, std::optional<uid_t> user = std::nullopt,
               int deadlineMs = 20000)
{
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child == 0) {
        if (user && (setgroups(0, nullptr) != 0 || setgid(*user) != 0 || setuid(*user) != 0))
            _exit(kNoUser);
        const int result = f();
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(result);
    }
    const int pidfd = int(syscall(SYS_pidfd_open, child, 0));
    pollfd ended{pidfd, POLLIN, 0};
    const bool done = pidfd >= 0 && poll(&ended, 1, deadlineMs) == 1;
    if (!done)
        kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    if (pidfd >= 0)
        close(pidfd);
    if (!done)
        return kTimedOut;
    return WIFEXITED(status) ? WEXITSTATUS(status) : kCrashed;
}

// For checks inside the child: prints what failed and answers 1, else 0.
inline int expect(bool ok, const QString& what)
{
    if (!ok)
        std::fprintf(stderr, "child check failed: %s\n", qPrintable(what));
    return ok ? 0 : 1;
}

// Lets an ordinary user reach a test's files below root, which QTemporaryDir makes private.
inline void openUp(const QString& dir)
{
    QFile::setPermissions(dir, QFileDevice::Permissions(0x7777));
}

} // namespace Forked
