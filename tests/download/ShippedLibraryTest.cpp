// The download against the shipped libFerrolink.so, bound by file name, on a machine with no
// KX905 attached: the real library must bind, and the user hears only that nothing is there.
#include "DownloadSupport.h"

#include "download/Download.h"
#include "download/LoadDll.h"

#include <gtest/gtest.h>

namespace {

TEST(ShippedLibrary, BindsAllFourExports)
{
    const BoundLibrary library = BindLibrary();

    EXPECT_TRUE(library.bBound);
    EXPECT_EQ(library.boxes, std::vector<std::string>{});
    EXPECT_NE(library.pfnOpenDevice, nullptr);
    EXPECT_NE(library.pfnWrite, nullptr);
    EXPECT_NE(library.pfnRead, nullptr);
    EXPECT_NE(library.pfnClose, nullptr);
}

TEST(ShippedLibrary, WithNoDeviceOnlyNotConnectIsShownEvenForAMissingFile)
{
    const BoundLibrary library = BindLibrary();
    ASSERT_TRUE(library.bBound);
    const bool bDevicePresent = library.pfnOpenDevice(0x12) != 0;
    library.pfnClose();
    if (bDevicePresent) {
        GTEST_SKIP() << "a KX905 is attached to this machine";
    }

    std::atomic<int> nStopFlag{0};
    std::atomic<bool> bDownloading{true};
    RecordingView view(bDownloading);
    FakeClock clock(view);
    DownloadRun run(view, clock, nStopFlag, bDownloading);
    EXPECT_EQ(run.Run(NorSettings("/nonexistent/kx905/image.bin", true)), RunOutcome::Failed);

    std::vector<std::string> expected = {"StopButton", "Box: KX905 USB Not Connect"};
    for (const std::string& s : RestoredPageEvents()) {
        expected.push_back(s);
    }
    EXPECT_EQ(view.events, expected);
}

}  // namespace
