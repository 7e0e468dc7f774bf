/*
 * Tests printf-style formatting into a std::string, the split of a second count into minutes and
 * seconds, taking the name after the last separator of a path, and finding the last occurrence of
 * a byte in multibyte text. The cases cover texts just around the first formatting try's length, a
 * negative time, dots in directory names, trailing separators, and a Shift-JIS trail byte equal to
 * a backslash.
 */
#include "common/TextFormat.h"

#include <gtest/gtest.h>

#include <clocale>
#include <ostream>
#include <string>

namespace {

TEST(FormatText, FillsTheFormatWhateverItsLength)
{
    EXPECT_EQ(FormatText("%2d:%02d", 1, 5), " 1:05");
    // At 5000 characters the text is far longer than a first small try could hold, so the whole
    // result must come from formatting again.
    const std::string longText(5000, 'x');
    EXPECT_EQ(FormatText("Cannot open %s\r\n", longText.c_str()), "Cannot open " + longText + "\r\n");
    EXPECT_EQ(FormatText("%s", ""), "");
}

TEST(FormatText, IsWholeAtEveryLengthAroundItsFirstTry)
{
    // Short texts are formatted once into a small buffer, longer ones again into one of their
    // size: none may lose its last character at the change-over.
    for (size_t n = 250; n <= 260; ++n) {
        const std::string text(n, 'y');
        EXPECT_EQ(FormatText("%s", text.c_str()), text) << n << " characters";
        // The "!" adds one character, so each round checks both n and n+1 characters, 250 to 261
        // in all.
        EXPECT_EQ(FormatText("%s!", text.c_str()), text + "!") << n + 1 << " characters";
    }
}

TEST(ElapsedTimeText, SplitsMinutesAndSeconds)
{
    // 65 seconds is 1 minute and 5 seconds: "%2d" pads 1 to " 1" and "%02d" pads 5 to "05".
    EXPECT_EQ(ElapsedTimeText("%2d:%02d", 65), " 1:05");
    EXPECT_EQ(ElapsedTimeText("%2d:%02d", 600), "10:00");
    EXPECT_EQ(ElapsedTimeText("%d:%02d", 125), "2:05");
    // A negative count, here -5, is shown as zero minutes and zero seconds rather than with a
    // minus sign.
    EXPECT_EQ(ElapsedTimeText("%d:%02d", -5), "0:00") << "a clock set back showed a negative time";
}

struct FileNameCase {
    const char* path;
    const char* name;
};

// Lets gtest name a failing parameter by its quoted path in the output.
void PrintTo(const FileNameCase& c, std::ostream* os)
{
    *os << '"' << c.path << '"';
}

class FileNamePartTest : public ::testing::TestWithParam<FileNameCase> {};

TEST_P(FileNamePartTest, TakesThePartAfterTheLastSeparator)
{
    EXPECT_EQ(FileNamePart(GetParam().path), GetParam().name);
}

// "/snd.old/tone" checks that a dot in a directory does not count; "/snd/" and "" both have no
// name after their last separator and give "".
INSTANTIATE_TEST_SUITE_P(Paths, FileNamePartTest,
    ::testing::Values(FileNameCase{"/snd/tone.adm", "tone.adm"},
                      FileNameCase{"tone.adm", "tone.adm"},
                      FileNameCase{"/snd.old/tone", "tone"},
                      FileNameCase{"/snd/", ""},
                      FileNameCase{"", ""}));

TEST(FindLastChar, SkipsTrailBytesOfMultibyteCharacters)
{
    // In Shift-JIS the character 0x95 0x5C ("table") ends in the byte of a backslash.
    if (std::setlocale(LC_CTYPE, "ja_JP.SJIS") == nullptr) {
        GTEST_SKIP() << "no Shift-JIS locale on this machine";
    }
    // The string is 'a', a backslash at index 1, then the two-byte character; a byte-by-byte
    // search would find its 0x5C at index 3, so 1 shows that the trail byte was skipped.
    const std::string s = "a\\\x95\x5C";
    EXPECT_EQ(FindLastChar(s, '\\'), 1u);
    // Sets the C locale again so that the tests after this one do not run under Shift-JIS.
    std::setlocale(LC_CTYPE, "C");
}

}  // namespace
