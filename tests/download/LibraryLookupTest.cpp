// Where the run finds the transfer library: beside the program first, whatever the library path
// of the environment names. CTest runs this binary beside the simulated device with
// LD_LIBRARY_PATH naming the folder of the library without "Read".
#include "BinaryFolder.h"
#include "DownloadSupport.h"

#include "download/LoadDll.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

TEST(LibraryLookup, TheLibraryBesideTheProgramComesBeforeTheLibraryPath)
{
    const char* pszLibraryPath = std::getenv("LD_LIBRARY_PATH");
    ASSERT_NE(pszLibraryPath, nullptr) << "run this test with LD_LIBRARY_PATH set, as CTest does";
    const std::string strOther = std::string(pszLibraryPath) + "/" + FERROLINK_FILE_NAME;
    ASSERT_EQ(::access(strOther.c_str(), F_OK), 0) << "no other library at " << strOther;

    const BoundLibrary library = BindLibrary();

    ASSERT_TRUE(library.bBound) << "the library on LD_LIBRARY_PATH was taken, which lacks Read";
    Dl_info info{};
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(library.pfnOpenDevice), &info), 0);
    EXPECT_EQ(std::string(info.dli_fname), BinaryFolder() + "/" + FERROLINK_FILE_NAME)
        << "the download would talk to another library than the one beside the program";
}

}  // namespace
