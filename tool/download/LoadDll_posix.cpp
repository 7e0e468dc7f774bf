#include "download/LoadDll.h"

#include "Ferrolink.h"
#include "common/TextFormat.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <type_traits>
#include <vector>

// Where an installation puts the library, as seen from the folder it puts the program in.
#ifndef KX905_LIBRARY_FROM_PROGRAM
#define KX905_LIBRARY_FROM_PROGRAM "../lib"
#endif

// The pointer types must stay the exports' own; the header is the library's contract.
static_assert(std::is_same_v<PFN_OPENDEVICE, decltype(&::OpenDevice)>);
static_assert(std::is_same_v<PFN_WRITE, decltype(&::Write)>);
static_assert(std::is_same_v<PFN_READ, decltype(&::Read)>);
static_assert(std::is_same_v<PFN_CLOSE, decltype(&::Close)>);

namespace {

// The folder of the running program, from the kernel's link to its file; empty when unknown.
std::string ProgramFolder()
{
    char szPath[PATH_MAX];
    const ssize_t nLength = ::readlink("/proc/self/exe", szPath, sizeof szPath);
    if (nLength <= 0 || static_cast<size_t>(nLength) >= sizeof szPath) {
        return {};
    }
    const std::string strPath(szPath, static_cast<size_t>(nLength));
    return strPath.substr(0, strPath.rfind('/'));
}

bool Exists(const std::string& strPath)
{
    struct stat st {};
    return ::stat(strPath.c_str(), &st) == 0;
}

// Where the library may lie, in the order looked at: beside the program, as Windows looks in the
// program's own folder first, then where an installation puts it. Each is a full path, so that
// neither the library path of the environment, which the platform's search takes first, nor
// the current directory can put another library in its place.
std::vector<std::string> Candidates(const char* pszFileName)
{
    const std::string strFolder = ProgramFolder();
    if (strFolder.empty()) {
        return {};
    }
    return {strFolder + "/" + pszFileName,
            strFolder + "/" KX905_LIBRARY_FROM_PROGRAM "/" + pszFileName};
}

// The library from the first candidate that exists; when none does, the failure is the one of
// the first place looked at. A library that is there but does not load is the failure too: no
// other takes its place. Null, with the failure for dlerror(), when nothing was loaded.
void* OpenLibrary(const char* pszFileName)
{
    const std::vector<std::string> candidates = Candidates(pszFileName);
    if (candidates.empty()) {
        return nullptr;
    }
    std::string strPath = candidates.front();
    for (const std::string& strCandidate : candidates) {
        if (Exists(strCandidate)) {
            strPath = strCandidate;
            break;
        }
    }
    // RTLD_NOW: like the Windows loader, refuse a library whose own imports cannot all be
    // bound, rather than failing later in the middle of a transfer. errno then tells only of
    // the load.
    errno = 0;
    return ::dlopen(strPath.c_str(), RTLD_NOW | RTLD_LOCAL);
}

}  // namespace

bool LoadDll(void*& hModule, const char* pszFileName, std::initializer_list<DllExportSlot> exports,
             ILoaderReport& report)
{
    hModule = OpenLibrary(pszFileName);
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
