// The download against the shipped libFerrolink.so, bound by file name, on a machine with no
// KX905 attached: the real library must bind, and the user hears only that nothing is there.
#include "DownloadTestSupport.h"

#include "download/Download.h"
#include "download/LoadDll.h"

#include <gtest/gtest.h>

namespace {

TEST(ShippedLibrary, BindsAllFourExports)
{
    void* hModule = nullptr;
    PFN_OPENDEVICE pfnOpen = nullptr;
    PFN_WRITE pfnWrite = nullptr;
    PFN_READ pfnRead = nullptr;
    PFN_CLOSE pfnClose = nullptr;
    RecordingBox box;

    EXPECT_TRUE(LoadDll(hModule, FERROLINK_FILE_NAME,
                        {{pfnOpen, "OpenDevice"}, {pfnWrite, "Write"}, {pfnRead, "Read"},
                         {pfnClose, "Close"}},
                        box));
    EXPECT_EQ(box.texts, std::vector<std::string>{});
    EXPECT_NE(pfnOpen, nullptr);
    EXPECT_NE(pfnWrite, nullptr);
    EXPECT_NE(pfnRead, nullptr);
    EXPECT_NE(pfnClose, nullptr);
}

TEST(ShippedLibrary, WithNoDeviceOnlyNotConnectIsShownEvenForAMissingFile)
{
    void* hModule = nullptr;
    PFN_OPENDEVICE pfnOpen = nullptr;
    PFN_CLOSE pfnClose = nullptr;
    RecordingBox box;
    ASSERT_TRUE(LoadDll(hModule, FERROLINK_FILE_NAME, {{pfnOpen, "OpenDevice"}, {pfnClose, "Close"}},
                        box));
    const bool bDevicePresent = pfnOpen(0x12) != 0;
    pfnClose();
    if (bDevicePresent) {
        GTEST_SKIP() << "a KX905 is attached to this machine";
    }

    std::atomic<int> nStopFlag{0};
    std::atomic<bool> bDownloading{true};
    RecordingView view(bDownloading);
    FakeClock clock(view);
    DownloadRun run(view, clock, nStopFlag, bDownloading);
    EXPECT_EQ(run.Run(NorSettings("/nonexistent/kx905/image.bin", true)), DownloadOutcome::Failed);

    std::vector<std::string> expected = {"StopButton", "Box: KX905 USB Not Connect"};
    for (const std::string& s : RestoredPageEvents()) {
        expected.push_back(s);
    }
    EXPECT_EQ(view.events, expected);
}

}  // namespace
