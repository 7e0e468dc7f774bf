#include "CoarseDisk.h"

#include "SmallDisk.h"

#include <fcntl.h>
#include <linux/loop.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

extern char** environ;

namespace {

// Runs a program with its output thrown away. Its exit code, or -1 when it cannot be started.
int RunQuietly(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const std::string& s : args) {
        argv.push_back(const_cast<char*>(s.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int nSpawn = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int nStatus = 0;
    if (nSpawn != 0 || ::waitpid(pid, &nStatus, 0) != pid || !WIFEXITED(nStatus)) {
        return -1;
    }
    return WEXITSTATUS(nStatus);
}

// mkfs.ext2 lies in sbin, which the PATH of a normal user often leaves out.
bool MakeExt2(const std::string& strImage)
{
    for (const char* pszProgram : {"mkfs.ext2", "/usr/sbin/mkfs.ext2", "/sbin/mkfs.ext2"}) {
        const int nExit = RunQuietly({pszProgram, "-q", "-F", "-I", "128", strImage});
        if (nExit >= 0) {
            return nExit == 0;
        }
    }
    return false;
}

std::string WhyNot(const char* pszWhat)
{
    return std::string(pszWhat) + ": " + std::strerror(errno);
}

// Binds the image to a free loop device. The device detaches itself once nobody holds it any
// more (the mount gone, the descriptor closed), so that even a child that dies leaves none
// behind. The descriptor of the loop device, or -1 with the reason in strWhy.
int AttachLoop(const std::string& strImage, std::string& strWhy)
{
    const int fdImage = ::open(strImage.c_str(), O_RDWR | O_CLOEXEC);
    const int fdControl = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (fdImage < 0 || fdControl < 0) {
        strWhy = WhyNot(fdImage < 0 ? "cannot open the image" : "no /dev/loop-control");
        if (fdImage >= 0) {
            ::close(fdImage);
        }
        if (fdControl >= 0) {
            ::close(fdControl);
        }
        return -1;
    }
    int fdLoop = -1;
    // Other programs take loop devices too: a free one can be gone before we bind it.
    for (int nTry = 0; nTry < 10 && fdLoop < 0; ++nTry) {
        const int nFree = ::ioctl(fdControl, LOOP_CTL_GET_FREE);
        if (nFree < 0) {
            strWhy = WhyNot("no free loop device");
            break;
        }
        const std::string strDevice = "/dev/loop" + std::to_string(nFree);
        const int fd = ::open(strDevice.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            strWhy = WhyNot(("cannot open " + strDevice).c_str());
            break;
        }
        loop_config config{};
        config.fd = static_cast<__u32>(fdImage);
        config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
        if (::ioctl(fd, LOOP_CONFIGURE, &config) == 0) {
            fdLoop = fd;
            break;
        }
        const int nError = errno;
        ::close(fd);
        if (nError != EBUSY) {
            errno = nError;
            strWhy = WhyNot(("cannot bind the image to " + strDevice).c_str());
            break;
        }
    }
    ::close(fdControl);
    ::close(fdImage);  // the loop device holds the image from here on
    return fdLoop;
}

// The child: mounts, says so, waits until the parent closes its end, then unmounts and detaches.
[[noreturn]] void MountAndHold(const std::string& strImage, const std::string& strFolder,
                               int fdTell, int fdRelease)
{
    std::string strWhy;
    int fdLoop = -1;
    if (!smalldisk::EnterOwnMountNamespace()) {
        strWhy = WhyNot("no mount namespace of our own");
    } else if ((fdLoop = AttachLoop(strImage, strWhy)) >= 0) {
        const std::string strDevice = "/proc/self/fd/" + std::to_string(fdLoop);
        char szDevice[64] = {};
        if (::readlink(strDevice.c_str(), szDevice, sizeof szDevice - 1) <= 0 ||
            (::mount(szDevice, strFolder.c_str(), "ext2", MS_NOSUID | MS_NODEV, nullptr) != 0 &&
             ::mount(szDevice, strFolder.c_str(), "ext4", MS_NOSUID | MS_NODEV, nullptr) != 0)) {
            strWhy = WhyNot("cannot mount the ext2 image");
        }
    }
    const std::string strMessage = strWhy.empty() ? std::string("mounted") : strWhy;
    const bool bTold = ::write(fdTell, strMessage.data(), strMessage.size()) ==
                       static_cast<ssize_t>(strMessage.size());
    ::close(fdTell);
    if (bTold && strWhy.empty()) {
        char c;
        while (::read(fdRelease, &c, 1) > 0) {
        }
        if (::umount(strFolder.c_str()) != 0) {
            ::umount2(strFolder.c_str(), MNT_DETACH);  // gone once its last file is closed
        }
    }
    if (fdLoop >= 0) {
        ::ioctl(fdLoop, LOOP_CLR_FD);
        ::close(fdLoop);
    }
    ::_exit(0);
}

}  // namespace

CoarseDisk::CoarseDisk(const std::string& strImage, const std::string& strFolder, size_t nBytes)
    : m_strFolder(strFolder)
{
    const int fd = ::open(strImage.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const bool bSized = fd >= 0 && ::ftruncate(fd, static_cast<off_t>(nBytes)) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    if (!bSized || !MakeExt2(strImage)) {
        m_strUnavailable = "cannot make an ext2 image with mkfs.ext2 (e2fsprogs)";
        return;
    }

    int fdsTell[2];
    int fdsRelease[2];
    if (::pipe2(fdsTell, O_CLOEXEC) != 0) {
        m_strUnavailable = WhyNot("pipe");
        return;
    }
    if (::pipe2(fdsRelease, O_CLOEXEC) != 0) {
        m_strUnavailable = WhyNot("pipe");
        ::close(fdsTell[0]);
        ::close(fdsTell[1]);
        return;
    }
    m_child = ::fork();
    if (m_child == 0) {
        ::close(fdsTell[0]);
        ::close(fdsRelease[1]);
        MountAndHold(strImage, strFolder, fdsTell[1], fdsRelease[0]);
    }
    ::close(fdsTell[1]);
    ::close(fdsRelease[0]);
    m_fdRelease = fdsRelease[1];
    if (m_child < 0) {
        m_strUnavailable = WhyNot("fork");
        ::close(fdsTell[0]);
        return;
    }
    std::string strMessage;
    char buf[256];
    for (ssize_t n; (n = ::read(fdsTell[0], buf, sizeof buf)) > 0;) {
        strMessage.append(buf, static_cast<size_t>(n));
    }
    ::close(fdsTell[0]);
    if (strMessage != "mounted") {
        m_strUnavailable = strMessage.empty() ? std::string("the mounting child ended") : strMessage;
    }
}

CoarseDisk::~CoarseDisk()
{
    if (m_fdRelease >= 0) {
        ::close(m_fdRelease);
    }
    if (m_child > 0) {
        int nStatus = 0;
        ::waitpid(m_child, &nStatus, 0);
    }
}

std::string CoarseDisk::PathOf(const std::string& strName) const
{
    return "/proc/" + std::to_string(m_child) + "/root" + m_strFolder + "/" + strName;
}
