/*
 * Makes a unique folder with mkdtemp and removes it, contents included, on destruction. An empty
 * path means it could not be made.
 */
#include "TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

TempFolder::TempFolder(const char* pszPrefix, const char* pszParent)
{
    std::string strTemplate = std::string(pszParent) + "/" + pszPrefix + "-XXXXXX";
    // mkdtemp rewrites the six X's in place, so it needs a writable, terminated buffer.
    std::vector<char> name(strTemplate.begin(), strTemplate.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) != nullptr) {
        m_strPath = name.data();
    }
}

TempFolder::~TempFolder()
{
    if (Ok()) {
        std::error_code error;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(m_strPath, error);
    }
}
