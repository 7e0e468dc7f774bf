// What each name in a folder leads to, for tests that must see which names an output left
// behind and what they hold.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace foldernames {

// Every name under strFolder, by its path relative to the folder, with what it is:
//   "-> target"  a symbolic link, with the text it holds;
//   "folder"     a folder (the names in it are listed too);
//   the bytes    a file of at most 32 bytes;
//   "N bytes"    a larger file.
inline std::map<std::string, std::string> NamesIn(const std::string& strFolder)
{
    namespace fs = std::filesystem;
    std::map<std::string, std::string> names;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(strFolder)) {
        // lexically: the name as it stands, not where its links lead
        const std::string strName = entry.path().lexically_relative(strFolder).string();
        if (entry.is_symlink()) {
            names[strName] = "-> " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_directory()) {
            names[strName] = "folder";
        } else {
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            names[strName] = bytes.size() <= 32 ? bytes : std::to_string(bytes.size()) + " bytes";
        }
    }
    return names;
}

inline std::string Describe(const std::map<std::string, std::string>& names)
{
    std::string strText = "{";
    for (const auto& [strName, strWhat] : names) {
        strText += (strText.size() > 1 ? ", " : "") + strName + ": \"" + strWhat + "\"";
    }
    return strText + "}";
}

}  // namespace foldernames
