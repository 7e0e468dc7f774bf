// Times a Create of 200 files of 2.5 MB beside `cat` of the same files into one file, and, as
// an experiment for the choice of the image's copy, other ways of writing the same image. Then
// a Create of 10,000 files of 1 to 4 KiB beside `cat` of those: there the cost per file, not the
// copy, decides the time.
//
// Every run is a fresh process, timed from its start to its exit, after a sync(), so that no
// run pays for another's write-back; the sources are in the page cache. Every run writes the
// same output file over the output of the run before: how long the kernel takes to truncate a
// file and to start writing it back at its close depends on where the file lies on the disk,
// by a fifth and more between two files, so runs that wrote files of their own would be set
// against each other's disk places as much as against each other. The runs of a round go in a
// rotated order; each is also set against the cat of its own round. Create and cat also write
// a new file each, as the first Create into a new image path does.
//
// The experiment writes what Create writes (headers, names, data at their planned offsets,
// every file opened and locked as the tool does) with plain descriptors, and copies the data:
//   new[] 1 MiB    read/write through a 1 MiB new[] buffer, as the Create run copied before
//                  its buffer came from AllocateAligned: glibc puts it 16 bytes past a page;
//   aligned ...    read/write through a buffer of that size from AllocateAligned;
//   copy_file_range the kernel copies each file, falling back to read/write through an
//                  aligned buffer where it cannot (another file system, no support);
//   splice         the source's pages go by reference into a pipe of 1 MiB and from it into
//                  the image, one copy in all, with the same fall-back.
// cat copies with copy_file_range itself, from offset 0 of each file to offsets of the output
// that are whole multiples of the files' 2.5 MB; the image's data lies behind its headers and
// names, at offsets that are no multiple of a page.
// Usage: sfs_create_bench [folder] [rounds] [large|small]
//   (default: a new folder under /tmp, 5 rounds, both cases)
#include "FreshProcess.h"
#include "RowList.h"
#include "SilentReport.h"
#include "TempFolder.h"
#include "common/AlignedBuffer.h"
#include "common/ExclusiveFile.h"
#include "common/TextFormat.h"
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
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kFiles = 200;
constexpr size_t kFileSize = 2621440;  // 2.5 MB
constexpr int kSmallFiles = 10000;
constexpr size_t kSmallMin = 1024;  // the small files' sizes spread over 1 to 4 KiB
constexpr size_t kSmallMax = 4096;
constexpr char kSmallFolder[] = "small";  // beside the large files, with an output of its own
constexpr uint32_t kBase = 0x00020000;
constexpr char kOutput[] = "out.bin";  // what every run writes, in the folder of the sources

