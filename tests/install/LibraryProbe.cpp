// The program's way to the transfer library, alone: binds libFerrolink.so as a download does and
// prints the file it bound, or the loader's message. The installation test puts it beside the
// installed program, where it looks where the program looks.
#include "download/LoadDll.h"

#include <dlfcn.h>

#include <cstdio>
#include <string>

namespace {

class PrintedReport : public ILoaderReport {
public:
    void ShowLoaderError(const std::string& strText) override
    {
        std::printf("loader: %s\n", strText.c_str());
    }
};

}  // namespace

int main()
{
    void* hModule = nullptr;
    PFN_OPENDEVICE pfnOpenDevice = nullptr;
    PFN_WRITE pfnWrite = nullptr;
    PFN_READ pfnRead = nullptr;
    PFN_CLOSE pfnClose = nullptr;
    PrintedReport report;
    if (!LoadDll(hModule, FERROLINK_FILE_NAME,
                 {{pfnOpenDevice, "OpenDevice"}, {pfnWrite, "Write"}, {pfnRead, "Read"},
                  {pfnClose, "Close"}},
                 report)) {
        std::printf("not bound\n");
        return 1;
    }
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(pfnOpenDevice), &info) == 0 || info.dli_fname == nullptr) {
        return 1;
    }
    std::printf("%s\n", info.dli_fname);
    return 0;
}
