/*
 * Holds one descriptor under an exclusive flock() lock from a successful Open until Close,
 * Discard, destruction or move-assignment; a moved-from object holds -1 and closes nothing. Each
 * failure stores its errno in m_nError for the caller to show, and a failed Open leaves no
 * descriptor behind. Read and Write loop over partial transfers and retry on EINTR.
 */
#include "download/ExclusiveFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

ExclusiveFile::~ExclusiveFile()
{
    Close();
}

ExclusiveFile::ExclusiveFile(ExclusiveFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)),
      m_nError(other.m_nError),
      m_strPath(std::move(other.m_strPath))
{
}

ExclusiveFile& ExclusiveFile::operator=(ExclusiveFile&& other) noexcept
{
    if (this != &other) {
        Close();
        m_fd = std::exchange(other.m_fd, -1);
        m_nError = other.m_nError;
        m_strPath = std::move(other.m_strPath);
    }
    return *this;
}

bool ExclusiveFile::Open(const std::string& strPath, Mode mode)
{
    // Reopening closes first, so one object never holds two descriptors or two locks.
    Close();

    // No O_TRUNC here: truncation waits until the lock is ours.
    const int flags = (mode == Mode::Read) ? O_RDONLY : (O_WRONLY | O_CREAT);
    int fd = ::open(strPath.c_str(), flags | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        m_nError = errno;
        return false;
    }

    // Windows refuses to open a folder as a file; open() here would succeed on one for reading.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        m_nError = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        return false;
    }

    // LOCK_NB: a file that another holder has locked fails at once instead of waiting.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        m_nError = errno;
        ::close(fd);
        return false;
    }

    // Truncation comes only after the lock is taken, so a file held elsewhere is never emptied.
    // Only a regular file is cut; a device or pipe opened for writing is left as it is.
    if (mode == Mode::CreateWrite && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) {
        m_nError = errno;
        ::close(fd);
        return false;
    }

    m_fd = fd;
    m_nError = 0;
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

void ExclusiveFile::Discard()
{
    // The file is unlinked by the path given to Open while the lock is still held, then closed.
    if (m_fd >= 0) {
        ::unlink(m_strPath.c_str());
        Close();
    }
}

// Gives -1 without a descriptor or when fstat fails. The size is read now, not remembered from the
// open.
int64_t ExclusiveFile::Length() const
{
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0) {
        return -1;
    }
    return static_cast<int64_t>(st.st_size);
}

bool ExclusiveFile::Seek(uint64_t nOffset)
{
    if (m_fd < 0) {
        m_nError = EBADF;
        return false;
    }
    // An offset above INT64_MAX fails with EINVAL before it is cast to off_t.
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
    // The count comes back short only at end of file. Asking for 100 bytes with 40 left returns
    // 40, and the next call returns 0.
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

bool ExclusiveFile::Write(const void* pBuffer, size_t nCount)
{
    if (m_fd < 0) {
        m_nError = EBADF;
        return false;
    }
    const auto* p = static_cast<const unsigned char*>(pBuffer);
    size_t nDone = 0;
    // Returns true only once all nCount bytes went; a partial write goes on from where it stopped.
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
