#include <gtest/gtest.h>

#include <sstream>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "tests/support/Program.h"
#include "tests/support/Utf8Oddities.h"

using namespace orvix;

TEST(Win1250, LiteralConvertsPolishLettersAtCompileTime) {
    constexpr std::string_view text = "Zażółć gęślą jaźń ŁÓDŹ"_w;
    EXPECT_EQ(text, "Za\xBF\xF3\xB3\xE6 g\xEA\x9C\x6C\xB9 ja\x9F\xF1 \xA3\xD3\x44\x8F");
    static_assert("ą"_w.size() == 1);
    static_assert("abc"_w == "abc");
}

TEST(Win1250, Utf8MarkKeepsTheSourceBytes) {
    constexpr std::string_view text = "Zażółć €"_u8;
    EXPECT_EQ(text, "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 \xE2\x82\xAC");
    EXPECT_TRUE(IsValidUtf8(text));
    EXPECT_EQ(Utf8ToWin1250(text), "Zażółć €"_w);
    static_assert("abc"_u8 == "abc");
}

TEST(Win1250, RoundTripThroughUtf8ForEveryDefinedByte) {
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        std::string one(1, static_cast<char>(b));
        bool defined = b < 0x80 || kWin1250High[b - 0x80] != 0;
        if (defined)
            EXPECT_EQ(Utf8ToWin1250(Win1250ToUtf8(one)), one);
        else
            EXPECT_EQ(Win1250ToUtf8(one), "?");
    }
}

TEST(Win1250, UnmappedAndBrokenUtf8BecomeQuestionMarks) {
    struct Case {
        const char* name;
        std::string utf8;
        std::string ansi;
    };
    const Case kCases[] = {
        {"cyrillic", "\xD0\x96x", "?x"},
        {"emoji (4 bytes)",
         "a\xF0\x9F\x98\x80"
         "b",
         "a?b"},
        {"truncated sequence", "a\xC5", "a?"},
        {"lone continuation", "\x80z", "?z"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Utf8ToWin1250(c.utf8), c.ansi);
    }
}

// The reader one character at a time, without the fast run over ASCII: the oracle for the run's
// edges (eight-byte ASCII blocks, sequences it leaves to the reader's own rule).
std::string OneCharacterAtATime(std::string_view utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        size_t len = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
        char32_t cp = len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : len == 4 ? (b & 0x07) : 0;
        bool valid = len > 1 && i + len <= utf8.size();
        for (size_t k = 1; valid && k < len; ++k) {
            auto c = static_cast<unsigned char>(utf8[i + k]);
            if ((c & 0xC0) != 0x80) valid = false;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (!valid) {
            out += '?';
            ++i;
            continue;
        }
        int w = cp < 0x80 ? -1 : Win1250ByteOf(cp);  // an overlong ASCII character has no byte
        out += w >= 0 ? static_cast<char>(w) : '?';
        i += len;
    }
    return out;
}

TEST(Win1250, Utf8ReaderAgreesWithOneCharacterAtATimeAroundOddSequences) {
    for (const std::string& text : orvix::testing::TextsAroundOddUtf8()) {
        SCOPED_TRACE(::testing::PrintToString(text));
        EXPECT_EQ(Utf8ToWin1250(text), OneCharacterAtATime(text));
    }
}

