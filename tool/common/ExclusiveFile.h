// ExclusiveFile: the one way the tool opens a file.
//
// Every file the tool reads or writes (the download file, WAV inputs and sound outputs, the
// image and its sources) is opened without sharing: while an ExclusiveFile holds a file, every
// other open of that file through this class fails, from this process or another. The lock is
// an exclusive flock() taken right after open(); a file opened for writing is truncated only
// once the lock is held, so a failed second open never destroys what the holder is writing, and
// only when it holds bytes.
//
// An output that could not be written whole is taken back through the file itself, not through
// the name it was opened by (Discard): that name may be the user's link to it.
//
// Only regular files are taken. A FIFO, a device or a socket could block the opening thread for
// good, or stream without end, and none of them is a file the tool means to read or write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A file time as the file system keeps it, to the nanosecond. Only ever compared for equality:
// the tool asks whether a file moved on, never when.
struct FileTime {
    int64_t nSeconds = 0;
    int64_t nNanoseconds = 0;

    bool operator==(const FileTime& other) const
    {
        return nSeconds == other.nSeconds && nNanoseconds == other.nNanoseconds;
    }
};

// What the file system tells of a file: which file it is, its length, and the times that every
// write, resize or other change of it moves on.
struct FileStamp {
    uint64_t nDevice = 0;
    uint64_t nInode = 0;
    int64_t nLength = 0;
    FileTime modified;
    FileTime changed;
    bool bRegularFile = false;  // no folder, device, FIFO or socket

    // The same file, whatever name or link it was reached by.
    bool IsSameFile(const FileStamp& other) const;

    // The same file, with the same length and times: nobody has written or resized it between
    // the two stamps.
    bool IsUnchangedSince(const FileStamp& earlier) const;
};

// The stamp of the file that strPath names, links followed. False when there is none.
bool StampOfPath(const std::string& strPath, FileStamp& stamp);

class ExclusiveFile {
public:
    enum class Mode {
        Read,         // an existing file, read only; a missing file is not created
        CreateWrite,  // write only; created when missing, truncated to empty once locked
    };

    ExclusiveFile() = default;
    ~ExclusiveFile();
    ExclusiveFile(const ExclusiveFile&) = delete;
    ExclusiveFile& operator=(const ExclusiveFile&) = delete;
    ExclusiveFile(ExclusiveFile&& other) noexcept;
    ExclusiveFile& operator=(ExclusiveFile&& other) noexcept;

    // Opens strPath in the given mode, closing whatever this object held before. Never waits.
    // Returns false when the file is missing (Read), is no regular file (Error() is then EISDIR
    // for a folder, EINVAL for anything else), is held by another ExclusiveFile (EWOULDBLOCK) or
    // cannot be opened for another reason. On false nothing is held and an existing file is left
    // as it was.
    bool Open(const std::string& strPath, Mode mode);

    bool IsOpen() const { return m_fd >= 0; }

    // Releases the lock and the descriptor. Does nothing when nothing is open. What a close
    // tells is not looked at: for files that were only read, and for outputs already given up.
    void Close();

    // Closes an output and tells whether the file system took all of it. Some file systems
    // report a write error only when the file is closed: a network file system writes its data
    // back then, and a quota may refuse it there. On false (Error() tells why) the output has
    // been taken back. Where the flush failed, that is as Discard takes it: emptied, so that no
    // name of it keeps part of an output, and its name removed. Where only the last close
    // failed, after the flush went through, the descriptor is gone by then: only the name is
    // removed (if it still leads to that file), and another hard link keeps the bytes. A file
    // opened for reading is closed as by Close, and gives true; so does nothing open.
    bool CloseWritten();

    // Takes back an output that could not be written whole, while the lock is still held, then
    // closes it. The file is emptied through the descriptor, so that no name of it (another
    // hard link, a name it was moved to) keeps part of the output; then the folder entry that the
    // path now leads to, links followed, is removed if it is still that file. So a symbolic link
    // that the user gave as the path stays and its target goes, and a name that somebody gave
    // to another file meanwhile is left alone. A file opened for reading is only closed: nothing
    // was written through it. Does nothing when nothing is open.
    void Discard();

    // The file's length in bytes, or -1 on failure.
    int64_t Length() const;

    // The open file's stamp, as it is now. False on failure.
    bool Stamp(FileStamp& stamp) const;

    // The file as Open found it once the lock was held (before CreateWrite emptied it): a
    // source's length and identity without another look at it.
    const FileStamp& StampAtOpen() const { return m_stampAtOpen; }

    // Moves the file position to an absolute offset. False on failure.
    bool Seek(uint64_t nOffset);

    // Reads up to nCount bytes at the file position; short only at the end of the file.
    // Returns the number of bytes read, or -1 on a read error.
    int64_t Read(void* pBuffer, size_t nCount);

    // The same with one read(), for a caller that needs to see the end only when it is there:
    // fewer bytes than asked mean the file ended (a regular file's read stops short nowhere
    // else; the files of /proc and /sys that pose as regular ones may, and give 0 at their end).
    int64_t ReadOnce(void* pBuffer, size_t nCount);

    // Writes all nCount bytes at the file position. False on a write error, a full disk
    // included; part of the bytes may then have been written.
    bool Write(const void* pBuffer, size_t nCount);

    // The errno of the last failed call.
    int Error() const { return m_nError; }

    const std::string& Path() const { return m_strPath; }

private:
    int m_fd = -1;
    int m_nError = 0;
    Mode m_mode = Mode::Read;
    FileStamp m_stampAtOpen;
    std::string m_strPath;
};

// The size of a file that ExclusiveFile can open for reading, from opening it and closing it at
// once; 0 when it cannot be opened. Reads nothing.
uint64_t ExclusiveFileSize(const std::string& strPath);
