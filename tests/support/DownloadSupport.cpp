/*
 * Helpers shared by download tests: scratch files on disk, a seeded byte pattern, checks of
 * whether a file is held, and ready-made NOR settings. RunLoneDownload gives one DownloadRun a
 * fresh RecordingView, a FakeClock that records into that view, and a new scratch file. It then
 * copies back what the view recorded, the downloading flag, and whether the file was let go.
 * BindLibrary loads the device library into a BoundLibrary and keeps the texts of the loader's
 * boxes.
 */
#include "DownloadSupport.h"

#include "common/ExclusiveFile.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

std::vector<std::string> RestoredPageEvents()
{
    return {"Pos: 0", "ShowText: 0", "Size: 0 / 0Kbyte", "Time: 0:00", "DownloadButton"};
}

BoundLibrary BindLibrary()
{
    BoundLibrary library;
    RecordingBox box;
    // LoadDll fills hModule and each function pointer by the symbol name paired with it; any box
    // it shows goes to the RecordingBox, whose texts are copied out after the call.
    library.bBound = LoadDll(library.hModule, FERROLINK_FILE_NAME,
                             {{library.pfnOpenDevice, "OpenDevice"},
                              {library.pfnWrite, "Write"},
                              {library.pfnRead, "Read"},
                              {library.pfnClose, "Close"}},
                             box);
    library.boxes = box.texts;
    return library;
}

LoneDownload RunLoneDownload()
{
    std::atomic<int> nStopFlag{0};
    std::atomic<bool> bDownloading{true};
    // The view and the run share bDownloading, so Ended can note the flag's value before it clears
    // it.
    RecordingView view(bDownloading);
    FakeClock clock(view);
    ScratchFolder folder;
    const DownloadSettings settings =
        NorSettings(folder.WriteFile("data.bin", TestPattern(4096)), true);

    LoneDownload result;
    DownloadRun run(view, clock, nStopFlag, bDownloading);
    result.outcome = run.Run(settings);
    result.events = view.events;
    result.bDownloadingAtDownloadButton = view.bDownloadingAtDownloadButton;
    result.bDownloadingAfter = bDownloading.load();
    // This is checked only after Run has returned, so it tells whether the run released the file.
    result.bFileFreeAfter = IsFileFree(settings.strPath);
    return result;
}

ScratchFolder::ScratchFolder() : TempFolder("kx905-download")
{
    if (!Ok()) {
        ADD_FAILURE() << "cannot make a scratch folder under /tmp";
    }
}

std::string ScratchFolder::WriteFile(const std::string& strName,
                                     const std::vector<uint8_t>& bytes) const
{
    const std::string strPath = PathOf(strName);
    std::ofstream out(strPath, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    EXPECT_TRUE(out.good()) << "cannot write " << strPath;
    return strPath;
}

std::string ScratchFolder::WriteSparseFile(const std::string& strName, uint64_t nLength) const
{
    const std::string strPath = PathOf(strName);
    // O_TRUNC followed by ftruncate gives nLength zero bytes without writing any; a length of 0
    // leaves an empty file.
    const int fd = ::open(strPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd, 0) << "cannot create " << strPath;
    if (fd >= 0) {
        EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(nLength)), 0) << "cannot size " << strPath;
        ::close(fd);
    }
    return strPath;
}

void OverwriteInPlace(const std::string& strPath, uint64_t nOffset, const std::vector<uint8_t>& bytes)
{
    const int fd = ::open(strPath.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0) << "cannot open " << strPath;
    EXPECT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(nOffset)),
              static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

void SetModificationTimeLongAgo(const std::string& strPath)
{
    // Access and modification times are both set to 1000000000 seconds after the epoch.
    const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    EXPECT_EQ(::utimensat(AT_FDCWD, strPath.c_str(), times, 0), 0) << "cannot date " << strPath;
}

std::vector<uint8_t> TestPattern(size_t nLength, uint32_t nSeed)
{
    std::vector<uint8_t> bytes(nLength);
    // The seed is mixed first so that nearby seeds start far apart; each byte is the top 8 bits of
    // a linear congruential step, whose low bits repeat quickly.
    uint32_t x = nSeed * 2654435761u + 12345u;
    for (auto& b : bytes) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(x >> 24);
    }
    return bytes;
}

bool IsFileFree(const std::string& strPath)
{
    ExclusiveFile file;
    return file.Open(strPath, ExclusiveFile::Mode::Read);
}

bool IsFileHeld(const std::string& strPath)
{
    // Existence is checked first so that a path Open cannot find is not reported as held.
    return ::access(strPath.c_str(), F_OK) == 0 && !IsFileFree(strPath);
}

std::string Hex(const std::vector<uint8_t>& bytes)
{
    std::string out;
    // "%02X" writes two digits plus a terminator, so 3 bytes suffice; {0x21, 0x00} gives "21 00".
    char sz[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(sz, sizeof sz, "%02X", bytes[i]);
        out += (i == 0 ? "" : " ");
        out += sz;
    }
    return out;
}

DownloadSettings NorSettings(const std::string& strPath, bool bVerify)
{
    DownloadSettings settings;
    settings.strPath = strPath;
    settings.dwAddress = 0x0000C000;
    settings.target.bNorFlash = true;
    settings.bVerify = bVerify;
    return settings;
}
