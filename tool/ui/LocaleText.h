// The program's text (log lines, paths) is multibyte text of the current locale; the window
// toolkit wants wide characters. These are the one conversion each way that the controls and
// the dialog use.
#pragma once

#include <wx/string.h>

#include <string>

// The zero-terminated locale text as window text. A byte that starts no valid character of the
// locale shows as U+FFFD instead of losing the whole text.
wxString LocaleTextToWx(const char* pszText);

// Window text as multibyte text of the current locale. A character that the locale cannot
// write becomes '?'.
std::string WxToLocaleText(const wxString& strText);
