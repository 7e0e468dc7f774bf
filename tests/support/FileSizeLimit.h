// A write that fails half-way, for tests: a child process whose files may not grow past a
// limit, with SIGXFSZ ignored, so that a write over the limit fails with EFBIG instead of
// killing the process. Needs no privilege, unlike a small disk.
#pragma once

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <functional>
#include <string>

#include "ChildRun.h"

namespace filesizelimit {

// Runs fn in a child process whose files may grow to nLimit bytes only. fn returns an empty
// text when everything went as the test expects, else what went wrong, which the test then
// reports. The limit never reaches the test binary itself.
inline void RunUnderFileSizeLimit(rlim_t nLimit, const std::function<std::string()>& fn)
{
    constexpr int kCannotLimit = 77;
    const childrun::Ending ending = childrun::RunInChild(
        [nLimit] {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{nLimit, nLimit};
            return ::setrlimit(RLIMIT_FSIZE, &limit) == 0 ? 0 : kCannotLimit;
        },
        fn);
    ASSERT_TRUE(ending.bExited) << "the child under the file-size limit did not end normally "
                                << ending.strFailure;
    ASSERT_NE(ending.nExitCode, kCannotLimit) << "cannot set the file-size limit";
    EXPECT_EQ(ending.nExitCode, 0) << ending.strFailure;
}

}  // namespace filesizelimit
