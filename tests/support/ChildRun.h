// A piece of a test run in a forked child, for what must not reach the test binary itself (a
// mount namespace, a resource limit). The child's verdict comes back as text through a pipe.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace childrun {

// How the child ended: its exit code when it exited, and what it said went wrong.
struct Ending {
    bool bExited = false;
    int nExitCode = -1;
    std::string strFailure;
};

// Forks; the child runs setUp, which returns 0 to go on or an exit code to end with at once,
// then fn, which returns an empty text when everything went as the test expects, else what went
// wrong. The child exits 0 only when fn's text is empty and reached the parent whole.
inline Ending RunInChild(const std::function<int()>& setUp, const std::function<std::string()>& fn)
{
    Ending ending;
    int fds[2];
    if (::pipe(fds) != 0) {
        ending.strFailure = "no pipe to the child";
        return ending;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        ending.strFailure = "no child process";
        return ending;
    }
    if (pid == 0) {
        ::close(fds[0]);
        const int nSetUp = setUp();
        if (nSetUp != 0) {
            ::_exit(nSetUp);
        }
        const std::string strFailure = fn();
        const ssize_t nWritten = ::write(fds[1], strFailure.data(), strFailure.size());
        ::_exit(nWritten == static_cast<ssize_t>(strFailure.size()) && strFailure.empty() ? 0 : 1);
    }
    ::close(fds[1]);
    char buf[512];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) {
        ending.strFailure.append(buf, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    int nStatus = 0;
    if (::waitpid(pid, &nStatus, 0) == pid && WIFEXITED(nStatus)) {
        ending.bExited = true;
        ending.nExitCode = WEXITSTATUS(nStatus);
    }
    return ending;
}

}  // namespace childrun
