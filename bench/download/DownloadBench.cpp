// How fast a download of 1 GiB moves through the simulated KX905 device with no delay, and how
// little memory it takes: what is left is the tool's own cost (file reading, packet handling)
// plus the cheapest possible device. Not a test: it prints figures.
//
// Every download runs in a fresh process, as the first download of a session does. The file is
// sparse and is read once through before the runs, so that plain and verified downloads alike
// find it in the page cache.
//
// The program sits beside the simulated device and finds it as libFerrolink.so, by file name,
// exactly as the tool finds the real library beside itself.
// Usage: download_bench [runs]   (default 5 of each mode)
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

// Measure mode: one download of the file, the first of this process.
int MeasureOne(const std::string& strPath, bool bVerify)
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
    const DownloadOutcome outcome = run.Run(settings);
    const double dSeconds = bench::SecondsSince(start);
    const long nPeakAfter = bench::PeakResidentKiB();

    if (outcome != DownloadOutcome::Completed || pDevice->DataBytes() != kFileLength) {
        std::fprintf(stderr, "the device did not receive the whole file\n");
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

struct ModeFigures {
    const char* pszName;
    bool bVerify;
    std::vector<double> seconds;
    std::vector<double> peakBefore;
    std::vector<double> peakAfter;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == bench::kMeasure) {
        return MeasureOne(argv[2], std::string(argv[3]) == "verified");
    }
    const int nRuns = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    const TempFolder folder("kx905-download-bench");
    if (!folder.Ok()) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string strPath = folder / "1GiB.bin";
    const int fd = ::open(strPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    bool bOk = fd >= 0 && ::ftruncate(fd, static_cast<off_t>(kFileLength)) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    bOk = bOk && ReadThrough(strPath);

    ModeFigures modes[] = {{"plain", false, {}, {}, {}}, {"verified", true, {}, {}, {}}};
    for (int i = 0; bOk && i < nRuns; ++i) {
        // Alternated, so that neither mode always runs right after the other.
        for (int j = 0; j < 2; ++j) {
            ModeFigures& mode = modes[(i + j) % 2];
            const bench::Run run = bench::RunSelf({strPath, mode.pszName});
            bOk = run.bOk;
            mode.seconds.push_back(run.Figure("seconds"));
            mode.peakBefore.push_back(run.Figure("peak_before_kib"));
            mode.peakAfter.push_back(run.Figure("peak_after_kib"));
        }
    }
    if (!bOk) {
        std::fprintf(stderr, "a download failed\n");
        return 1;
    }

    std::printf("1 GiB download (sparse file, in the page cache) through the simulated device with "
                "no delay, no 500 ms pause, each in a fresh process, %d runs:\n", nRuns);
    for (const ModeFigures& mode : modes) {
        const double dMedian = bench::Median(mode.seconds);
        std::printf("  %-8s  median %.3f s = %5.2f GiB/s, best %5.2f GiB/s; peak memory (VmHWM) "
                    "%.0f KiB before, %.0f KiB after (+%.0f KiB)\n",
                    mode.pszName, dMedian, kFileLength / kGiB / dMedian,
                    kFileLength / kGiB / bench::Best(mode.seconds), bench::Median(mode.peakBefore),
                    bench::Median(mode.peakAfter),
                    bench::Median(mode.peakAfter) - bench::Median(mode.peakBefore));
    }
    return 0;
}
