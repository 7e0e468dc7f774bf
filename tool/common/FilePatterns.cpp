/*
 * Rewrites the dialog's filter strings for the platform. PlatformWildcard splits the wildcard at
 * '|', treats every second field as a pattern, splits that at ';', turns each "*.*" glob into "*"
 * and joins both levels back. CaseFreePattern turns each ASCII letter outside a bracket class into
 * a class of its two cases. Split and Join undo each other, so descriptions and untouched globs
 * come back byte for byte.
 */
#include "common/FilePatterns.h"

#include <cctype>
#include <cstddef>
#include <vector>

namespace {

// Every piece between separators, empty ones included, so that joining them gives the text back.
std::vector<std::string> Split(const std::string& strText, char cSeparator)
{
    std::vector<std::string> pieces;
    size_t nStart = 0;
    for (;;) {
        const size_t nEnd = strText.find(cSeparator, nStart);
        pieces.push_back(strText.substr(nStart, nEnd == std::string::npos ? std::string::npos : nEnd - nStart));
        if (nEnd == std::string::npos) {
            return pieces;
        }
        // A trailing separator leaves nStart at size(), where find returns npos and the last piece
        // is empty.
        nStart = nEnd + 1;
    }
}

std::string Join(const std::vector<std::string>& pieces, char cSeparator)
{
    std::string strResult;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) {
            strResult += cSeparator;
        }
        strResult += pieces[i];
    }
    return strResult;
}

bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

std::string PlatformWildcard(const std::string& strWildcard)
{
    // Descriptions and patterns alternate; within a pattern, ';' separates the globs.
    std::vector<std::string> fields = Split(strWildcard, '|');
    // Patterns sit at odd indexes: "Wave|*.wav|All|*.*" splits into four fields, only fields 1 and
    // 3 are rewritten, and the result is "Wave|*.wav|All|*".
    for (size_t i = 1; i < fields.size(); i += 2) {
        std::vector<std::string> globs = Split(fields[i], ';');
        for (std::string& strGlob : globs) {
            // Only a glob equal to "*.*" as a whole changes; "a*.*" stays as it is.
            if (strGlob == "*.*") {
                strGlob = "*";
            }
        }
        fields[i] = Join(globs, ';');
    }
    return Join(fields, '|');
}

std::string CaseFreePattern(const std::string& strGlob)
{
    std::string strResult;
    bool bInClass = false;
    for (const char c : strGlob) {
        if (bInClass || !IsAsciiLetter(c)) {
            // Inside a class each character is copied until ']' closes it; outside, a non-letter
            // opens a class only if it is '['. For example, "[ab]c" gives "[ab][cC]".
            bInClass = bInClass ? c != ']' : c == '[';
            strResult += c;
        } else {
            strResult += '[';
            strResult += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            strResult += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            strResult += ']';
        }
    }
    return strResult;
}
