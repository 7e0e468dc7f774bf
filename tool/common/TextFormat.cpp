#include "common/TextFormat.h"

#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <vector>

std::string FormatText(const char* pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    va_list copy;
    va_copy(copy, args);
    // Labels and log lines fit the small buffer and are formatted once; a Create of many small
    // files formats three of them per file.
    char small[256];
    const int n = std::vsnprintf(small, sizeof small, pszFormat, copy);
    va_end(copy);
    std::string out;
    if (n > 0 && static_cast<size_t>(n) < sizeof small) {
        out.assign(small, static_cast<size_t>(n));
    } else if (n > 0) {
        std::vector<char> buf(static_cast<size_t>(n) + 1);
        std::vsnprintf(buf.data(), buf.size(), pszFormat, args);
        out.assign(buf.data(), static_cast<size_t>(n));
    }
    va_end(args);
    return out;
}

std::string ElapsedTimeText(const char* pszFormat, int64_t nSeconds)
{
    if (nSeconds < 0) {
        nSeconds = 0;
    }
    return FormatText(pszFormat, static_cast<int>(nSeconds / 60), static_cast<int>(nSeconds % 60));
}

std::string::size_type FindLastChar(const std::string& s, char c)
{
    std::string::size_type found = std::string::npos;
    std::mbstate_t state{};
    std::string::size_type i = 0;
    while (i < s.size()) {
        if (s[i] == c) {
            found = i;
        }
        // Every encoding a locale can have here keeps ASCII as it is: a byte below 0x80 at the
        // start of a character is a character of its own, and the locale need not be asked.
        // Paths are mostly ASCII, and asking costs more than the rest of a Create per file.
        if (static_cast<unsigned char>(s[i]) < 0x80 && std::mbsinit(&state) != 0) {
            ++i;
            continue;
        }
        const size_t len = std::mbrlen(s.data() + i, s.size() - i, &state);
        if (len == 0 || len == static_cast<size_t>(-1) || len == static_cast<size_t>(-2)) {
            // A NUL, an invalid or a cut-off sequence: step one byte and start afresh.
            state = std::mbstate_t{};
            ++i;
        } else {
            i += len;
        }
    }
    return found;
}

std::string FileNamePart(const std::string& strPath)
{
    const auto pos = FindLastChar(strPath, '/');
    return pos == std::string::npos ? strPath : strPath.substr(pos + 1);
}
