// How fast a download of 1 GiB moves through the simulated KX905 device with no delay, and how
// little memory it takes: what is left is the tool's own cost (file reading, packet handling,
// the check of the bytes at the end) plus the cheapest possible device. Not a test: it prints
// figures.
//
// Every download runs in a fresh process, as the first download of a session does, and so does
// the yardstick, cat of the same file to /dev/null: one read of the file through the page cache,
// which is about what the check at the end adds. The file holds a pattern whose 8-byte words
// all differ and none of which is zero; it is written and read once through before the runs,
// so that every run finds it in the page cache.
//
// The simulated device keeps a running digest of the data bytes it took. Each download holds it
// against the file's and fails loudly when they differ, so that no figure is printed for a
// download whose bytes were lost, doubled, shifted or mixed up on their way to the device.
//
// The check at the end is timed by downloads with and without it, for the file as if written
// long ago (its modification time set back by years) and as if written just before (its times
// set to now right before the download).
//
// The program sits beside the simulated device and finds it as libFerrolink.so, by file name,
// exactly as the tool finds the real library beside itself.
// Usage: download_bench [runs]   (default 5 of each kind)
#include "BinaryFolder.h"
#include "FreshProcess.h"
#include "SilentReport.h"
#include "TempFolder.h"
#include "sim/SimDevice.h"

#include "common/AlignedBuffer.h"
#include "download/Download.h"
#include "download/LoadDll.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr uint64_t kMiB = 1024 * 1024;
constexpr uint64_t kFileLength = 1024 * kMiB;
constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;

// The dialog, reduced to nothing: the figures are the download's, not a window's.
class NullView final : public SilentReport<IDownloadReport> {
public:
    NullView() : SilentReport(true) {}
    void Started() override {}
    void Ended(std::atomic<bool>& bDownloading) override { bDownloading.store(false); }
    void ShowLoaderError(const std::string& strText) override { Keep(strText); }
};

// The real clock without the 500 ms pause at the end, which would only measure itself.
class NoPauseClock final : public IWorkerClock {
public:
    int64_t NowSeconds() override { return m_clock.NowSeconds(); }
    void SleepMs(unsigned) override {}

private:
    SystemWorkerClock m_clock;
};

