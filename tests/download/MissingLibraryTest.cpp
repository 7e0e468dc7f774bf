// Binding when no libFerrolink.so lies beside this test or where an installation puts it, or
// when the one found is broken.
#include "BinaryFolder.h"
#include "DownloadSupport.h"

#include "download/Download.h"
#include "download/LoadDll.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// glibc leaves no errno after a failed load, so the box carries the code chosen for that case.
const std::string kCode = std::to_string(ELIBACC);

// The box for a library that is nowhere: the system's text is that of the first place looked
// at, beside the program.
std::string MissingText()
{
    return "libFerrolink.so, failed with error " + kCode + ": " + BinaryFolder() +
           "/libFerrolink.so: cannot open shared object file: No such file or directory";
}

TEST(MissingLibrary, LoaderBoxNamesTheFileTheCodeAndTheSystemText)
{
    void* hModule = &hModule;
    PFN_OPENDEVICE pfnOpen = nullptr;
    RecordingBox box;

    EXPECT_FALSE(LoadDll(hModule, FERROLINK_FILE_NAME, {{pfnOpen, "OpenDevice"}}, box));

    EXPECT_EQ(box.texts, std::vector<std::string>{MissingText()});
    EXPECT_EQ(hModule, nullptr);
    EXPECT_EQ(pfnOpen, nullptr);
}

TEST(MissingLibrary, BrokenLibraryIsALoadFailureWithItsOwnText)
{
    // This test's folder holds this file, which is no shared object.
    void* hModule = nullptr;
    RecordingBox box;

    EXPECT_FALSE(LoadDll(hModule, "libFerrolinkBroken.so", {}, box));

    ASSERT_EQ(box.texts.size(), 1u);
    const std::string& strText = box.texts[0];
    EXPECT_EQ(strText.rfind("libFerrolinkBroken.so, failed with error " + kCode + ": " +
                                BinaryFolder() + "/libFerrolinkBroken.so: ",
                            0),
              0u)
        << strText;
}

TEST(MissingLibrary, LongSystemTextIsShownWhole)
{
    const std::string strName = "lib" + std::string(3000, 'x') + ".so";
    void* hModule = nullptr;
    RecordingBox box;

    EXPECT_FALSE(LoadDll(hModule, strName.c_str(), {}, box));

    ASSERT_EQ(box.texts.size(), 1u);
    const std::string strPrefix =
        strName + ", failed with error " + kCode + ": " + BinaryFolder() + "/" + strName + ":";
    EXPECT_EQ(box.texts[0].rfind(strPrefix, 0), 0u) << "the text was cut";
}

TEST(MissingLibrary, DownloadShowsTheLoaderBoxThenRestoresThePage)
{
    const LoneDownload run = RunLoneDownload();

    EXPECT_EQ(run.outcome, DownloadOutcome::BindingFailed);
    std::vector<std::string> expected = {"StopButton", "Loader: " + MissingText()};
    for (const std::string& s : RestoredPageEvents()) {
        expected.push_back(s);
    }
    EXPECT_EQ(run.events, expected);
    EXPECT_TRUE(run.bDownloadingAtDownloadButton) << "the flag was cleared apart from the swap";
    EXPECT_FALSE(run.bDownloadingAfter);
    EXPECT_TRUE(run.bFileFreeAfter);
}

}  // namespace
