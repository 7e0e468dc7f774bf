// Binding when no libFerrolink.so lies beside this test or where an installation puts it, or
// when the one found is broken. Beside this test lies a broken libFerrolinkBroken.so, where an
// installation puts the library a broken libFerrolinkInstalledBroken.so.
#include "BinaryFolder.h"
#include "DownloadSupport.h"

#include "download/Download.h"
#include "download/LoadDll.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// glibc leaves no errno after a failed load, so the box carries the code chosen for that case.
const std::string kCode = std::to_string(ELIBACC);

// The box for a library that is nowhere: the system's text names both places looked at, one
// line each, beside the program first, then where an installation puts the library.
std::string MissingText()
{
    const std::string strInstalled =
        (std::filesystem::path(BinaryFolder()) / KX905_LIBRARY_FROM_PROGRAM / "libFerrolink.so")
            .lexically_normal()
            .string();
    return "libFerrolink.so, failed with error " + kCode + ": " + BinaryFolder() +
           "/libFerrolink.so: cannot open shared object file: No such file or directory\n" +
           strInstalled + ": cannot open shared object file: No such file or directory";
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

// Which places the loader's box names: every place looked at when none holds the library, so
// that the user learns where it may go; only the one that holds a library that does not load.
struct PlacesNamed {
    const char* name;
    const char* pszFileName;
    bool bBeside;     // the box names the place beside the program
    bool bInstalled;  // and where an installation puts the library
};

void PrintTo(const PlacesNamed& c, std::ostream* os)
{
    *os << c.name;
}

const PlacesNamed kPlacesNamed[] = {
    {"NowhereNamesBothPlacesBesideTheProgramFirst", "libFerrolinkNowhere.so", true, true},
    {"BrokenBesideTheProgramNamesOnlyItself", "libFerrolinkBroken.so", true, false},
    {"BrokenWhereInstalledNamesOnlyItself", "libFerrolinkInstalledBroken.so", false, true},
};

class MissingLibraryPlacesTest : public ::testing::TestWithParam<PlacesNamed> {};

TEST_P(MissingLibraryPlacesTest, TheBoxNamesEachPlaceOnALineOfItsOwn)
{
    const PlacesNamed& c = GetParam();
    std::vector<std::string> expectedPlaces;
    if (c.bBeside) {
        expectedPlaces.push_back(BinaryFolder() + "/" + c.pszFileName);
    }
    if (c.bInstalled) {
        expectedPlaces.push_back(
            (std::filesystem::path(BinaryFolder()) / KX905_LIBRARY_FROM_PROGRAM / c.pszFileName)
                .lexically_normal()
                .string());
    }
    void* hModule = nullptr;
    RecordingBox box;

    EXPECT_FALSE(LoadDll(hModule, c.pszFileName, {}, box));

    ASSERT_EQ(box.texts.size(), 1u);
    const std::string strPrefix = std::string(c.pszFileName) + ", failed with error " + kCode + ": ";
    ASSERT_EQ(box.texts[0].rfind(strPrefix, 0), 0u) << box.texts[0];
    std::vector<std::string> places;
    std::istringstream lines(box.texts[0].substr(strPrefix.size()));
    for (std::string strLine; std::getline(lines, strLine);) {
        places.push_back(strLine.substr(0, strLine.find(": ")));
    }
    EXPECT_EQ(places, expectedPlaces) << box.texts[0];
}

INSTANTIATE_TEST_SUITE_P(MissingLibrary, MissingLibraryPlacesTest, ::testing::ValuesIn(kPlacesNamed),
                         [](const ::testing::TestParamInfo<PlacesNamed>& p) {
                             return std::string(p.param.name);
                         });

TEST(MissingLibrary, DownloadShowsTheLoaderBoxThenRestoresThePage)
{
    const LoneDownload run = RunLoneDownload();

    EXPECT_EQ(run.outcome, RunOutcome::BindingFailed);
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
