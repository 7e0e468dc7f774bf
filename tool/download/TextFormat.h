// Small text helpers shared by the workers: printf-style formatting into a std::string, and
// the file-name part of a path found by a multibyte-aware search in the locale's encoding.
#pragma once

#include <string>

// The printf format filled with the arguments, however long the result.
std::string FormatText(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));

// Index of the last character c in s, stepping whole multibyte characters of the current
// locale so that a trail byte equal to c is never taken for it; std::string::npos if none.
std::string::size_type FindLastChar(const std::string& s, char c);

// The part of a path after its last separator ('/' here), or the whole path when it has none.
std::string FileNamePart(const std::string& strPath);
