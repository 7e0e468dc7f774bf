// The file dialogs' patterns as the platform's file dialog must be given them.
//
// The program writes its filters the Windows way: description|pattern pairs, ';' between the
// globs of a pattern, and "*.*" for every file, all matched without regard to case. The texts
// are UTF-8, as the dialog's code hands them over.
#pragma once

#include <string>

// The wildcard as the platform's dialog must be given it. The filters are written the Windows
// way, where the pattern "*.*" matches every file; GTK matches it against the name literally and
// would hide every file without a dot under "All Files(*.*)". Such patterns become "*"; the
// descriptions stay as they are.
std::string PlatformWildcard(const std::string& strWildcard);

// The glob matching the same names without regard to case, as the platform's file calls on
// Windows match: every letter becomes a class of its two cases ("*.wav" gives
// "*.[wW][aA][vV]"); what already stands in a class stays as it is. The program's patterns are
// ASCII; other characters stay as they are.
std::string CaseFreePattern(const std::string& strGlob);
