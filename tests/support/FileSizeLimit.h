// A write that fails half-way, for tests: a child process whose files may not grow past a
// limit, with SIGXFSZ ignored, so that a write over the limit fails with EFBIG instead of
// killing the process. Needs no privilege, unlike a small disk.
#pragma once

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>

namespace filesizelimit {

// Runs fn in a child process whose files may grow to nLimit bytes only. fn returns an empty
// text when everything went as the test expects, else what went wrong, which the test then
// reports. The limit never reaches the test binary itself.
inline void RunUnderFileSizeLimit(rlim_t nLimit, const std::function<std::string()>& fn)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(fds[0]);
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{nLimit, nLimit};
        std::string strFailure = ::setrlimit(RLIMIT_FSIZE, &limit) == 0 ? fn() : "cannot set the file-size limit";
        const ssize_t nWritten = ::write(fds[1], strFailure.data(), strFailure.size());
        ::_exit(nWritten == static_cast<ssize_t>(strFailure.size()) && strFailure.empty() ? 0 : 1);
    }
    ::close(fds[1]);
    std::string strFailure;
    char buf[512];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) {
        strFailure.append(buf, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    int nStatus = 0;
    ASSERT_EQ(::waitpid(pid, &nStatus, 0), pid);
    ASSERT_TRUE(WIFEXITED(nStatus)) << "the child under the file-size limit did not end normally";
    EXPECT_EQ(WEXITSTATUS(nStatus), 0) << strFailure;
}

}  // namespace filesizelimit
