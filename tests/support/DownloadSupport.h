// What the tests of downloads share: a report that records every call of the run in order, a
// clock the test moves by hand, a scratch folder, and the simulated device behind the library
// that the run loads.
#pragma once

#include "RecordingReport.h"
#include "TempFolder.h"
#include "download/Download.h"
#include "download/LoadDll.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

// Every call the run makes on its report, as one line each (RecordingReport), the download's
// own as "StopButton", "DownloadButton" and "Loader: <text>", and the clock's "Sleep: 500".
class RecordingView : public RecordingReport<IDownloadReport> {
public:
    explicit RecordingView(const std::atomic<bool>& bDownloading) : m_bDownloading(bDownloading) {}

    void Started() override { Add("StopButton"); }
    // Clears the flag as the dialog's view does, together with the swap.
    void Ended(std::atomic<bool>& bDownloading) override
    {
        bDownloadingAtDownloadButton = m_bDownloading.load();
        bDownloading.store(false);
        Add("DownloadButton");
    }
    void ShowLoaderError(const std::string& strText) override { Add("Loader: " + strText); }

    bool bDownloadingAtDownloadButton = false;

private:
    const std::atomic<bool>& m_bDownloading;
};

// The events that end every download, whatever its way out.
std::vector<std::string> RestoredPageEvents();

// The loader's failure boxes, as texts.
class RecordingBox : public ILoaderReport {
public:
    void ShowLoaderError(const std::string& strText) override { texts.push_back(strText); }
    std::vector<std::string> texts;
};

// A download's function table, bound from the libFerrolink.so that the run finds.
struct BoundLibrary {
    bool bBound = false;
    void* hModule = nullptr;
    PFN_OPENDEVICE pfnOpenDevice = nullptr;
    PFN_WRITE pfnWrite = nullptr;
    PFN_READ pfnRead = nullptr;
    PFN_CLOSE pfnClose = nullptr;
    std::vector<std::string> boxes;  // what the loader showed
};
BoundLibrary BindLibrary();

// What a download of a small file did, run with a view and a clock of its own.
struct LoneDownload {
    RunOutcome outcome = RunOutcome::Failed;
    std::vector<std::string> events;
    bool bDownloadingAtDownloadButton = false;
    bool bDownloadingAfter = true;
    bool bFileFreeAfter = false;
};
LoneDownload RunLoneDownload();

// A clock that stands still until the test moves it; a sleep is recorded in the view's events
// and moves the clock on by whole seconds, so that a pause counted into a time shows up.
class FakeClock : public IWorkerClock {
public:
    explicit FakeClock(RecordingView& view) : m_view(view) {}
    int64_t NowSeconds() override { return nNow; }
    void SleepMs(unsigned nMilliseconds) override
    {
        m_view.Add("Sleep: " + std::to_string(nMilliseconds));
        nNow += (nMilliseconds + 999) / 1000;
    }
    int64_t nNow = 1000;

private:
    RecordingView& m_view;
};

// A temporary folder that a test writes its files into. A folder that cannot be made fails the
// test.
class ScratchFolder : public TempFolder {
public:
    ScratchFolder();

    // Writes the bytes into a new file and returns its path.
    std::string WriteFile(const std::string& strName, const std::vector<uint8_t>& bytes) const;
    // A file of nLength zero bytes that takes no room on the disk.
    std::string WriteSparseFile(const std::string& strName, uint64_t nLength) const;
};

// Writes the bytes into an existing file at nOffset, as another program would: without
// truncating it and without asking for any lock.
void OverwriteInPlace(const std::string& strPath, uint64_t nOffset, const std::vector<uint8_t>& bytes);

// Dates the file's modification back by years, so that a later write shows in its times even
// within the clock tick in which the file was made.
void SetModificationTimeLongAgo(const std::string& strPath);

// nLength bytes with no period near 2048 or 131072, so a byte out of place cannot go unseen.
std::vector<uint8_t> TestPattern(size_t nLength, uint32_t nSeed = 1);

// Whether a file can be opened right now, i.e. nobody holds it.
bool IsFileFree(const std::string& strPath);
// Whether a file exists and somebody holds it open.
bool IsFileHeld(const std::string& strPath);

// The bytes as space-separated two-digit upper-case hex, "21 00 00 C0".
std::string Hex(const std::vector<uint8_t>& bytes);

// The settings of most tests: NOR flash at 0x0000C000, verify as given.
DownloadSettings NorSettings(const std::string& strPath, bool bVerify);
