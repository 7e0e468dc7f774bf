// A folder of its own for one test or one benchmark, under /tmp unless another parent is named,
// removed with everything in it when the object goes.
#pragma once

#include <string>

class TempFolder {
public:
    // <pszParent>/<pszPrefix>-XXXXXX, made at once. Ok() tells whether it could be made.
    explicit TempFolder(const char* pszPrefix = "kx905", const char* pszParent = "/tmp");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    bool Ok() const { return !m_strPath.empty(); }
    const std::string& Path() const { return m_strPath; }

    // The path of strName in this folder.
    std::string PathOf(const std::string& strName) const { return m_strPath + "/" + strName; }
    std::string operator/(const std::string& strName) const { return PathOf(strName); }

private:
    std::string m_strPath;
};
