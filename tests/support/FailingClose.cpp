#include "FailingClose.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <mutex>

namespace {

std::mutex g_mutex;
std::string g_strFailing;  // empty: nothing fails
std::atomic<int> g_nFailed{0};

using CloseFn = int (*)(int);

CloseFn RealClose()
{
    static const CloseFn pfn = reinterpret_cast<CloseFn>(::dlsym(RTLD_NEXT, "close"));
    return pfn;
}

// The path the descriptor's file has now, as the kernel keeps it.
std::string PathOfDescriptor(int fd)
{
    char szLink[64];
    std::snprintf(szLink, sizeof szLink, "/proc/self/fd/%d", fd);
    char szPath[PATH_MAX];
    const ssize_t n = ::readlink(szLink, szPath, sizeof szPath);
    return n > 0 ? std::string(szPath, static_cast<size_t>(n)) : std::string();
}

bool ShouldFail(int fd)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return !g_strFailing.empty() && PathOfDescriptor(fd) == g_strFailing;
}

}  // namespace

extern "C" int close(int fd)
{
    const bool bFail = ShouldFail(fd);
    const int nResult = RealClose()(fd);
    if (!bFail || nResult != 0) {
        return nResult;
    }
    ++g_nFailed;
    errno = EIO;
    return -1;
}

namespace failingclose {

void FailClosesOf(const std::string& strPath)
{
    RealClose();  // looked up before any test thread closes anything
    // The folder's links resolved, as the kernel shows the path of an open file.
    const auto nSlash = strPath.rfind('/');
    const std::string strFolder = nSlash == std::string::npos ? "." : strPath.substr(0, nSlash + 1);
    char szFolder[PATH_MAX];
    const std::string strResolved = ::realpath(strFolder.c_str(), szFolder) != nullptr
                                        ? std::string(szFolder) + "/" + strPath.substr(nSlash + 1)
                                        : strPath;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_strFailing = strResolved;
    g_nFailed = 0;
}

void Reset()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_strFailing.clear();
}

int FailedCloses()
{
    return g_nFailed;
}

}  // namespace failingclose
