// The program's text (log lines, paths) is multibyte text of the current locale; the window
// toolkit wants wide characters. This is the one conversion the controls use.
#pragma once

#include <wx/string.h>

// The zero-terminated locale text as window text. A byte that starts no valid character of the
// locale shows as U+FFFD instead of losing the whole text.
wxString LocaleTextToWx(const char* pszText);
