// Times a Create of 200 files of 2.5 MB beside `cat` of the same files into one file, then a
// Create of 10,000 files of 1 to 4 KiB beside `cat` of those: there the cost per file, not the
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
// How Create copies was settled here by an experiment that wrote the same image with the
// Create run's file work (headers, names, data at their planned offsets, every file opened and
// locked) in other ways. Each run against the cat of its round, medians of 5 rounds on ext4
// (cat 0.74 s; Create, through its aligned 1 MiB buffer, 1.23 x):
//   read/write through a 1 MiB new[] buffer, 16 bytes past a page   1.45 x
//   read/write through an aligned buffer of 128 KiB                  1.26 x
//                                                 of 1 MiB           1.15 x
//                                                 of 4 MiB           1.16 x
//   copy_file_range, the kernel copying each file                    1.60 x
//   splice through a 1 MiB pipe, one copy in all                     1.13 x
// A buffer that starts on a page saves a fifth against one that does not; beyond that no way
// gained more than runs of the same way differ (0.96 to 1.34 x for the aligned 128 KiB), and
// the kernel's copy lost. cat copies with copy_file_range too, but from offset 0 of each file
// to offsets of its output that are whole multiples of the files' 2.5 MB; the image's data
// lies behind its headers and names, at offsets that are no multiple of a page.
//
// Usage: sfs_create_bench [folder] [rounds] [large|small]
//   (default: a new folder under /tmp, 5 rounds, both cases)
#include "FreshProcess.h"
#include "RowList.h"
#include "SilentReport.h"
#include "TempFolder.h"
#include "common/ExclusiveFile.h"
#include "common/TextFormat.h"
#include "sfs/CreateRun.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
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
    return CreateFsRun(view, clock).Run(settings) == RunOutcome::Completed ? 0 : 1;
}

// ---- The parent --------------------------------------------------------------------------------

struct Contender {
    Contender(const char* pszLabel_, std::function<bench::Run()> run_, size_t nAnchor_ = 0,
              bool bNewFile_ = false)
        : pszLabel(pszLabel_), run(std::move(run_)), nAnchor(nAnchor_), bNewFile(bNewFile_)
    {
    }

    const char* pszLabel;
    std::function<bench::Run()> run;
    size_t nAnchor;  // the cat it is set against
    bool bNewFile;   // the output is removed before the run
    std::vector<double> seconds;  // one per round, in round order
    bool bOk = true;
};

// One untimed round (it warms the cache and gives the first run an output to write over), then
// nRounds timed ones, each starting with another contender so that none always runs first.
void RunRounds(std::vector<Contender>& contenders, int nRounds,
               const std::function<bench::Run(const Contender&)>& runOnce)
{
    for (Contender& c : contenders) {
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
}

// The large files: Create beside cat, over the output of the run before and into a new file.
// False when a run failed.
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
    std::vector<Contender> contenders = {
        Contender("cat f1 ... f200 > out", [&] { return bench::Spawn(catArgs, strOutput); }),
        Contender("Create", [&] { return bench::RunSelf({"create", strDir}); }),
        Contender("cat > a new file", [&] { return bench::Spawn(catArgs, strOutput); }, 2, true),
        Contender("Create, a new image", [&] { return bench::RunSelf({"create", strDir}); }, 2, true),
    };

    const auto runOnce = [&](const Contender& c) {
        if (c.bNewFile) {
            ::unlink(strOutput.c_str());
        }
        ::sync();
        return c.run();
    };

    RunRounds(contenders, nRounds, runOnce);

    const double dMb = static_cast<double>(kFiles) * static_cast<double>(kFileSize) / 1e6;
    std::printf("Create of %d files x %zu bytes (%.0f MB), each run a fresh process from its start to "
                "its exit, sources in the page cache, sync() before each, %d rounds:\n",
                kFiles, kFileSize, dMb, nRounds);
    std::printf("  (seconds: median (best-worst); speed; median against its cat's median; each run against its "
                "cat of the same round: median (range))\n");
    bool bOk = true;
    for (size_t k = 0; k < contenders.size(); ++k) {
        const Contender& c = contenders[k];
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
        std::printf("%s\n", c.bOk ? "" : "  (FAILED)");
        bOk = bOk && c.bOk;
    }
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
    RunRounds(contenders, nRounds, runOnce);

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
