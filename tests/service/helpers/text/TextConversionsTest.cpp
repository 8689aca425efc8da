#include <gtest/gtest.h>

#include "platform/rtl/Win1250.h"
#include "service/helpers/TextConversions.h"
#include "tests/support/Utf8Oddities.h"

using namespace orvix;

TEST(DecodeUtf8Char, LeadBytesDecideLengthAndStrayBytesStandForThemselves) {
    struct Case {
        const char* name;
        std::string text;
        int pos;
        bool ok;
        char32_t cp;
        int len;
    };
    const Case kCases[] = {
        {"ascii", "a", 1, true, U'a', 1},
        {"two bytes", "x\xC5\x81", 2, true, 0x141, 2},
        {"three bytes", "\xE2\x82\xAC", 1, true, 0x20AC, 3},
        {"four bytes", "\xF0\x9F\x98\x80", 1, true, 0x1F600, 4},
        {"truncated", "\xE2\x82", 1, true, 0xE2, 1},
        {"stray continuation", "\xB1", 1, true, 0xB1, 1},
        {"continuation not checked",
         "\xC5"
         "A",
         1, true, (0x05u << 6) | 0x01u, 2},
        {"position zero", "a", 0, false, 0, 0},
        {"past the end", "a", 2, false, 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        char32_t cp = 0;
        int len = 0;
        EXPECT_EQ(DecodeUtf8Char(c.text, c.pos, cp, len), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(cp, c.cp);
        EXPECT_EQ(len, c.len);
    }
}

TEST(Utf8ToAnsiStr, MissingCharactersBecomeDefaultCharacter) {
    struct Case {
        const char* name;
        std::string utf8;
        std::string ansi;
    };
    const Case kCases[] = {
        {"polish", "Zażółć", "Zażółć"_w.data()},
        {"emoji",
         "a\xF0\x9F\x98\x80"
         "b",
         "a?b"},
        {"chinese", "\xE4\xB8\xAD", "?"},
        {"stray byte read as Latin-1 character", "\xB1", "\xB1"},
        {"stray byte without Windows-1250 character", "\xA5", "?"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Utf8ToAnsiStr(c.utf8), c.ansi);
    }
    EXPECT_EQ(Utf8ToAnsiStr("Zażółć"), std::string("Zażółć"_w));
}

// Its fast run (shared with the other UTF-8 reader) must leave every odd sequence to this
// reader's own rule: the oracle reads one character at a time with DecodeUtf8Char.

TEST(Utf8ToAnsiStr, AgreesWithOneCharacterAtATimeAroundOddSequences) {
    auto one_at_a_time = [](const std::string& text) {
        std::string out;
        char32_t cp = 0;
        int length = 0;
        for (int position = 1; DecodeUtf8Char(text, position, cp, length); position += length) {
            int b = Win1250ByteOf(cp);
            out += b >= 0 ? static_cast<char>(b) : '?';
        }
        return out;
    };
    for (const std::string& text : orvix::testing::TextsAroundOddUtf8()) {
        SCOPED_TRACE(::testing::PrintToString(text));
        EXPECT_EQ(Utf8ToAnsiStr(text), one_at_a_time(text));
    }
}

TEST(WideToAnsiStr, DropsWhatTheCodePageLacks) {
    EXPECT_EQ(WideToAnsiStr(u"a中b€ł\U0001F600"), std::string("ab€ł"_w));
    EXPECT_EQ(WideToCodePage(u"Ś", 28592), "\xA6");
    EXPECT_EQ(WideToCodePage(u"Ś", 1250), "\x8C");
}

TEST(FoldPolishLower, PolishLettersToAsciiOtherUpperCaseKept) {
    EXPECT_EQ(FoldPolishLower(u"ZAŻÓŁĆ GĘŚLĄ JAŹŃ"), u"zazolc gesla jazn");
    EXPECT_EQ(FoldPolishLower(u"ÄÖ Ü ß"), u"ÄÖ Ü ß");
}

TEST(JsonReadStringAt, ReadsOneStringAndMovesPastIt) {
    struct Case {
        const char* name;
        std::string text;
        int start;
        bool ok;
        std::string value;
        int end;
    };
    const Case kCases[] = {
        {"simple", "x\"abc\"y", 2, true, "abc", 7},
        {"escapes", "\"a\\tb\\n\\\"\\\\\\/\\q\"", 1, true, "a\tb\n\"\\/q", 17},
        {"unicode to Windows-1250", "\"\\u0142\\u20AC\\u00e9\"", 1, true, "ł€é"_w.data(), 21},
        {"unicode missing from code page", "\"\\u4E2D\"", 1, true, "?", 9},
        {"invalid hex", "\"\\u12G4x\"", 1, true, "?x", 10},
        {"short hex at end", "\"\\u12", 1, true, "?", 6},
        {"surrogate half", "\"\\uD83D\"", 1, true, "?", 9},
        {"unterminated", "\"abc", 1, true, "abc", 5},
        {"backslash at end", "\"ab\\", 1, true, "ab", 5},
        {"no quote there", "abc", 1, false, "", 1},
        {"past the end", "\"\"", 3, false, "", 3},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        int pos = c.start;
        std::string value = "stale";
        EXPECT_EQ(JsonReadStringAt(c.text, pos, value), c.ok);
        if (c.ok) {
            EXPECT_EQ(value, c.value);
        }
        EXPECT_EQ(pos, c.end);
    }
}

TEST(AnsiToAIStr, TextEntersAndLeavesUnchangedAndStringToUtf8IsAnsiToUtf8Str) {
    std::string every_high_byte;
    for (int b = 0x80; b <= 0xFF; ++b) every_high_byte += static_cast<char>(b);
    struct Case {
        const char* name;
        std::string ansi;
        std::string utf8;  // empty: only compared with AnsiToUtf8Str
    };
    const Case kCases[] = {
        {"empty", "", ""},
        {"polish", "Zażółć gęślą"_w.data(), "Zażółć gęślą"},
        {"a NUL inside", std::string("a\0b", 3), std::string("a\0b", 3)},
        {"bytes that are no UTF-8", every_high_byte, ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AnsiToAIStr(c.ansi), c.ansi);
        EXPECT_EQ(AIStrToAnsi(c.ansi), c.ansi);
        EXPECT_EQ(StringToUtf8(c.ansi), AnsiToUtf8Str(c.ansi));
        if (!c.utf8.empty() || c.ansi.empty()) {
            EXPECT_EQ(StringToUtf8(c.ansi), c.utf8);
        }
    }
}
