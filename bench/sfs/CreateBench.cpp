// Times a Create of 200 files of 2.5 MB beside `cat` of the same files into one file, and, as
// an experiment for the choice of the image's copy, three ways of writing the same image.
//
// Every run is a fresh process, timed from its start to its exit, after a sync(), so that no
// run pays for another's write-back; the sources are in the page cache and every run writes
// over its own output of the round before. The runs of a round go in a rotated order.
//
// The experiment writes what Create writes (headers, names, data at their planned offsets,
// every file opened and locked as the tool does) with plain descriptors, and copies the data:
//   new[] buffer   read/write through a 1 MiB new[] buffer, as the Create run copies today;
//   aligned buffer read/write through a 1 MiB buffer from AllocateAligned;
//   copy_file_range the kernel copies each file, falling back to read/write through an
//                  aligned buffer where it cannot (another file system, no support).
// cat copies with copy_file_range itself.
// Usage: sfs_create_bench [folder] [rounds]   (default: a new folder under /tmp, 5 rounds)
#include "FreshProcess.h"
#include "SilentView.h"
#include "download/AlignedBuffer.h"
#include "download/ExclusiveFile.h"
#include "download/TextFormat.h"
#include "sfs/CreateRun.h"
#include "sfs/SimpleFS.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kFiles = 200;
constexpr size_t kFileSize = 2621440;  // 2.5 MB
constexpr uint32_t kBase = 0x00020000;
constexpr size_t kCopyBuffer = size_t{1} << 20;

class BenchList : public IFileListView {
public:
    std::vector<FileListRow> TakeRows() override { return rows; }
    void RemoveRow(uint64_t) override {}
    void AddRow(const std::string&) override {}
    std::vector<FileListRow> rows;
};

class SilentCreateView : public SilentView<ICreateView> {
public:
    IFileListView& FileSystemList() override { return list; }
    void HandOverToDownload(const std::string&, const std::string&) override {}
    void UpdateDataFromControls() override {}
    BenchList list;
};

std::string SourcePath(const std::string& strDir, int i)
{
    return FormatText("%s/sound%03d.adm", strDir.c_str(), i);
}

std::vector<std::string> SourcePaths(const std::string& strDir)
{
    std::vector<std::string> paths;
    for (int i = 0; i < kFiles; ++i) {
        paths.push_back(SourcePath(strDir, i));
    }
    return paths;
}

// Measure mode "create <folder>": the Create run over the folder's sources.
int MeasureCreate(const std::string& strDir)
{
    SilentCreateView view;
    const std::vector<std::string> paths = SourcePaths(strDir);
    for (size_t i = 0; i < paths.size(); ++i) {
        view.list.rows.push_back({static_cast<uint64_t>(i + 1), paths[i]});
    }
    SystemWorkerClock clock;
    return CreateFsRun(view, clock).Run({strDir + "/sfs.bin", kBase, false}) == CreateFsRun::kExitDone ? 0 : 1;
}

// ---- The experiment ------------------------------------------------------------------------------

