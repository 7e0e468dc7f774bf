#include "common/ExclusiveFile.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>

ExclusiveFile::~ExclusiveFile()
{
    Close();
}

ExclusiveFile::ExclusiveFile(ExclusiveFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)),
      m_nError(other.m_nError),
      m_mode(other.m_mode),
      m_stampAtOpen(other.m_stampAtOpen),
      m_strPath(std::move(other.m_strPath))
{
}

ExclusiveFile& ExclusiveFile::operator=(ExclusiveFile&& other) noexcept
{
    if (this != &other) {
        Close();
        m_fd = std::exchange(other.m_fd, -1);
        m_nError = other.m_nError;
        m_mode = other.m_mode;
        m_stampAtOpen = other.m_stampAtOpen;
        m_strPath = std::move(other.m_strPath);
    }
    return *this;
}

namespace {

FileTime TimeOf(const timespec& time)
{
    FileTime fileTime;
    fileTime.nSeconds = static_cast<int64_t>(time.tv_sec);
    fileTime.nNanoseconds = static_cast<int64_t>(time.tv_nsec);
    return fileTime;
}

FileStamp StampOf(const struct stat& st)
{
    FileStamp stamp;
    stamp.nDevice = static_cast<uint64_t>(st.st_dev);
    stamp.nInode = static_cast<uint64_t>(st.st_ino);
    stamp.nLength = static_cast<int64_t>(st.st_size);
    stamp.modified = TimeOf(st.st_mtim);
    stamp.changed = TimeOf(st.st_ctim);
    stamp.bRegularFile = S_ISREG(st.st_mode);
    return stamp;
}

}  // namespace

bool FileStamp::IsSameFile(const FileStamp& other) const
{
    return nDevice == other.nDevice && nInode == other.nInode;
}

bool FileStamp::IsUnchangedSince(const FileStamp& earlier) const
{
    return IsSameFile(earlier) && nLength == earlier.nLength &&
           modified == earlier.modified && changed == earlier.changed;
}

bool StampOfPath(const std::string& strPath, FileStamp& stamp)
{
    struct stat st {};
    if (::stat(strPath.c_str(), &st) != 0) {
        return false;
    }
    stamp = StampOf(st);
    return true;
}

bool ExclusiveFile::Open(const std::string& strPath, Mode mode)
{
    Close();

    // No O_TRUNC here: truncation waits until the lock is ours. O_NONBLOCK keeps a FIFO from
    // holding the open until some other program opens its other end. It stays set on the files
    // that are taken: reads and writes of a regular file wait for the disk with it or without.
    const int flags = (mode == Mode::Read) ? O_RDONLY : (O_WRONLY | O_CREAT);
    const int fd = ::open(strPath.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd < 0) {
        m_nError = errno;
        return false;
    }
    const auto fail = [this, fd](int nError) {
        m_nError = nError;
        ::close(fd);
        return false;
    };

    // The lock before the look at the file, so that what is seen of it (a source's length, a
    // non-empty output to truncate) is what no other holder is changing any more. A file that is
    // no regular file is refused as such even when somebody holds it.
    const int nLockError = ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;

    // Windows refuses to open a folder as a file; open() here succeeds on one for reading, and
    // on a device or a FIFO in either mode.
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return fail(errno);
    }
    if (!S_ISREG(st.st_mode)) {
        return fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    }
    if (nLockError != 0) {
        return fail(nLockError);
    }

    // Only a file that holds bytes is truncated: ext4 writes back at its close every file that
    // was truncated to empty, even one that was empty already, and a new image would wait for
    // all its bytes to reach the disk.
    if (mode == Mode::CreateWrite && st.st_size != 0 && ::ftruncate(fd, 0) != 0) {
        return fail(errno);
    }

    m_fd = fd;
    m_nError = 0;
    m_mode = mode;
    m_stampAtOpen = StampOf(st);
    m_strPath = strPath;
    return true;
}

void ExclusiveFile::Close()
{
    if (m_fd >= 0) {
        ::close(m_fd);  // closing the descriptor drops the flock() lock with it
        m_fd = -1;
    }
}

