/*
 * Loads the transfer library from the test binary's folder, asks its SimDeviceControl export for
 * the simulated device, and turns the device's recorded calls into short words for tests to
 * compare.
 */
#include "SimDeviceAccess.h"

#include "BinaryFolder.h"
#include "download/LoadDll.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

sim::IDevice& LoadedSimDevice()
{
    // Runs once per process, on the first call. A missing library or export records a test failure
    // with the reason, then aborts.
    static sim::IDevice* pDevice = [] {
        const std::string strLibrary = BinaryFolder() + "/" + FERROLINK_FILE_NAME;
        void* hModule = ::dlopen(strLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (hModule == nullptr) {
            ADD_FAILURE() << "the simulated device is not beside this test: " << ::dlerror();
            std::abort();
        }
        using Control = sim::IDevice* (*)();
        auto pfnControl = reinterpret_cast<Control>(::dlsym(hModule, "SimDeviceControl"));
        if (pfnControl == nullptr) {
            ADD_FAILURE() << strLibrary << " is not the simulated device";
            std::abort();
        }
        return pfnControl();
    }();
    return *pDevice;
}

std::vector<std::string> CallWords(const std::vector<sim::Call>& calls)
{
    std::vector<std::string> words;
    for (const sim::Call& call : calls) {
        switch (call.kind) {
        case sim::Call::Kind::Open:
            words.push_back("open");
            break;
        case sim::Call::Kind::Write:
            words.push_back("W" + std::to_string(call.nLength));
            break;
        case sim::Call::Kind::Read:
            words.push_back("R" + std::to_string(call.nLength));
            break;
        case sim::Call::Kind::Close:
            words.push_back("close");
            break;
        }
    }
    return words;
}

std::vector<std::string> OpeningWords()
{
    // The device's opening exchange: the 1-byte handshake write, the 64-byte reply read, the
    // 11-byte request write and the 2-byte reply read.
    return {"open", "W1", "R64", "W11", "R2"};
}
