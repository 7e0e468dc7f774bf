// How fast a download moves data, and how little memory it takes, measured against the
// simulated KX905 device with no delay: what is left is the tool's own cost (file reading,
// packet handling) plus the cheapest possible device. Not a test: it prints figures.
//
// The program finds the simulated device as libFerrolink.so through its run path
// ($ORIGIN/simdevice), by file name, exactly as the tool finds the real library.
#include "SilentView.h"
#include "SimDevice.h"

#include "download/Download.h"
#include "download/LoadDll.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint64_t kMiB = 1024 * 1024;

// The dialog, reduced to nothing: the figures are the download's, not a window's.
class NullView final : public SilentView<IDownloadView> {
public:
    void ShowStopButton() override {}
    void ShowDownloadButton(std::atomic<bool>& bDownloading) override { bDownloading.store(false); }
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
    void* hModule = ::dlopen(FERROLINK_FILE_NAME, RTLD_NOW | RTLD_LOCAL);
    if (hModule == nullptr) {
        // A sanitizer build loads through its own interceptor, which does not see our run path.
        std::fprintf(stderr,
                     "cannot load the simulated device: %s\n"
                     "(in a sanitizer build, put <build>/bin/simdevice on LD_LIBRARY_PATH)\n",
                     ::dlerror());
        return nullptr;
    }
    auto pfnControl = reinterpret_cast<sim::IDevice* (*)()>(::dlsym(hModule, "SimDeviceControl"));
    if (pfnControl == nullptr) {
        std::fprintf(stderr, "%s on the run path is not the simulated device\n",
                     FERROLINK_FILE_NAME);
        return nullptr;
    }
    return pfnControl();
}

// Writes nLength bytes of a pattern, 1 MiB at a time, and returns their checksum.
uint64_t WritePatternFile(const std::string& strPath, uint64_t nLength)
{
    std::ofstream out(strPath, std::ios::binary);
    std::vector<uint8_t> chunk(kMiB);
    sim::StreamChecksum checksum;
    uint32_t x = 12345;
    for (uint64_t nDone = 0; nDone < nLength; nDone += chunk.size()) {
        for (auto& b : chunk) {
            x = x * 1664525u + 1013904223u;
            b = static_cast<uint8_t>(x >> 24);
        }
        const size_t n = static_cast<size_t>(std::min<uint64_t>(chunk.size(), nLength - nDone));
        out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(n));
        checksum.Add(chunk.data(), n);
    }
    return checksum.Value();
}

long PeakResidentKiB()  // VmHWM of /proc/self/status
{
    std::ifstream status("/proc/self/status");
    std::string strLine;
    while (std::getline(status, strLine)) {
        if (strLine.rfind("VmHWM:", 0) == 0) {
            return std::strtol(strLine.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

struct Timed {
    DownloadOutcome outcome;
    double dSeconds;
};

Timed RunOnce(sim::IDevice& device, const std::string& strPath, bool bVerify)
{
    sim::Script script;
    script.bKeepData = false;  // a checksum of the data, not the data
    script.bRecord = false;
    device.Reset(script);

    NullView view;
    NoPauseClock clock;
    std::atomic<int> nStopFlag{0};
    std::atomic<bool> bDownloading{true};
    DownloadSettings settings;
    settings.strPath = strPath;
    settings.dwAddress = 0x20000;
    settings.target.bNandFlash = true;
    settings.bVerify = bVerify;

    const auto start = std::chrono::steady_clock::now();
    DownloadRun run(view, clock, nStopFlag, bDownloading);
    const DownloadOutcome outcome = run.Run(settings);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    for (const std::string& strMessage : view.messages) {
        std::fprintf(stderr, "download said: %s\n", strMessage.c_str());
    }
    return {outcome, elapsed.count()};
}

bool Throughput(sim::IDevice& device, const std::string& strPath, uint64_t nLength,
                uint64_t nChecksum, bool bVerify)
{
    constexpr int kRuns = 5;
    std::vector<double> speeds;
    for (int i = 0; i < kRuns; ++i) {
        const Timed t = RunOnce(device, strPath, bVerify);
        if (t.outcome != DownloadOutcome::Completed || device.DataBytes() != nLength ||
            device.DataChecksum() != nChecksum) {
            std::fprintf(stderr, "the device did not receive the file intact\n");
            return false;
        }
        speeds.push_back(static_cast<double>(nLength) / static_cast<double>(kMiB) / t.dSeconds);
    }
    std::sort(speeds.begin(), speeds.end());
    std::printf("  %-8s  median %8.1f MiB/s   best %8.1f MiB/s   (%d runs)\n",
                bVerify ? "verified" : "plain", speeds[kRuns / 2], speeds.back(), kRuns);
    return true;
}

}  // namespace

int main()
{
    sim::IDevice* pDevice = Device();
    if (pDevice == nullptr) {
        return 1;
    }
    char szFolder[] = "/tmp/kx905-download-bench-XXXXXX";
    if (::mkdtemp(szFolder) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string strFolder = szFolder;
    bool bOk = true;

    // Peak memory first, before anything else has grown the process.
    {
        const std::string strPath = strFolder + "/1GiB.bin";
        const int fd = ::open(strPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        bOk = fd >= 0 && ::ftruncate(fd, static_cast<off_t>(1024 * kMiB)) == 0;
        if (fd >= 0) {
            ::close(fd);
        }
        const long nBefore = PeakResidentKiB();
        for (const bool bVerify : {false, true}) {
            const Timed t = RunOnce(*pDevice, strPath, bVerify);
            bOk = bOk && t.outcome == DownloadOutcome::Completed &&
                  pDevice->DataBytes() == 1024 * kMiB;
            std::printf("1 GiB download (sparse file), %-8s  %6.2f s, peak resident memory "
                        "(VmHWM) %ld KiB, %+ld KiB over the %ld KiB before the first download\n",
                        bVerify ? "verified:" : "plain:", t.dSeconds, PeakResidentKiB(),
                        PeakResidentKiB() - nBefore, nBefore);
        }
        struct rusage usage {};
        ::getrusage(RUSAGE_SELF, &usage);
        std::printf("  getrusage ru_maxrss after both: %ld KiB\n", usage.ru_maxrss);
        ::unlink(strPath.c_str());
    }

    {
        const uint64_t nLength = 64 * kMiB;
        const std::string strPath = strFolder + "/64MiB.bin";
        const uint64_t nChecksum = WritePatternFile(strPath, nLength);
        std::printf("64 MiB download through the simulated device, no delay, file in the page "
                    "cache, no 500 ms pause:\n");
        bOk = bOk && Throughput(*pDevice, strPath, nLength, nChecksum, false);
        bOk = bOk && Throughput(*pDevice, strPath, nLength, nChecksum, true);
        ::unlink(strPath.c_str());
    }

    ::rmdir(strFolder.c_str());
    return bOk ? 0 : 1;
}
