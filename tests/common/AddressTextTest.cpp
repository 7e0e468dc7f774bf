// The address fields' text without a window: ParseHex, and the editing rules that keep a
// masked field's ten characters.
#include "common/MaskedText.h"
#include "common/ParseHex.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each case pairs a field text with the 32-bit value ParseHex must return; pszName becomes the
// test's name, so it must be unique and usable as an identifier.
struct ParseCase {
    const char* pszName;
    std::string strText;
    uint32_t dwValue;
};

// The cases show that positions 2 to 9 are read as eight nibbles from the top down, whatever the
// first two characters are. For example, "0x12" fills only the top two nibbles and the rest stay
// zero, giving 0x12000000. In "0x000000101" the final '1' lies past position 9 and is dropped,
// giving 0x10. Each '_' counts as F, so "0x1234____" gives 0x1234FFFF.
const ParseCase kParseCases[] = {
    {"UpperCaseDigits", "0x0000C000", 0x0000C000u},
    {"LowerCaseDigitsGiveTheSame", "0x0000c000", 0x0000C000u},
    {"UploadNorDefaults", "0x0000A000", 0x0000A000u},
    {"HighestAddress", "0xFFFFFFFF", 0xFFFFFFFFu},
    {"PositionTwoIsTheTopNibble", "0x80000000", 0x80000000u},
    {"EmptiedPositionsCountAsF", "0x1234____", 0x1234FFFFu},
    {"NineCharactersMissTheLastDigit", "0x1234567", 0x12345670u},
    {"ShortTextFillsWithZeros", "0x12", 0x12000000u},
    {"EmptyText", "", 0u},
    {"AfterPositionNineIsIgnored", "0x000000101", 0x10u},
    {"PrefixIsNotLookedAt", "zz00000010", 0x10u},
    {"OtherCharactersGiveTheirLowBits", "0x0000000g", 0x7u},  // 'g' is 0x67
    {"CreateWorkerTextParsesBack", "0xabcdef00", 0xABCDEF00u},
};

class ParseHexTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseHexTest, GivesTheAddressTheCommandsUse)
{
    EXPECT_EQ(ParseHex(GetParam().strText), GetParam().dwValue)
        << "the text \"" << GetParam().strText << "\" would be downloaded to the wrong address";
}

// The name lambda gives each instance its pszName, so a failure names the case it came from.
INSTANTIATE_TEST_SUITE_P(Texts, ParseHexTest, ::testing::ValuesIn(kParseCases),
                         [](const auto& param) { return std::string(param.param.pszName); });

// An edit as the user makes it: the state before, the key, the state after.
enum class Key { Type, Backspace, Delete, Paste };

// The selection runs from nFrom to nTo, and equal values mean a plain caret.
struct EditCase {
    const char* pszName;
    std::string strText;
    long nFrom, nTo;
    Key key;
    std::string strArg;  // the character typed or the text pasted
    std::string strAfter;
    long nCaretAfter;
};

// With a selection, the selected positions are emptied to '_' before the key acts. For example, 2
// to 6 gives "0x____5678", then '9' goes at 2 and the caret goes to 3. A paste fills only up to
// position 10: from 8, only "12" of "123456" fits and the caret ends at 10.
const EditCase kEditCases[] = {
    {"TypedDigitReplacesThePosition", "0x0000C000", 2, 2, Key::Type, "1", "0x1000C000", 3},
    {"CaseIsKeptAsTyped", "0x0000C000", 6, 6, Key::Type, "a", "0x0000a000", 7},
    {"TypingOnThePrefixGoesToTheFirstDigit", "0x0000C000", 0, 0, Key::Type, "F", "0xF000C000", 3},
    {"NonHexIsRefused", "0x0000C000", 3, 3, Key::Type, "g", "0x0000C000", 3},
    {"TypingAtTheEndIsRefused", "0x0000C000", 10, 10, Key::Type, "1", "0x0000C000", 10},
    {"TypingOverASelectionEmptiesItFirst", "0x12345678", 2, 6, Key::Type, "9", "0x9___5678", 3},
    {"BackspaceEmptiesThePositionBefore", "0x12345678", 10, 10, Key::Backspace, "", "0x1234567_", 9},
    {"BackspaceNeverTouchesThePrefix", "0x12345678", 2, 2, Key::Backspace, "", "0x12345678", 2},
    {"DeleteEmptiesThePositionAfter", "0x12345678", 4, 4, Key::Delete, "", "0x12_45678", 4},
    {"DeleteOfEverythingKeepsThePrefix", "0x12345678", 0, 10, Key::Delete, "", "0x________", 0},
    {"PasteFillsFromTheCaret", "0x00000000", 6, 6, Key::Paste, "ab", "0x0000ab00", 8},
    {"PastedFieldTextDropsItsPrefix", "0x00000000", 0, 10, Key::Paste, "0x1234ABCD", "0x1234ABCD", 10},
    {"PasteStopsAtTheFirstRefusedCharacter", "0x00000000", 2, 2, Key::Paste, "12z4", "0x12000000", 4},
    {"PasteOfNothingUsableIsRefused", "0x12345678", 4, 4, Key::Paste, "zz", "0x12345678", 4},
    {"PasteCannotGrowTheText", "0x00000000", 8, 8, Key::Paste, "123456", "0x00000012", 10},
};

class MaskedTextTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(MaskedTextTest, EditKeepsTheTenCharacters)
{
    // The cases show that the second string supplies the '_' an emptied position takes, and that
    // the prefix of the first string stays fixed.
    const MaskedText mask("0xHHHHHHHH", "0x________");
    const EditCase& c = GetParam();
    const MaskedText::State before{c.strText, c.nFrom, c.nTo};
    MaskedText::State after;
    switch (c.key) {
    case Key::Type:
        // Only the first character of the argument is typed; every Type case carries exactly one.
        after = mask.Type(before, c.strArg[0]);
        break;
    case Key::Backspace:
        after = mask.Backspace(before);
        break;
    case Key::Delete:
        after = mask.Delete(before);
        break;
    case Key::Paste:
        after = mask.Insert(before, c.strArg);
        break;
    }
    EXPECT_EQ(after.strText, c.strAfter) << "the field would show the wrong text";
    // Whether an edit is taken or refused, the text keeps ten characters and the selection ends as
    // a caret.
    EXPECT_EQ(after.strText.size(), 10u);
    EXPECT_EQ(after.nFrom, c.nCaretAfter) << "the caret would stand elsewhere";
    EXPECT_EQ(after.nFrom, after.nTo);
}

INSTANTIATE_TEST_SUITE_P(Edits, MaskedTextTest, ::testing::ValuesIn(kEditCases),
                         [](const auto& param) { return std::string(param.param.pszName); });

TEST(MaskedText, ConformsOnlyToTheFieldsOwnForm)
{
    const MaskedText mask("0xHHHHHHHH", "0x________");
    EXPECT_TRUE(mask.Conforms("0x0000C000"));
    EXPECT_TRUE(mask.Conforms("0x____c00_"));
    // Conforms needs the exact length, the prefix and a hex digit or '_' at each of positions 2 to
    // 9, while Normalise pads a short text with '_'.
    EXPECT_FALSE(mask.Conforms("0x0000C00")) << "a shortened text passed as the field's own";
    EXPECT_FALSE(mask.Conforms("0y0000C000")) << "a changed prefix passed as the field's own";
    EXPECT_FALSE(mask.Conforms("0x0000G000")) << "a non-hex digit passed as the field's own";
    EXPECT_EQ(mask.Normalise("0x12"), "0x12______");
}

}  // namespace
