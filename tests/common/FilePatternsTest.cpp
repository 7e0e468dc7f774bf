// The file dialogs' patterns as the platform's dialog is given them, without a dialog.
#include "common/FilePatterns.h"

#include <gtest/gtest.h>

namespace {

// Only a "*.*" pattern after a bar becomes "*", also inside a ";" list where "*.a" stays; the
// labels keep "*.*" as typed, and a pattern without "*.*" passes unchanged.
TEST(PlatformWildcard, AllFilesMatchesFilesWithoutADotToo)
{
    const struct {
        const char* pszFilter;
        const char* pszPlatform;
    } cases[] = {
        {"Wave(PCM/ADPCM) File(*.wav)|*.wav|All FIles(*.*)|*.*",
         "Wave(PCM/ADPCM) File(*.wav)|*.wav|All FIles(*.*)|*"},
        {"Sound File(*)|*|All Files(*.*)|*.*", "Sound File(*)|*|All Files(*.*)|*"},
        {"Two(*.a;*.*)|*.a;*.*", "Two(*.a;*.*)|*.a;*"},
        {"Bin(*.bin)|*.bin", "Bin(*.bin)|*.bin"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PlatformWildcard(c.pszFilter), c.pszPlatform);
    }
}

// Each letter outside brackets becomes a bracket of both its cases, so "*.wav" gives
// "*.[wW][aA][vV]"; wildcards, digits, dots and brackets already written, like "[ab]", pass
// unchanged.
TEST(CaseFreePattern, EveryLetterMatchesBothCases)
{
    const struct {
        const char* pszGlob;
        const char* pszCaseFree;
    } cases[] = {
        {"*.wav", "*.[wW][aA][vV]"},
        {"*.bin", "*.[bB][iI][nN]"},
        {"*", "*"},
        {"x?1.*", "[xX]?1.*"},
        {"*.[ab]c", "*.[ab][cC]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CaseFreePattern(c.pszGlob), c.pszCaseFree);
    }
}

}  // namespace