class SilentCreateView : public SilentReport<ICreateReport> {
public:
    SilentCreateView() : SilentReport(true) {}
    IFileRows& Sources() override { return list; }
    void HandOverImage(const std::string&, const std::string&) override {}
    void Completed() override {}
    RowList list;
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

std::string SmallSourcePath(const std::string& strDir, int i)
{
    return FormatText("%s/%s/tone%05d.adm", strDir.c_str(), kSmallFolder, i);
}

std::vector<std::string> SmallSourcePaths(const std::string& strDir)
{
    std::vector<std::string> paths;
    for (int i = 0; i < kSmallFiles; ++i) {
        paths.push_back(SmallSourcePath(strDir, i));
    }
    return paths;
}

size_t SmallFileSize(int i)
{
    return kSmallMin + (static_cast<size_t>(i) * 2654435761u) % (kSmallMax - kSmallMin + 1);
}

// Measure modes "create <folder>" and "create-small <folder>": the Create run over one set of
// the folder's sources, into that set's output.
int MeasureCreate(const std::vector<std::string>& paths, const std::string& strOutput)
{
    SilentCreateView view;
    for (const std::string& strPath : paths) {
        view.list.Add(strPath);
    }
    SystemWorkerClock clock;
    const CreateFsSettings settings{strOutput, kBase, false};
    return CreateFsRun(view, clock).Run(settings) == CreateFsRun::kExitDone ? 0 : 1;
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

// Through a pipe of nPipe bytes: the source's pages go into the pipe by reference and are copied
// once, into the image. Read/write for the rest where the kernel cannot.
bool CopyThroughPipe(int source, int image, uint64_t nLeft, const int (&pipeFds)[2], size_t nPipe,
                     uint8_t* pBuffer, size_t nBuffer, int& nFallBacks)
{
    while (nLeft > 0) {
        const ssize_t nIn = ::splice(source, nullptr, pipeFds[1], nullptr,
                                     static_cast<size_t>(std::min<uint64_t>(nLeft, nPipe)), SPLICE_F_MOVE);
        if (nIn < 0 && errno == EINTR) {
            continue;
        }
        if (nIn < 0 && errno == EINVAL) {
            ++nFallBacks;
            return CopyThrough(source, image, nLeft, pBuffer, nBuffer);
        }
        if (nIn <= 0) {
            return nIn == 0;
        }
        for (ssize_t nOut = 0; nOut < nIn;) {
            const ssize_t n = ::splice(pipeFds[0], nullptr, image, nullptr, static_cast<size_t>(nIn - nOut),
                                       SPLICE_F_MOVE);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return false;
            }
            nOut += n;
        }
        nLeft -= static_cast<uint64_t>(nIn);
    }
    return true;
}

enum class CopyWay { NewBuffer, AlignedBuffer, CopyFileRange, Pipe };

// Measure mode "copy <folder> new|aligned|kernel|pipe <buffer bytes>": the Create run's file
// work, one copy way.
int MeasureCopy(const std::string& strDir, CopyWay way, size_t nCopyBuffer)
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

    LockedFd image(strDir + "/" + kOutput, O_WRONLY | O_CREAT);
    struct stat imageStat {};
    if (image.Fd() < 0 || ::fstat(image.Fd(), &imageStat) != 0 ||
        (imageStat.st_size != 0 && ::ftruncate(image.Fd(), 0) != 0)) {
        return 1;
    }
    int pipeFds[2] = {-1, -1};
    if (way == CopyWay::Pipe &&
        (::pipe2(pipeFds, O_CLOEXEC) != 0 || ::fcntl(pipeFds[1], F_SETPIPE_SZ, static_cast<int>(nCopyBuffer)) < 0)) {
        return 1;
    }
    std::unique_ptr<uint8_t[]> newBuffer;
    AlignedBytes alignedBuffer;
    uint8_t* pBuffer = nullptr;
    if (way == CopyWay::NewBuffer) {
        newBuffer.reset(new uint8_t[nCopyBuffer]);
        pBuffer = newBuffer.get();
    } else {
        alignedBuffer = AllocateAligned(nCopyBuffer);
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
        bool bCopied = false;
        if (way == CopyWay::CopyFileRange) {
            bCopied = CopyInKernel(source.Fd(), image.Fd(), rec.GetSize(), pBuffer, nCopyBuffer, nFallBacks);
        } else if (way == CopyWay::Pipe) {
            bCopied = CopyThroughPipe(source.Fd(), image.Fd(), rec.GetSize(), pipeFds, nCopyBuffer, pBuffer,
                                      nCopyBuffer, nFallBacks);
        } else {
            bCopied = CopyThrough(source.Fd(), image.Fd(), rec.GetSize(), pBuffer, nCopyBuffer);
        }
        if (!bCopied) {
            return 1;
        }
    }
    for (const int fd : pipeFds) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    bench::Report("fall_backs", nFallBacks);
    return 0;
}

// ---- The parent --------------------------------------------------------------------------------

