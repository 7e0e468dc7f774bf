// A full disk for tests: a small tmpfs mounted on a scratch folder, in a child process with a
// mount namespace of its own, so that the mount is seen by nobody else and goes with the child.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "ChildRun.h"

namespace smalldisk {

inline constexpr int kCannotMount = 77;

inline bool WriteText(const char* pszPath, const std::string& strText)
{
    const int fd = ::open(pszPath, O_WRONLY);
    if (fd < 0) {
        return false;
    }
    const bool bOk = ::write(fd, strText.data(), strText.size()) == static_cast<ssize_t>(strText.size());
    ::close(fd);
    return bOk;
}

// A mount namespace of our own: as root directly, otherwise inside a user namespace in which
// this user is root.
inline bool EnterOwnMountNamespace()
{
    if (::unshare(CLONE_NEWNS) != 0) {
        const std::string strUid = std::to_string(::getuid());
        const std::string strGid = std::to_string(::getgid());
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 ||
            !WriteText("/proc/self/setgroups", "deny") ||
            !WriteText("/proc/self/uid_map", "0 " + strUid + " 1") ||
            !WriteText("/proc/self/gid_map", "0 " + strGid + " 1")) {
            return false;
        }
    }
    // Nothing mounted from here on may show in the namespace we came from.
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Runs fn in a child process that sees a tmpfs of nBytes on strFolder (an empty folder). fn
// returns an empty text when everything went as the test expects, else what went wrong, which
// the test then reports. The test is skipped when this machine lets no such disk be mounted.
inline void RunOnSmallDisk(const std::string& strFolder, size_t nBytes,
                           const std::function<std::string()>& fn)
{
    const childrun::Ending ending = childrun::RunInChild(
        [&strFolder, nBytes] {
            const std::string strOptions = "size=" + std::to_string(nBytes);
            return EnterOwnMountNamespace() &&
                           ::mount("tmpfs", strFolder.c_str(), "tmpfs", 0, strOptions.c_str()) == 0
                       ? 0
                       : kCannotMount;
        },
        fn);
    ASSERT_TRUE(ending.bExited) << "the child on the small disk did not end normally " << ending.strFailure;
    if (ending.nExitCode == kCannotMount) {
        GTEST_SKIP() << "no small tmpfs can be mounted here (no mount namespace allowed)";
    }
    EXPECT_EQ(ending.nExitCode, 0) << ending.strFailure;
}

}  // namespace smalldisk
