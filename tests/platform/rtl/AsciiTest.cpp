// The ASCII classes and case folding of platform/rtl: A-Z and a-z only, in every character type,
// every other character (the Polish letters in each encoding too) as it is.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/rtl/Ascii.h"

namespace orvix {
namespace {

// Checks the ASCII character classes, case folding, hex digit values and caseless comparisons,
// mostly with tables of characters at the edges of each range. The neighbours of the ranges, such
// as / and : around the digits, catch a bound that is off by one. The larger code points are
// letters and digits of other scripts, which must not count. The wide tables are run again in
// narrower character types wherever the value fits.
TEST(Ascii, ClassesTakeAsciiOnly) {
    struct Case {
        char32_t c;
        bool digit, letter;
    };
    const Case kCases[] = {{U'0', true, false},  {U'9', true, false},   {U'/', false, false},   {U':', false, false},
                           {U'A', false, true},  {U'Z', false, true},   {U'@', false, false},   {U'[', false, false},
                           {U'a', false, true},  {U'z', false, true},   {U'`', false, false},   {U'{', false, false},
                           {0xB9, false, false}, {0x105, false, false}, {0x0660, false, false}, {0xFF21, false, false}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(static_cast<unsigned>(c.c));
        EXPECT_EQ(c.digit, IsAsciiDigit(c.c));
        EXPECT_EQ(c.letter, IsAsciiLetter(c.c));
        EXPECT_EQ(c.digit || c.letter, IsAsciiAlphanumeric(c.c));
        if (c.c < 0x10000) {
            EXPECT_EQ(c.letter, IsAsciiLetter(static_cast<char16_t>(c.c)));
        }
    }
    EXPECT_FALSE(IsAsciiLetter('\xC1'));  // a Windows-1250 letter as a signed char
}

TEST(Ascii, CaseFoldingLeavesEveryOtherCharacter) {
    EXPECT_EQ('a', AsciiLower('A'));
    EXPECT_EQ('Z', AsciiUpper('z'));
    // @ stands just before A; setting the lower-case bit without a range check would turn it into
    // a backquote.
    EXPECT_EQ('@', AsciiLower('@'));
    EXPECT_EQ('[', AsciiUpper('['));
    EXPECT_EQ(u'\u0104', AsciiLower(u'\u0104'));
    EXPECT_EQ("content-type: text/html; \xA5\xB9", AsciiLowerCase("Content-Type: TEXT/html; \xA5\xB9"));
    EXPECT_EQ(u"<br>", AsciiLowerCase<char16_t>(u"<BR>"));
    EXPECT_EQ("CONTENT-TYPE: TEXT/HTML; \xA5\xB9", AsciiUpperCase("Content-Type: TEXT/html; \xA5\xB9"));
    EXPECT_EQ(u"<BR \u0105>", AsciiUpperCase<char16_t>(u"<br \u0105>"));
}

TEST(Ascii, HexDigitValuesInEveryCharacterType) {
    struct Case {
        char32_t c;
        int value;
    };
    // 0x10041 cut to 16 bits would be 0x41, the letter A with value 10, so -1 shows that the value
    // is not narrowed on the way.
    const Case kCases[] = {{U'0', 0},  {U'9', 9},  {U'A', 10},   {U'f', 15},   {U'G', -1},
                           {U'/', -1}, {U'`', -1}, {0x0661, -1}, {0xFF21, -1}, {0x10041, -1}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(static_cast<unsigned>(c.c));
        EXPECT_EQ(c.value, HexDigitValue(c.c));
        // The guards keep the casts from changing the character, which would make the expected
        // value wrong.
        if (c.c < 0x10000) {
            EXPECT_EQ(c.value, HexDigitValue(static_cast<char16_t>(c.c)));
        }
        if (c.c < 0x80) {
            EXPECT_EQ(c.value, HexDigitValue(static_cast<char>(c.c)));
        }
    }
}

TEST(Ascii, SameTextAndPrefixes) {
    EXPECT_TRUE(AsciiSameText("Script", "sCRIPT"));
    EXPECT_TRUE(AsciiSameText("", ""));
    EXPECT_FALSE(AsciiSameText("script", "scripts"));
    EXPECT_FALSE(AsciiSameText("\xA5", "\xB9"));  // no folding beyond ASCII
    EXPECT_TRUE(AsciiSameText<char16_t>(u"<!DOCTYPE", u"<!doctype"));
    EXPECT_TRUE(AsciiStartsWithAt<char16_t>(u"x<![CDATA[", 1, u"<![cdata["));
    // From position 1 only 8 characters are left for a prefix of 9.
    EXPECT_FALSE(AsciiStartsWithAt<char16_t>(u"x<![CDATA", 1, u"<![cdata["));
    EXPECT_TRUE(AsciiStartsWithAt<char16_t>(u"ab", 2, u""));
    // An empty prefix matches at the very end of the text, position 2, but not beyond it.
    EXPECT_FALSE(AsciiStartsWithAt<char16_t>(u"ab", 3, u""));
}

}  // namespace
}  // namespace orvix
