#include "download/LoadDll.h"

#include "Ferrolink.h"
#include "common/TextFormat.h"

#include <cerrno>
#include <dlfcn.h>
#include <type_traits>

// The pointer types must stay the exports' own; the header is the library's contract.
static_assert(std::is_same_v<PFN_OPENDEVICE, decltype(&::OpenDevice)>);
static_assert(std::is_same_v<PFN_WRITE, decltype(&::Write)>);
static_assert(std::is_same_v<PFN_READ, decltype(&::Read)>);
static_assert(std::is_same_v<PFN_CLOSE, decltype(&::Close)>);

bool LoadDll(void*& hModule, const char* pszFileName, std::initializer_list<DllExportSlot> exports,
             ILoaderReport& report)
{
    // RTLD_NOW: like the Windows loader, refuse a library whose own imports cannot all be bound,
    // rather than failing later in the middle of a transfer.
    errno = 0;
    hModule = ::dlopen(pszFileName, RTLD_NOW | RTLD_LOCAL);
    if (hModule == nullptr) {
        // glibc restores errno across a failed dlopen, so there is usually no code to show;
        // ELIBACC ("cannot access a needed shared library") stands for any failure to load.
        const int nError = (errno != 0) ? errno : ELIBACC;
        const char* pszSystemText = ::dlerror();
        report.ShowLoaderError(FormatText("%s, failed with error %d: %s", pszFileName, nError,
                                          pszSystemText != nullptr ? pszSystemText : ""));
        return false;
    }

    for (const DllExportSlot& slot : exports) {
        void* pSymbol = ::dlsym(hModule, slot.Name());
        slot.Store(pSymbol);
        if (pSymbol == nullptr) {
            return false;
        }
    }
    return true;
}
