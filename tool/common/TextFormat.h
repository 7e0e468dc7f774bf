// Small text helpers shared by the workers: printf-style formatting into a std::string, and
// the file-name part of a path found by a multibyte-aware search in the locale's encoding.
#pragma once

#include <cstdint>
#include <string>

// The printf format filled with the arguments, however long the result.
std::string FormatText(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));

// The time label's text: pszFormat (minutes, then seconds, e.g. "%d:%02d") filled with the whole
// minutes and the remaining seconds of nSeconds. A clock set back shows 0:00, never "-1:-5".
std::string ElapsedTimeText(const char* pszFormat, int64_t nSeconds);

// Index of the last character c in s, stepping whole multibyte characters of the current
// locale so that a trail byte equal to c is never taken for it; std::string::npos if none.
std::string::size_type FindLastChar(const std::string& s, char c);

// The part of a path after its last separator ('/' here), or the whole path when it has none.
std::string FileNamePart(const std::string& strPath);