// A checksum of the output, to hold the experiment's images against Create's.
uint64_t Fingerprint(const std::string& strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    std::vector<char> buffer(size_t{1} << 20);
    uint64_t nHash = 14695981039346656037ull;
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        for (std::streamsize i = 0; i < in.gcount(); ++i) {
            nHash = (nHash ^ static_cast<unsigned char>(buffer[static_cast<size_t>(i)])) * 0x100000001b3ull;
        }
    }
    return nHash;
}

struct Contender {
    Contender(const char* pszLabel_, std::function<bench::Run()> run_, size_t nAnchor_ = 0,
              bool bNewFile_ = false, bool bKernelCopy_ = false)
        : pszLabel(pszLabel_), run(std::move(run_)), nAnchor(nAnchor_), bNewFile(bNewFile_),
          bKernelCopy(bKernelCopy_)
    {
    }

    const char* pszLabel;
    std::function<bench::Run()> run;
    size_t nAnchor;  // the cat it is set against
    bool bNewFile;   // the output is removed before the run
    bool bKernelCopy;  // may fall back to read/write
    std::vector<double> seconds;  // one per round, in round order
    bool bOk = true;
    int nFallBacks = 0;
};


// The large files: Create and the experiment's ways beside cat. False when a run failed or an
// image differs from Create's.
bool TimeLargeFiles(const std::string& strDir, int nRounds)
{
    const std::vector<std::string> paths = SourcePaths(strDir);
    std::vector<unsigned char> bytes(kFileSize);
    for (int i = 0; i < kFiles; ++i) {
        for (size_t j = 0; j < kFileSize; ++j) {
            bytes[j] = static_cast<unsigned char>(i * 31 + j * 7);
        }
        ExclusiveFile f;
        if (!f.Open(paths[i], ExclusiveFile::Mode::CreateWrite) || !f.Write(bytes.data(), bytes.size())) {
            std::fprintf(stderr, "cannot write %s\n", paths[i].c_str());
            return false;
        }
    }

    std::vector<std::string> catArgs = {"cat"};
    catArgs.insert(catArgs.end(), paths.begin(), paths.end());
    const std::string strOutput = strDir + "/" + kOutput;
    const auto copy = [&](const char* pszLabel, const char* pszWay, size_t nBuffer) {
        return Contender(
            pszLabel, [=] { return bench::RunSelf({"copy", strDir, pszWay, std::to_string(nBuffer)}); }, 0,
            false, std::string(pszWay) == "kernel" || std::string(pszWay) == "pipe");
    };
    std::vector<Contender> contenders = {
        Contender("cat f1 ... f200 > out", [&] { return bench::Spawn(catArgs, strOutput); }),
        Contender("Create", [&] { return bench::RunSelf({"create", strDir}); }),
        Contender("cat > a new file", [&] { return bench::Spawn(catArgs, strOutput); }, 2, true),
        Contender("Create, a new image", [&] { return bench::RunSelf({"create", strDir}); }, 2, true),
        copy("new[] 1 MiB", "new", size_t{1} << 20),
        copy("aligned 128 KiB", "aligned", size_t{128} << 10),
        copy("aligned 1 MiB", "aligned", size_t{1} << 20),
        copy("aligned 4 MiB", "aligned", size_t{4} << 20),
        copy("copy_file_range", "kernel", size_t{1} << 20),
        copy("splice, 1 MiB pipe", "pipe", size_t{1} << 20),
    };
    constexpr size_t kFirstExperiment = 4;

    const auto runOnce = [&](const Contender& c) {
        if (c.bNewFile) {
            ::unlink(strOutput.c_str());
        }
        ::sync();
        return c.run();
    };

    // One untimed round warms the cache, gives the first run an output to write over, and
    // holds every experiment's image against Create's.
    uint64_t nCreated = 0;
    bool bSameImages = true;
    for (size_t k = 0; k < contenders.size(); ++k) {
        Contender& c = contenders[k];
        c.bOk = runOnce(c).bOk;
        if (k == 1) {
            nCreated = Fingerprint(strOutput);
        } else if (k >= kFirstExperiment) {
            bSameImages = bSameImages && Fingerprint(strOutput) == nCreated;
        }
    }
    for (int r = 0; r < nRounds; ++r) {
        for (size_t k = 0; k < contenders.size(); ++k) {
            Contender& c = contenders[(k + static_cast<size_t>(r)) % contenders.size()];
            const bench::Run run = runOnce(c);
            c.bOk = c.bOk && run.bOk;
            c.seconds.push_back(run.dSeconds);
            c.nFallBacks += std::max(0, static_cast<int>(run.Figure("fall_backs")));
        }
    }

    const double dMb = static_cast<double>(kFiles) * static_cast<double>(kFileSize) / 1e6;
    std::printf("Create of %d files x %zu bytes (%.0f MB), each run a fresh process from its start to "
                "its exit, sources in the page cache, sync() before each, %d rounds:\n",
                kFiles, kFileSize, dMb, nRounds);
    std::printf("  (seconds: median (best-worst); speed; median against its cat's median; each run against its "
                "cat of the same round: median (range))\n");
    for (size_t k = 0; k < contenders.size(); ++k) {
        const Contender& c = contenders[k];
        if (k == kFirstExperiment) {
            std::printf("  experiment, the same image written by the Create run's file work with:\n");
        }
        const std::vector<double>& cat = contenders[c.nAnchor].seconds;
        std::vector<double> ratios;
        for (size_t r = 0; r < c.seconds.size(); ++r) {
            ratios.push_back(c.seconds[r] / cat[r]);
        }
        const double dMedian = bench::Median(c.seconds);
        std::printf("  %-22s %.3f s (%.3f-%.3f s) %5.0f MB/s %6.2f x", c.pszLabel, dMedian,
                    bench::Best(c.seconds), bench::Worst(c.seconds), dMb / dMedian,
                    dMedian / bench::Median(cat));
        if (k != c.nAnchor) {
            std::printf("  %.2f x (%.2f-%.2f)", bench::Median(ratios), bench::Best(ratios),
                        bench::Worst(ratios));
        }
        std::printf("%s%s\n", c.bOk ? "" : "  (FAILED)",
                    c.bKernelCopy && c.nFallBacks > 0 ? "  (fell back to read/write)" : "");
    }

    bool bOk = true;
    for (const Contender& c : contenders) {
        bOk = bOk && c.bOk;
    }
    std::printf("  the experiment's images %s Create's (64-bit checksum)\n",
                bSameImages ? "equal" : "DO NOT EQUAL");
    bOk = bOk && bSameImages;
    return bOk;
}

