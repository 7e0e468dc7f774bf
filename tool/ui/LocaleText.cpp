/*
 * Converts between the current locale's multibyte text and wxString one character at a time. The
 * conversion state is carried across characters and reset after each failure.
 */
#include "ui/LocaleText.h"

#include <climits>
#include <cstring>
#include <cwchar>

wxString LocaleTextToWx(const char* pszText)
{
    wxString str;
    if (pszText == nullptr) {
        return str;
    }
    const size_t nLength = std::strlen(pszText);
    std::mbstate_t state{};
    size_t i = 0;
    while (i < nLength) {
        wchar_t wc = 0;
        // Because nLength comes from strlen, no terminator lies in range, so n is never 0 and the
        // loop always advances.
        const size_t n = std::mbrtowc(&wc, pszText + i, nLength - i, &state);
        if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2)) {
            // An invalid or cut-off sequence: show one replacement per byte and start afresh,
            // so one bad byte never swallows the good text after it.
            str += wxUniChar(0xFFFD);
            state = std::mbstate_t{};
            ++i;
            continue;
        }
        str += wxUniChar(static_cast<wxUint32>(wc));
        i += n;
    }
    return str;
}

std::string WxToLocaleText(const wxString& strText)
{
    std::string strResult;
    std::mbstate_t state{};
    // MB_LEN_MAX is the most bytes that any locale's character can take, so one wcrtomb always
    // fits.
    char buffer[MB_LEN_MAX];
    for (const wxUniChar ch : strText) {
        const size_t nBytes = std::wcrtomb(buffer, static_cast<wchar_t>(ch.GetValue()), &state);
        if (nBytes == static_cast<size_t>(-1)) {
            // The state is undefined after a failed conversion, so it is reset before the next
            // character.
            state = std::mbstate_t{};
            strResult += '?';
        } else {
            strResult.append(buffer, nBytes);
        }
    }
    return strResult;
}
