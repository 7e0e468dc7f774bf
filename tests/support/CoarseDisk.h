// A file system with whole-second time stamps for tests: an ext2 image with 128-byte inodes,
// attached to a loop device and mounted on a scratch folder by a child process in a mount
// namespace of its own (as SmallDisk.h does), so that the mount is seen by nobody else and goes
// with the child.
//
// Unlike SmallDisk.h, the test itself stays in this process: it reaches the mounted file system
// through the child's root (/proc/<child>/root), so that the code under test runs here, with the
// test's own assertions and the libraries this process has loaded.
#pragma once

#include <sys/types.h>

#include <string>

class CoarseDisk {
public:
    // Makes an image of nBytes at strImage, formats it with mkfs.ext2 and has a child mount it on
    // strFolder (an empty folder). Returns once the mount is there or has failed.
    CoarseDisk(const std::string& strImage, const std::string& strFolder, size_t nBytes = 8u << 20);
    // Unmounts the file system and detaches the loop device, then waits for the child.
    ~CoarseDisk();
    CoarseDisk(const CoarseDisk&) = delete;
    CoarseDisk& operator=(const CoarseDisk&) = delete;

    // Empty once mounted; otherwise why this machine allows no such disk (no mkfs.ext2, no loop
    // device, no mount namespace), for GTEST_SKIP.
    const std::string& Unavailable() const { return m_strUnavailable; }

    // The path by which this process reaches strName on the mounted file system.
    std::string PathOf(const std::string& strName) const;

private:
    std::string m_strFolder;
    std::string m_strUnavailable;
    pid_t m_child = -1;
    int m_fdRelease = -1;  // closed to tell the child to unmount
};