// The small files: Create beside cat of the same 10,000 files, both writing over their output of
// the run before, in turns, after a sync(). False when a run failed.
bool TimeSmallFiles(const std::string& strDir, int nRounds)
{
    const std::string strFolder = strDir + "/" + kSmallFolder;
    std::filesystem::create_directories(strFolder);
    const std::vector<std::string> paths = SmallSourcePaths(strDir);
    uint64_t nBytes = 0;
    std::vector<unsigned char> bytes(kSmallMax);
    for (int i = 0; i < kSmallFiles; ++i) {
        const size_t nSize = SmallFileSize(i);
        for (size_t j = 0; j < nSize; ++j) {
            bytes[j] = static_cast<unsigned char>(i * 13 + j * 5);
        }
        ExclusiveFile f;
        if (!f.Open(paths[i], ExclusiveFile::Mode::CreateWrite) || !f.Write(bytes.data(), nSize)) {
            std::fprintf(stderr, "cannot write %s\n", paths[i].c_str());
            return false;
        }
        nBytes += nSize;
    }

    std::vector<std::string> catArgs = {"cat"};
    catArgs.insert(catArgs.end(), paths.begin(), paths.end());
    const std::string strOutput = strFolder + "/" + kOutput;
    std::vector<Contender> contenders = {
        Contender("cat f1 ... f10000 > out", [&] { return bench::Spawn(catArgs, strOutput); }),
        Contender("Create", [&] { return bench::RunSelf({"create-small", strDir}); }),
    };
    const auto runOnce = [](const Contender& c) {
        ::sync();
        return c.run();
    };
    for (Contender& c : contenders) {  // untimed: warms the cache and makes the output
        c.bOk = runOnce(c).bOk;
    }
    for (int r = 0; r < nRounds; ++r) {
        for (size_t k = 0; k < contenders.size(); ++k) {
            Contender& c = contenders[(k + static_cast<size_t>(r)) % contenders.size()];
            const bench::Run run = runOnce(c);
            c.bOk = c.bOk && run.bOk;
            c.seconds.push_back(run.dSeconds);
        }
    }

    std::printf("Create of %d files of %zu-%zu bytes (%.1f MB), each run a fresh process from its start "
                "to its exit, sources in the page cache, sync() before each, %d rounds:\n",
                kSmallFiles, kSmallMin, kSmallMax, static_cast<double>(nBytes) / 1e6, nRounds);
    std::printf("  (seconds: median (best-worst); files per second; median against cat's median; each "
                "run against the cat of its round: median (range))\n");
    const std::vector<double>& cat = contenders[0].seconds;
    bool bOk = true;
    for (size_t k = 0; k < contenders.size(); ++k) {
        const Contender& c = contenders[k];
        const double dMedian = bench::Median(c.seconds);
        std::printf("  %-24s %.3f s (%.3f-%.3f s) %7.0f files/s %6.2f x", c.pszLabel, dMedian,
                    bench::Best(c.seconds), bench::Worst(c.seconds), kSmallFiles / dMedian,
                    dMedian / bench::Median(cat));
        if (k != 0) {
            std::vector<double> ratios;
            for (size_t r = 0; r < c.seconds.size(); ++r) {
                ratios.push_back(c.seconds[r] / cat[r]);
            }
            std::printf("  %.2f x (%.2f-%.2f)", bench::Median(ratios), bench::Best(ratios),
                        bench::Worst(ratios));
        }
        std::printf("%s\n", c.bOk ? "" : "  (FAILED)");
        bOk = bOk && c.bOk;
    }
    return bOk;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && std::string(argv[1]) == bench::kMeasure) {
        const std::string strWhat = argv[2];
        if (strWhat == "create") {
            return MeasureCreate(SourcePaths(argv[3]), std::string(argv[3]) + "/" + kOutput);
        }
        if (strWhat == "create-small") {
            return MeasureCreate(SmallSourcePaths(argv[3]),
                                 FormatText("%s/%s/%s", argv[3], kSmallFolder, kOutput));
        }
        if (strWhat == "copy" && argc == 6) {
            const std::string strWay = argv[4];
            return MeasureCopy(argv[3],
                               strWay == "new"       ? CopyWay::NewBuffer
                               : strWay == "aligned" ? CopyWay::AlignedBuffer
                               : strWay == "pipe"    ? CopyWay::Pipe
                                                     : CopyWay::CopyFileRange,
                               std::strtoull(argv[5], nullptr, 10));
        }
        return 2;
    }

    // A folder of the caller's keeps the sources and the image for a later look; a folder of
    // our own goes at the end.
    std::optional<TempFolder> ownFolder;
    std::string strDir;
    if (argc > 1) {
        strDir = argv[1];
        std::filesystem::create_directories(strDir);
    } else {
        ownFolder.emplace("kx905-sfs-bench");
        if (!ownFolder->Ok()) {
            return 1;
        }
        strDir = ownFolder->Path();
    }
    const int nRounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::string strCase = argc > 3 ? argv[3] : "";

    bool bOk = true;
    if (strCase.empty() || strCase == "large") {
        bOk = TimeLargeFiles(strDir, nRounds) && bOk;
    }
    if (strCase.empty() || strCase == "small") {
        bOk = TimeSmallFiles(strDir, nRounds) && bOk;
    }
    return bOk ? 0 : 1;
}
