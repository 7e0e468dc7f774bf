// The built library as the tool meets it: loaded from beside this test, as the program loads it
// from beside itself, its four functions bound by name, with no KX905 attached to this machine.
#include "BinaryFolder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <string>

namespace {

using PFN_OPENDEVICE = int (*)(uint16_t);
using PFN_READ = int (*)(uint8_t*, uint32_t, uint32_t*, uint32_t);
using PFN_WRITE = int (*)(const uint8_t*, uint32_t, uint32_t*, uint32_t);
using PFN_CLOSE = int (*)(void);

template <typename T>
T Bind(void* hLibrary, const char* pszName)
{
    return reinterpret_cast<T>(dlsym(hLibrary, pszName));
}

TEST(FerrolinkLoadTest, OpensNothingWithoutADeviceAndMovesNoBytes)
{
    const std::string strLibrary = BinaryFolder() + "/libFerrolink.so";
    void* hLibrary = dlopen(strLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(hLibrary, nullptr) << "the tool could not load " << strLibrary << ": " << dlerror();

    auto pfnOpenDevice = Bind<PFN_OPENDEVICE>(hLibrary, "OpenDevice");
    auto pfnWrite = Bind<PFN_WRITE>(hLibrary, "Write");
    auto pfnRead = Bind<PFN_READ>(hLibrary, "Read");
    auto pfnClose = Bind<PFN_CLOSE>(hLibrary, "Close");
    ASSERT_NE(pfnOpenDevice, nullptr) << "OpenDevice is not exported";
    ASSERT_NE(pfnWrite, nullptr) << "Write is not exported";
    ASSERT_NE(pfnRead, nullptr) << "Read is not exported";
    ASSERT_NE(pfnClose, nullptr) << "Close is not exported";

    EXPECT_EQ(pfnOpenDevice(0x12), 0) << "a KX905 was reported open on a machine without one";

    const uint8_t byMagic = 'w';
    uint32_t dwCount = 0xDEADBEEF;
    EXPECT_EQ(pfnWrite(&byMagic, 1, &dwCount, 5000), 0);
    EXPECT_EQ(dwCount, 0u) << "bytes were reported sent with no device open";

    uint8_t answer[64] = {};
    dwCount = 0xDEADBEEF;
    EXPECT_EQ(pfnRead(answer, sizeof answer, &dwCount, 5000), 0);
    EXPECT_EQ(dwCount, 0u) << "bytes were reported received with no device open";

    pfnClose();
    pfnClose();

    // The tool never unloads the library; a test may.
    EXPECT_EQ(dlclose(hLibrary), 0);
}

}  // namespace