sim::IDevice* Device()
{
    // The library beside this program, the one that the download binds.
    const std::string strLibrary = BinaryFolder() + "/" + FERROLINK_FILE_NAME;
    void* hModule = ::dlopen(strLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (hModule == nullptr) {
        std::fprintf(stderr, "cannot load the simulated device: %s\n", ::dlerror());
        return nullptr;
    }
    auto pfnControl = reinterpret_cast<sim::IDevice* (*)()>(::dlsym(hModule, "SimDeviceControl"));
    if (pfnControl == nullptr) {
        std::fprintf(stderr, "%s is not the simulated device\n", strLibrary.c_str());
        return nullptr;
    }
    return pfnControl();
}

// The file's 8-byte word at index nWord: a different word at every position, none of them zero
// (an odd multiplier takes only a multiple of 2^64 to 0, and nWord + 1 never is one here).
uint64_t PatternWord(uint64_t nWord)
{
    return (nWord + 1) * 0x9E3779B97F4A7C15ull;
}

// Writes the patterned file in pieces of 1 MiB and gives the digest of its bytes, taken as the
// simulated device takes it, in nDigest.
bool WritePattern(const std::string& strPath, uint64_t& nDigest)
{
    const int fd = ::open(strPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<uint64_t> words(kMiB / sizeof(uint64_t));
    sim::StreamChecksum digest;
    bool bOk = fd >= 0;
    for (uint64_t nDone = 0; bOk && nDone < kFileLength; nDone += kMiB) {
        for (size_t i = 0; i < words.size(); ++i) {
            words[i] = PatternWord(nDone / sizeof(uint64_t) + i);
        }
        const auto* pBytes = reinterpret_cast<const uint8_t*>(words.data());
        digest.Add(pBytes, kMiB);
        bOk = ::write(fd, pBytes, kMiB) == static_cast<ssize_t>(kMiB);
    }
    if (fd >= 0) {
        bOk = ::close(fd) == 0 && bOk;
    }
    nDigest = digest.Value();
    return bOk;
}

// Measure mode: one download of the file, the first of this process. nFileDigest is the digest
// of the file's bytes, which the device's must equal.
int MeasureOne(const std::string& strPath, bool bVerify, bool bByteCheck, uint64_t nFileDigest)
{
    sim::IDevice* pDevice = Device();
    if (pDevice == nullptr) {
        return 1;
    }
    sim::Script script;
    script.bKeepData = false;  // a checksum of the data, not the data
    script.bRecord = false;
    pDevice->Reset(script);

    NullView view;
    NoPauseClock clock;
    std::atomic<int> nStopFlag{0};
    std::atomic<bool> bDownloading{true};
    DownloadSettings settings;
    settings.strPath = strPath;
    settings.dwAddress = 0x20000;
    settings.target.bNandFlash = true;
    settings.bVerify = bVerify;

    const long nPeakBefore = bench::PeakResidentKiB();
    const auto start = std::chrono::steady_clock::now();
    DownloadRun run(view, clock, nStopFlag, bDownloading);
    if (!bByteCheck) {
        run.LeaveOutByteCheck();
    }
    const RunOutcome outcome = run.Run(settings);
    const double dSeconds = bench::SecondsSince(start);
    const long nPeakAfter = bench::PeakResidentKiB();

    if (outcome != RunOutcome::Completed || pDevice->DataBytes() != kFileLength) {
        std::fprintf(stderr, "the device did not receive the whole file: %llu of %llu bytes\n",
                     static_cast<unsigned long long>(pDevice->DataBytes()),
                     static_cast<unsigned long long>(kFileLength));
        return 1;
    }
    if (pDevice->DataChecksum() != nFileDigest) {
        std::fprintf(stderr, "the bytes that reached the device are not the file's: digest %016llx, "
                     "the file's %016llx\n", static_cast<unsigned long long>(pDevice->DataChecksum()),
                     static_cast<unsigned long long>(nFileDigest));
        return 1;
    }
    const std::vector<std::string> errors = pDevice->ProtocolErrors();
    for (const std::string& strError : errors) {
        std::fprintf(stderr, "the device did not expect: %s\n", strError.c_str());
    }
    if (!errors.empty()) {
        return 1;
    }
    bench::Report("seconds", dSeconds);
    bench::Report("peak_before_kib", static_cast<double>(nPeakBefore));
    bench::Report("peak_after_kib", static_cast<double>(nPeakAfter));
    return 0;
}

// Reads the file through once, so that it lies in the page cache for every run alike.
bool ReadThrough(const std::string& strPath)
{
    const int fd = ::open(strPath.c_str(), O_RDONLY);
    const AlignedBytes buffer = AllocateAligned(kMiB);
    bool bOk = fd >= 0 && buffer;
    ssize_t n = 0;
    while (bOk && (n = ::read(fd, buffer.get(), kMiB)) > 0) {
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return bOk && n == 0;
}

// The file's modification time: long ago (in 2001), or now.
bool SetTimes(const std::string& strPath, bool bLongAgo)
{
    const timespec longAgo[2] = {{1000000000, 0}, {1000000000, 0}};
    const timespec now[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
    return ::utimensat(AT_FDCWD, strPath.c_str(), bLongAgo ? longAgo : now, 0) == 0;
}

// One kind of run, and what its runs measured.
struct Kind {
    const char* pszName;
    bool bCat;       // cat of the file to /dev/null rather than a download
    bool bVerify;
    bool bByteCheck;
    bool bLongAgo;   // the file written long ago, else just before
    std::vector<double> seconds;
    std::vector<double> peakBefore;
    std::vector<double> peakAfter;
};

std::vector<std::string> MeasureArgs(const std::string& strPath, const Kind& kind, uint64_t nFileDigest)
{
    return {strPath, kind.bVerify ? "verified" : "plain", kind.bByteCheck ? "check" : "nocheck",
            std::to_string(nFileDigest)};
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 6 && std::string(argv[1]) == bench::kMeasure) {
        return MeasureOne(argv[2], std::string(argv[3]) == "verified", std::string(argv[4]) == "check",
                          std::strtoull(argv[5], nullptr, 10));
    }
    const int nRuns = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    const TempFolder folder("kx905-download-bench");
    if (!folder.Ok()) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string strPath = folder / "1GiB.bin";
    uint64_t nFileDigest = 0;
    bool bOk = WritePattern(strPath, nFileDigest);
    if (!bOk) {
        std::perror(strPath.c_str());
    }
    bOk = bOk && ReadThrough(strPath);

    Kind kinds[] = {
        {"cat to /dev/null", true, false, false, false, {}, {}, {}},
        {"plain, written long ago, checked", false, false, true, true, {}, {}, {}},
        {"plain, written long ago, unchecked", false, false, false, true, {}, {}, {}},
        {"plain, written just before, checked", false, false, true, false, {}, {}, {}},
        {"plain, written just before, unchecked", false, false, false, false, {}, {}, {}},
        {"verified, written just before, checked", false, true, true, false, {}, {}, {}},
        {"verified, written just before, unchecked", false, true, false, false, {}, {}, {}},
    };
    const size_t nKinds = sizeof kinds / sizeof kinds[0];
    for (int i = 0; bOk && i < nRuns; ++i) {
        // In an order turned by one each round, so that no kind always runs right after another.
        for (size_t j = 0; bOk && j < nKinds; ++j) {
            Kind& kind = kinds[(static_cast<size_t>(i) + j) % nKinds];
            if (kind.bCat) {
                const bench::Run run = bench::Spawn({"cat", strPath}, "/dev/null");
                bOk = run.bOk;
                kind.seconds.push_back(run.dSeconds);
                continue;
            }
            bOk = SetTimes(strPath, kind.bLongAgo);
            const bench::Run run = bench::RunSelf(MeasureArgs(strPath, kind, nFileDigest));
            bOk = bOk && run.bOk;
            kind.seconds.push_back(run.Figure("seconds"));
            kind.peakBefore.push_back(run.Figure("peak_before_kib"));
            kind.peakAfter.push_back(run.Figure("peak_after_kib"));
        }
    }
    if (!bOk) {
        std::fprintf(stderr, "a run failed\n");
        return 1;
    }

    std::printf("1 GiB download (patterned file, in the page cache) through the simulated device with "
                "no delay, no 500 ms pause, each in a fresh process, %d runs:\n", nRuns);
    for (const Kind& kind : kinds) {
        const double dMedian = bench::Median(kind.seconds);
        std::printf("  %-42s median %.3f s = %5.2f GiB/s, best %5.2f GiB/s", kind.pszName, dMedian,
                    kFileLength / kGiB / dMedian, kFileLength / kGiB / bench::Best(kind.seconds));
        if (!kind.bCat) {
            std::printf("; peak memory (VmHWM) %.0f KiB before, %.0f KiB after (+%.0f KiB)",
                        bench::Median(kind.peakBefore), bench::Median(kind.peakAfter),
                        bench::Median(kind.peakAfter) - bench::Median(kind.peakBefore));
        }
        std::printf("\n");
    }
    // What the check of the bytes at the end adds, kind by kind, beside one cat of the file.
    const double dCat = bench::Median(kinds[0].seconds);
    std::printf("The check of the bytes at the end (a digest of every byte sent, the file read "
                "again and digested) costs, by medians:\n");
    for (size_t k = 1; k + 1 < nKinds; k += 2) {
        const double dChecked = bench::Median(kinds[k].seconds);
        const double dUnchecked = bench::Median(kinds[k + 1].seconds);
        std::printf("  %-42s %+.3f s (%+.1f %%; %.2f cats of the file)\n",
                    std::string(kinds[k].pszName).substr(0, std::string(kinds[k].pszName).rfind(',')).c_str(),
                    dChecked - dUnchecked, 100.0 * (dChecked - dUnchecked) / dUnchecked,
                    (dChecked - dUnchecked) / dCat);
    }
    return 0;
}
