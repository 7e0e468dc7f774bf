/*
 * Finds the running binary's folder from the /proc/self/exe link, cut at its last '/'.
 */
#include "BinaryFolder.h"

#include <unistd.h>

#include <climits>

std::string BinaryFolder()
{
    char szPath[PATH_MAX];
    const ssize_t nLength = ::readlink("/proc/self/exe", szPath, sizeof szPath);
    // A full buffer may hold a cut-off path, so this falls back to ".".
    if (nLength <= 0 || static_cast<size_t>(nLength) >= sizeof szPath) {
        return ".";
    }
    const std::string strPath(szPath, static_cast<size_t>(nLength));
    return strPath.substr(0, strPath.rfind('/'));
}
