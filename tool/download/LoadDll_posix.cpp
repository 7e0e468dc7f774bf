#include "download/LoadDll.h"

#include "Ferrolink.h"
#include "common/TextFormat.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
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
// the current directory can put another library in its place. The program's folder has its
// links resolved, so its ".." is its parent as written: the path that the user is shown reads
// without it.
std::vector<std::string> Candidates(const char* pszFileName)
{
    const std::string strFolder = ProgramFolder();
    if (strFolder.empty()) {
        return {};
    }
    const std::filesystem::path installed =
        std::filesystem::path(strFolder) / KX905_LIBRARY_FROM_PROGRAM / pszFileName;
    return {strFolder + "/" + pszFileName, installed.lexically_normal().string()};
}

// Why no library was loaded: the code the failed load left, and the system's text.
struct LoadFailure {
    int nError = 0;
    std::string strText;
};

// The library from the first candidate that exists. A library that is there but does not load
// is the failure, with its own text: no other takes its place. When no candidate exists, the
// failure is the first one's, and its text names every place looked at, one line each, so that
// the user puts the library where it is looked for. Null when nothing was loaded.
void* OpenLibrary(const char* pszFileName, LoadFailure& failure)
{
    failure = LoadFailure{};
    bool bFirst = true;
    for (const std::string& strPath : Candidates(pszFileName)) {
        // RTLD_NOW: like the Windows loader, refuse a library whose own imports cannot all be
        // bound, rather than failing later in the middle of a transfer. errno then tells only
        // of the load.
        errno = 0;
        void* hModule = ::dlopen(strPath.c_str(), RTLD_NOW | RTLD_LOCAL);
        const int nError = errno;
        if (hModule != nullptr) {
            return hModule;
        }
        const char* pszSystemText = ::dlerror();
        const std::string strText = pszSystemText != nullptr ? pszSystemText : "";
        if (Exists(strPath)) {
            failure = {nError, strText};
            return nullptr;
        }
        if (bFirst) {
            failure.nError = nError;
        }
        failure.strText += (bFirst ? "" : "\n") + strText;
        bFirst = false;
    }
    return nullptr;
}

}  // namespace

bool LoadDll(void*& hModule, const char* pszFileName, std::initializer_list<DllExportSlot> exports,
             ILoaderReport& report)
{
    LoadFailure failure;
    hModule = OpenLibrary(pszFileName, failure);
    if (hModule == nullptr) {
        // glibc restores errno across a failed dlopen, so there is usually no code to show;
        // ELIBACC ("cannot access a needed shared library") stands for any failure to load.
        const int nError = (failure.nError != 0) ? failure.nError : ELIBACC;
        report.ShowLoaderError(FormatText("%s, failed with error %d: %s", pszFileName, nError,
                                          failure.strText.c_str()));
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