namespace {

// Removes the folder entry that strPath leads to now, every link on the way followed, when it is
// the file that `held` describes. The entry is looked at and removed through its folder's
// descriptor, so that a folder renamed in between cannot send the removal elsewhere.
void RemoveNameOf(const std::string& strPath, const struct stat& held)
{
    const std::unique_ptr<char, decltype(&std::free)> pszTarget(::realpath(strPath.c_str(), nullptr),
                                                                &std::free);
    if (!pszTarget) {
        return;  // the path leads nowhere now: no name of it to remove
    }
    const std::string strTarget = pszTarget.get();
    const auto nSlash = strTarget.rfind('/');  // realpath() gives an absolute path
    const std::string strFolder = nSlash == 0 ? std::string("/") : strTarget.substr(0, nSlash);
    const std::string strName = strTarget.substr(nSlash + 1);

    const int folderFd = ::open(strFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) {
        return;
    }
    struct stat named {};
    if (::fstatat(folderFd, strName.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
        ::unlinkat(folderFd, strName.c_str(), 0);
    }
    ::close(folderFd);
}

}  // namespace

void ExclusiveFile::Discard()
{
    if (m_fd < 0) {
        return;
    }
    if (m_mode == Mode::CreateWrite) {
        // Emptied first: whatever names the file has, and whichever of them is removed below,
        // none of them is left holding part of an output. One that cannot be emptied is still
        // removed by its name.
        if (::ftruncate(m_fd, 0) != 0) {
            m_nError = errno;
        }
        struct stat held {};
        if (::fstat(m_fd, &held) == 0) {
            RemoveNameOf(m_strPath, held);
        }
    }
    Close();
}

bool ExclusiveFile::CloseWritten()
{
    if (m_fd < 0 || m_mode != Mode::CreateWrite) {
        Close();
        return true;
    }
    // The file system's flush runs at every close of a descriptor, and its error comes back
    // there. A duplicate is closed first, so that the file is still held, and locked (the lock
    // belongs to the open file that both descriptors share), when that error has to be answered
    // by taking the output back. Linux releases a descriptor even when its close fails.
    const int dupFd = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    if (dupFd < 0 || ::close(dupFd) != 0) {
        const int nError = errno;
        Discard();
        m_nError = nError;
        return false;
    }
    // Nothing is left to flush now; should the last close fail all the same, the name is still
    // taken back, though the descriptor that could empty the file is gone.
    struct stat held {};
    const bool bHeld = ::fstat(m_fd, &held) == 0;
    const int fd = std::exchange(m_fd, -1);
    if (::close(fd) != 0) {
        m_nError = errno;
        if (bHeld) {
            RemoveNameOf(m_strPath, held);
        }
        return false;
    }
    return true;
}

int64_t ExclusiveFile::Length() const
{
    FileStamp stamp;
    return Stamp(stamp) ? stamp.nLength : -1;
}

bool ExclusiveFile::Stamp(FileStamp& stamp) const
{
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0) {
        return false;
    }
    stamp = StampOf(st);
    return true;
}

bool ExclusiveFile::Seek(uint64_t nOffset)
{
    if (m_fd < 0) {
        m_nError = EBADF;
        return false;
    }
    if (nOffset > static_cast<uint64_t>(INT64_MAX) ||
        ::lseek(m_fd, static_cast<off_t>(nOffset), SEEK_SET) < 0) {
        m_nError = (nOffset > static_cast<uint64_t>(INT64_MAX)) ? EINVAL : errno;
        return false;
    }
    return true;
}

int64_t ExclusiveFile::Read(void* pBuffer, size_t nCount)
{
    if (m_fd < 0) {
        m_nError = EBADF;
        return -1;
    }
    auto* p = static_cast<unsigned char*>(pBuffer);
    size_t nDone = 0;
    while (nDone < nCount) {
        const ssize_t n = ::read(m_fd, p + nDone, nCount - nDone);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            m_nError = errno;
            return -1;
        }
        if (n == 0) {
            break;  // end of file
        }
        nDone += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(nDone);
}

int64_t ExclusiveFile::ReadOnce(void* pBuffer, size_t nCount)
{
    if (m_fd < 0) {
        m_nError = EBADF;
        return -1;
    }
    for (;;) {
        const ssize_t n = ::read(m_fd, pBuffer, nCount);
        if (n >= 0) {
            return static_cast<int64_t>(n);
        }
        if (errno != EINTR) {
            m_nError = errno;
            return -1;
        }
    }
}

bool ExclusiveFile::Write(const void* pBuffer, size_t nCount)
{
    if (m_fd < 0) {
        m_nError = EBADF;
        return false;
    }
    const auto* p = static_cast<const unsigned char*>(pBuffer);
    size_t nDone = 0;
    while (nDone < nCount) {
        const ssize_t n = ::write(m_fd, p + nDone, nCount - nDone);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            m_nError = errno;
            return false;
        }
        nDone += static_cast<size_t>(n);
    }
    return true;
}

uint64_t ExclusiveFileSize(const std::string& strPath)
{
    ExclusiveFile file;
    if (!file.Open(strPath, ExclusiveFile::Mode::Read)) {
        return 0;
    }
    return static_cast<uint64_t>(std::max<int64_t>(file.StampAtOpen().nLength, 0));
}