// A descriptor opened and locked as ExclusiveFile does it, closed with the object.
class LockedFd {
public:
    LockedFd(const std::string& strPath, int nFlags)
    {
        m_fd = ::open(strPath.c_str(), nFlags | O_CLOEXEC, 0644);
        if (m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~LockedFd()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    LockedFd(const LockedFd&) = delete;
    LockedFd& operator=(const LockedFd&) = delete;

    int Fd() const { return m_fd; }

private:
    int m_fd = -1;
};

bool WriteAll(int fd, const uint8_t* p, size_t n)
{
    while (n > 0) {
        const ssize_t nDone = ::write(fd, p, n);
        if (nDone < 0 && errno == EINTR) {
            continue;
        }
        if (nDone <= 0) {
            return false;
        }
        p += nDone;
        n -= static_cast<size_t>(nDone);
    }
    return true;
}

// Copies up to nLeft bytes from the source's position to the image's through the buffer.
bool CopyThrough(int source, int image, uint64_t nLeft, uint8_t* pBuffer, size_t nBuffer)
{
    while (nLeft > 0) {
        const ssize_t nRead = ::read(source, pBuffer, static_cast<size_t>(std::min<uint64_t>(nBuffer, nLeft)));
        if (nRead < 0 && errno == EINTR) {
            continue;
        }
        if (nRead < 0) {
            return false;
        }
        if (nRead == 0) {
            return true;  // the source ended early; the gap stays
        }
        if (!WriteAll(image, pBuffer, static_cast<size_t>(nRead))) {
            return false;
        }
        nLeft -= static_cast<uint64_t>(nRead);
    }
    return true;
}

// The kernel's copy while it can, then read/write for the rest. Counts the fall-backs.
bool CopyInKernel(int source, int image, uint64_t nLeft, uint8_t* pBuffer, size_t nBuffer, int& nFallBacks)
{
    while (nLeft > 0) {
        const ssize_t n = ::copy_file_range(source, nullptr, image, nullptr,
                                            static_cast<size_t>(std::min<uint64_t>(nLeft, 1u << 30)), 0);
        if (n > 0) {
            nLeft -= static_cast<uint64_t>(n);
            continue;
        }
        if (n == 0) {
            return true;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
            ++nFallBacks;
            return CopyThrough(source, image, nLeft, pBuffer, nBuffer);
        }
        return false;
    }
    return true;
}

enum class CopyWay { NewBuffer, AlignedBuffer, CopyFileRange };

// Measure mode "copy <folder> new|aligned|kernel": the Create run's file work, one copy way.
int MeasureCopy(const std::string& strDir, CopyWay way)
{
    const std::vector<std::string> paths = SourcePaths(strDir);
    std::vector<SfsSource> sources(paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        LockedFd source(paths[i], O_RDONLY);
        struct stat st {};
        if (source.Fd() < 0 || ::fstat(source.Fd(), &st) != 0) {
            return 1;
        }
        sources[i] = {SfsEntryName(paths[i]), static_cast<uint64_t>(st.st_size)};
    }
    const SfsLayout layout = LayoutSimpleFS(kBase, sources);

    const std::string strImage = strDir + "/copy-" + std::to_string(static_cast<int>(way)) + ".bin";
    LockedFd image(strImage, O_WRONLY | O_CREAT);
    if (image.Fd() < 0 || ::ftruncate(image.Fd(), 0) != 0) {
        return 1;
    }
    std::unique_ptr<uint8_t[]> newBuffer;
    AlignedBytes alignedBuffer;
    uint8_t* pBuffer = nullptr;
    if (way == CopyWay::NewBuffer) {
        newBuffer.reset(new uint8_t[kCopyBuffer]);
        pBuffer = newBuffer.get();
    } else {
        alignedBuffer = AllocateAligned(kCopyBuffer);
        pBuffer = alignedBuffer.get();
    }

    int nFallBacks = 0;
    for (size_t i = 0; i < paths.size(); ++i) {
        const CSimpleFS& rec = layout.records[i];
        LockedFd source(paths[i], O_RDONLY);
        const SfsHeaderBytes header = EncodeSfsHeader(rec);
        const std::string& strName = sources[i].strName;
        if (source.Fd() < 0 || ::lseek(image.Fd(), static_cast<off_t>(kSfsHeaderSize * i), SEEK_SET) < 0 ||
            !WriteAll(image.Fd(), header.data(), header.size()) ||
            ::lseek(image.Fd(), static_cast<off_t>(rec.GetNameAddr() - kBase), SEEK_SET) < 0 ||
            !WriteAll(image.Fd(), reinterpret_cast<const uint8_t*>(strName.c_str()), strName.size() + 1) ||
            ::lseek(image.Fd(), static_cast<off_t>(rec.GetDataAddr() - kBase), SEEK_SET) < 0) {
            return 1;
        }
        const bool bCopied = way == CopyWay::CopyFileRange
                                 ? CopyInKernel(source.Fd(), image.Fd(), rec.GetSize(), pBuffer, kCopyBuffer, nFallBacks)
                                 : CopyThrough(source.Fd(), image.Fd(), rec.GetSize(), pBuffer, kCopyBuffer);
        if (!bCopied) {
            return 1;
        }
    }
    bench::Report("fall_backs", nFallBacks);
    return 0;
}

// ---- The parent --------------------------------------------------------------------------------

bool SameBytes(const std::string& strA, const std::string& strB)
{
    std::ifstream a(strA, std::ios::binary);
    std::ifstream b(strB, std::ios::binary);
    std::vector<char> bufA(kCopyBuffer), bufB(kCopyBuffer);
    while (a && b) {
        a.read(bufA.data(), static_cast<std::streamsize>(bufA.size()));
        b.read(bufB.data(), static_cast<std::streamsize>(bufB.size()));
        if (a.gcount() != b.gcount() || !std::equal(bufA.begin(), bufA.begin() + a.gcount(), bufB.begin())) {
            return false;
        }
    }
    return a.eof() && b.eof();
}

struct Contender {
    const char* pszLabel;
    std::function<bench::Run()> run;
    std::vector<double> seconds;
    bool bOk = true;
    int nFallBacks = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::string(argv[1]) == bench::kMeasure) {
        const std::string strWhat = argv[2];
        if (strWhat == "create") {
            return MeasureCreate(argv[3]);
        }
        if (strWhat == "copy" && argc == 5) {
            const std::string strWay = argv[4];
            return MeasureCopy(argv[3], strWay == "new"       ? CopyWay::NewBuffer
                                        : strWay == "aligned" ? CopyWay::AlignedBuffer
                                                              : CopyWay::CopyFileRange);
        }
        return 2;
    }

    std::string strDir;
    if (argc > 1) {
        strDir = argv[1];
        std::filesystem::create_directories(strDir);
    } else {
        char templ[] = "/tmp/kx905-sfs-bench-XXXXXX";
        if (::mkdtemp(templ) == nullptr) {
            return 1;
        }
        strDir = templ;
    }
    const int nRounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

    const std::vector<std::string> paths = SourcePaths(strDir);
    std::vector<unsigned char> bytes(kFileSize);
    for (int i = 0; i < kFiles; ++i) {
        for (size_t j = 0; j < kFileSize; ++j) {
            bytes[j] = static_cast<unsigned char>(i * 31 + j * 7);
        }
        ExclusiveFile f;
        if (!f.Open(paths[i], ExclusiveFile::Mode::CreateWrite) || !f.Write(bytes.data(), bytes.size())) {
            std::fprintf(stderr, "cannot write %s\n", paths[i].c_str());
            return 1;
        }
    }

    std::vector<std::string> catArgs = {"cat"};
    catArgs.insert(catArgs.end(), paths.begin(), paths.end());
    std::vector<Contender> contenders = {
        {"cat f1 ... f200 > out", [&] { return bench::Spawn(catArgs, strDir + "/cat.bin"); }, {}},
        {"Create", [&] { return bench::RunSelf({"create", strDir}); }, {}},
        {"new[] buffer", [&] { return bench::RunSelf({"copy", strDir, "new"}); }, {}},
        {"aligned buffer", [&] { return bench::RunSelf({"copy", strDir, "aligned"}); }, {}},
        {"copy_file_range", [&] { return bench::RunSelf({"copy", strDir, "kernel"}); }, {}},
    };

    // One untimed round warms the cache and gives every run an output to write over.
    for (Contender& c : contenders) {
        ::sync();
        c.bOk = c.run().bOk;
    }
    for (int r = 0; r < nRounds; ++r) {
        for (size_t k = 0; k < contenders.size(); ++k) {
            Contender& c = contenders[(k + static_cast<size_t>(r)) % contenders.size()];
            ::sync();
            const bench::Run run = c.run();
            c.bOk = c.bOk && run.bOk;
            c.seconds.push_back(run.dSeconds);
            c.nFallBacks += std::max(0, static_cast<int>(run.Figure("fall_backs")));
        }
    }

    const double dMb = static_cast<double>(kFiles) * static_cast<double>(kFileSize) / 1e6;
    const double dCat = bench::Median(contenders[0].seconds);
    std::printf("Create of %d files x %zu bytes (%.0f MB), each run a fresh process from its start to "
                "its exit, sources in the page cache, sync() before each, %d rounds:\n",
                kFiles, kFileSize, dMb, nRounds);
    for (size_t k = 0; k < contenders.size(); ++k) {
        const Contender& c = contenders[k];
        const double dMedian = bench::Median(c.seconds);
        if (k == 2) {
            std::printf("  experiment, the same image written by the Create run's file work with:\n");
        }
        std::printf("  %-22s median %.3f s, best %.3f s (%4.0f MB/s)  %.2f x cat%s%s\n", c.pszLabel,
                    dMedian, bench::Best(c.seconds), dMb / dMedian, dMedian / dCat,
                    c.bOk ? "" : "  (FAILED)",
                    k == 4 && c.nFallBacks > 0 ? "  (fell back to read/write)" : "");
    }

    bool bOk = true;
    for (const Contender& c : contenders) {
        bOk = bOk && c.bOk;
    }
    bool bSameImages = true;
    for (const char* pszCopy : {"/copy-0.bin", "/copy-1.bin", "/copy-2.bin"}) {
        bSameImages = bSameImages && SameBytes(strDir + "/sfs.bin", strDir + pszCopy);
    }
    std::printf("  the experiment's three images %s Create's byte for byte\n",
                bSameImages ? "equal" : "DO NOT EQUAL");
    bOk = bOk && bSameImages;
    if (argc <= 1) {
        std::filesystem::remove_all(strDir);
    }
    return bOk ? 0 : 1;
}