// Python's cp1250 codec and str.upper()/lower() as the oracle for every byte.
TEST(Win1250, LetterCaseMatchesPythonForEveryByte) {
    std::string table;
    ASSERT_EQ(0, orvix::test::RunProgram({"/usr/bin/python3", "-c",
                                          "import sys\n"
                                          "for b in range(256):\n"
                                          "  try: c = bytes([b]).decode('cp1250')\n"
                                          "  except UnicodeDecodeError: print(b, b, b); continue\n"
                                          "  def m(s):\n"
                                          "    try:\n"
                                          "      e = s.encode('cp1250')\n"
                                          "      return e[0] if len(e) == 1 else b\n"
                                          "    except UnicodeEncodeError: return b\n"
                                          "  print(b, m(c.upper()), m(c.lower()))"},
                                         &table, 60000, false));
    std::istringstream in(table);
    int b, upper, lower, rows = 0;
    while (in >> b >> upper >> lower) {
        SCOPED_TRACE(b);
        EXPECT_EQ(static_cast<unsigned char>(Win1250Upper(static_cast<char>(b))), upper);
        EXPECT_EQ(static_cast<unsigned char>(Win1250Lower(static_cast<char>(b))), lower);
        ++rows;
    }
    EXPECT_EQ(rows, 256);
    EXPECT_EQ(AnsiUpperCase("zażółć gęślą jaźń"_w), "ZAŻÓŁĆ GĘŚLĄ JAŹŃ"_w);
    EXPECT_EQ(AnsiLowerCase("ĄŚŹŁ"_w), "\xB9\x9C\x9F\xB3");
}

TEST(Win1250, TextInEitherEncodingEndsInWindows1250) {
    struct Case {
        const char* name;
        std::string text;
        bool valid_utf8;
        std::string ansi;
    };
    const Case kCases[] = {
        {"ascii", "C:\\Dane\\crm.fdb", true, "C:\\Dane\\crm.fdb"},
        {"polish in utf-8", "zażółć gęślą jaźń", true, std::string("zażółć gęślą jaźń"_w)},
        {"polish in windows-1250", std::string("zażółć gęślą jaźń"_w), false, std::string("zażółć gęślą jaźń"_w)},
        {"overlong slash", "\xC0\xAF", false, "\xC0\xAF"},
        {"surrogate", "\xED\xA0\x80", false, "\xED\xA0\x80"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false, "\xF4\x90\x80\x80"},
        {"cut short", "ab\xE2\x82", false, "ab\xE2\x82"},
        {"euro sign", "\xE2\x82\xAC", true, "\x80"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsValidUtf8(c.text), c.valid_utf8);
        EXPECT_EQ(Utf8OrAnsiToWin1250(c.text), c.ansi);
        // A file's text, without a byte-order mark, by the same rule.
        const FileText file = Utf8OrWin1250File(c.text);
        EXPECT_EQ(file.text, c.ansi);
        EXPECT_EQ(file.utf8, c.valid_utf8);
        EXPECT_FALSE(file.bom);
    }
    // A byte-order mark goes with a file read as UTF-8; before Windows-1250 text it stays, as bytes of the text.
    const std::string bom = "\xEF\xBB\xBF", polish = std::string("zażółć"_w);
    const FileText utf8 = Utf8OrWin1250File(bom + "zażółć");
    EXPECT_EQ(utf8.text, polish);
    EXPECT_TRUE(utf8.utf8 && utf8.bom);
    const FileText ansi = Utf8OrWin1250File(bom + polish);
    EXPECT_EQ(ansi.text, bom + polish);
    EXPECT_FALSE(ansi.utf8 || ansi.bom);
}

TEST(Win1250, FileMasks) {
    struct Case {
        std::string_view mask, name;
        bool matches;
    } cases[] = {
        {"*.txt", "a.TXT", true},
        {"?.txt", "ab.txt", false},
        {"a?c", "abc", true},
        {"*", "", true},
        {"", "", true},
        {"", "a", false},
        {"a*", "a", true},
        {"*a*b", "xaxxab", true},  // the first "a" is not the one that fits
        {"*a*b", "xaxxa", false},
        {"*.*", "bezkropki", false},  // a caller that wants Windows' "*.*" says so
        {"ŻÓŁW*"_w, "żółw.txt"_w, true},
        {"ą?"_w, "Ąb"_w, true},
        {"ą"_w, "a", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mask) + " / " + std::string(c.name));
        EXPECT_EQ(c.matches, MatchesMask(c.mask, c.name));
    }
}
