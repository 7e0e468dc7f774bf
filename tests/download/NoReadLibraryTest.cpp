// Binding a libFerrolink.so that loads but lacks "Read" (the library of tests/download/noread,
// beside this test).
#include "BinaryFolder.h"
#include "DownloadSupport.h"

#include "download/Download.h"
#include "download/LoadDll.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

// Slot contents that no lookup can produce, to see which slots LoadDll wrote.
int UnboundOpen(uint16_t) { return -1; }
int UnboundWrite(const uint8_t*, uint32_t, uint32_t*, uint32_t) { return -1; }
int UnboundRead(uint8_t*, uint32_t, uint32_t*, uint32_t) { return -1; }
int UnboundClose(void) { return -1; }

int LibraryCalls()
{
    const std::string strLibrary = BinaryFolder() + "/" + FERROLINK_FILE_NAME;
    void* hModule = ::dlopen(strLibrary.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (hModule == nullptr) {
        return 0;  // never loaded, so never called
    }
    using Calls = int (*)();
    auto pfnCalls = reinterpret_cast<Calls>(::dlsym(hModule, "NoReadLibraryCalls"));
    return pfnCalls != nullptr ? pfnCalls() : -1;
}

TEST(NoReadLibrary, BindingStopsAtTheMissingExportWithoutAMessage)
{
    void* hModule = nullptr;
    PFN_OPENDEVICE pfnOpen = &UnboundOpen;
    PFN_WRITE pfnWrite = &UnboundWrite;
    PFN_READ pfnRead = &UnboundRead;
    PFN_CLOSE pfnClose = &UnboundClose;
    RecordingBox box;

    EXPECT_FALSE(LoadDll(hModule, FERROLINK_FILE_NAME,
                         {{pfnOpen, "OpenDevice"}, {pfnWrite, "Write"}, {pfnRead, "Read"},
                          {pfnClose, "Close"}},
                         box));

    EXPECT_TRUE(box.texts.empty()) << "a missing export must not show a message";
    ASSERT_NE(hModule, nullptr);
    EXPECT_EQ(reinterpret_cast<void*>(pfnOpen), ::dlsym(hModule, "OpenDevice"));
    EXPECT_EQ(reinterpret_cast<void*>(pfnWrite), ::dlsym(hModule, "Write"));
    EXPECT_EQ(pfnRead, nullptr) << "the missing export's slot receives null";
    EXPECT_EQ(pfnClose, &UnboundClose) << "the slots after the missing export stay unwritten";
    EXPECT_EQ(LibraryCalls(), 0);
}

TEST(NoReadLibrary, DownloadEndsSilentlyWithoutCallingTheLibrary)
{
    const LoneDownload run = RunLoneDownload();

    EXPECT_EQ(run.outcome, RunOutcome::BindingFailed);
    std::vector<std::string> expected = {"StopButton"};
    for (const std::string& s : RestoredPageEvents()) {
        expected.push_back(s);
    }
    EXPECT_EQ(run.events, expected) << "the page must come back at once, with no message";
    EXPECT_TRUE(run.bDownloadingAtDownloadButton) << "the flag was cleared apart from the swap";
    EXPECT_EQ(LibraryCalls(), 0) << "nothing in a library that failed to bind may be called";
    EXPECT_TRUE(run.bFileFreeAfter);
}

}  // namespace
