#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/rtl/Exception.h"
#include "service/helpers/AICommonUtf8.h"
#include "tests/support/TempDir.h"
#include "tests/support/Utf8Oddities.h"

using namespace orvix;
namespace fs = std::filesystem;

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

TEST(InsertIntoHtmlHead, AfterHeadOrHtmlTagElseInFront) {
    struct Case {
        const char* name;
        const char* html;
        int limit;
        const char* out;
    };
    const Case kCases[] = {
        {"head with attributes", "<html><HEAD lang=\"pl\"><title>t</title>", 100,
         "<html><HEAD lang=\"pl\">S<title>t</title>"},
        {"plain head", "<head>x", 100, "<head>Sx"},
        {"header is not head", "<header>x</header><head>y", 100, "<header>x</header><head>Sy"},
        {"html without head", "<!doctype html><html lang=pl><body>b", 100, "<!doctype html><html lang=pl>S<body>b"},
        {"fragment", "<p>x</p>", 100, "S<p>x</p>"},
        {"head beyond limit", "0123456789<head>", 5, "S0123456789<head>"},
        {"gt of head beyond limit", "<head lang=\"pl\">", 10, "S<head lang=\"pl\">"},
        {"body before head's gt", "<head <body>x", 100, "S<head <body>x"},
        {"empty", "", 100, "S"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(InsertIntoHtmlHead(c.html, "S", c.limit), c.out);
    }
}

TEST(SafeFileName, Cases) {
    const std::string long_base(96, 'n');
    struct Case {
        const char* name;
        std::string in;
        int max;
        std::string out;
    };
    const Case kCases[] = {
        {"path with invalid chars", "C:/tmp/a:b?.txt", 0, "a_b_.txt"},
        {"parent folders", "..\\..\\x", 0, "x"},
        {"only dots and blanks", " . .. . ", 0, "fallback"},
        {"empty", "", 0, "fallback"},
        {"dot dot collapsed", "a..b...c", 0, "a.b.c"},
        {"control characters", "a\x01\tb", 0, "a__b"},
        {"trailing dots and blanks", "report. . ", 0, "report"},
        {"reserved with extension", "CON.txt", 0, "CON_.txt"},
        {"reserved lower case", "nul", 0, "nul_"},
        {"reserved after cut of folder", "x/com1.log", 0, "com1_.log"},
        {"long name keeps extension", long_base + ".pdf", 50, std::string(46, 'n') + ".pdf"},
        {"long extension dropped", std::string(75, 'n') + "." + std::string(24, 'e'), 50, std::string(50, 'n')},
        {"short enough untouched", "abc.pdf", 50, "abc.pdf"},
        {"slash then backslash", "a\\b/c", 0, "c"},
        {"quotes and pipes", "\"a|b<c>\"", 0, "_a_b_c__"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SafeFileName(c.in, "fallback", c.max), c.out);
    }
}

TEST(IsReservedDeviceName, TwentyTwoNames) {
    struct Case {
        const char* name;
        bool reserved;
    };
    const Case kCases[] = {{"com1.log", true}, {"COM10", false},   {"LPT9", true}, {"lpt0", false}, {"aux.x.y", true},
                           {"prn", true},      {"console", false}, {"", false},    {".con", false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsReservedDeviceName(c.name), c.reserved);
    }
}

TEST(ReplaceInvalidFileChars, TrimsAndReplaces) {
    EXPECT_EQ(ReplaceInvalidFileChars("  a\\b/c:d*e?f\"g<h>i|j  "), "a_b_c_d_e_f_g_h_i_j");
}

TEST(UniqueFileName, SkipsExistingFilesAndRecordedNames) {
    test::TempDir dir("orvix-text");
    dir.Write("report.pdf", "x");
    dir.Write("report (2).pdf", "x");
    std::vector<std::string> used;
    EXPECT_EQ(UniqueFileName(dir.path.string(), "report.pdf", used), "report (3).pdf");
    EXPECT_EQ(UniqueFileName(dir.path.string(), "report.pdf", used), "report (4).pdf");
    EXPECT_EQ(used, (std::vector<std::string>{"REPORT (3).PDF", "REPORT (4).PDF"}));
    // Names compare without regard to case, Polish letters included.
    std::vector<std::string> polish{std::string("ŁÓDŹ.TXT"_w)};
    EXPECT_EQ(UniqueFileName(dir.path.string(), "łódź.txt"_w, polish), std::string("łódź (2).txt"_w));
    // A folder of that name counts too; a leading dot is no extension.
    fs::create_directory(dir.path.string() + "/data");
    EXPECT_EQ(UniqueFileName(dir.path.string() + "/", "data", used), "data (2)");
    dir.Write(".env", "x");
    EXPECT_EQ(UniqueFileName(dir.path.string(), ".env", used), ".env (2)");
    // Names are the service's text: a file whose name the disk holds in UTF-8 is found under its
    // Windows-1250 name, and a dangling link takes its name as well.
    dir.Write(std::string("żółw.txt"_u8), "x");
    EXPECT_EQ(UniqueFileName(dir.path.string(), "żółw.txt"_w, used), std::string("żółw (2).txt"_w));
    fs::create_symlink(dir.path / "nowhere", dir.path / "link.txt");
    EXPECT_EQ(UniqueFileName(dir.path.string(), "link.txt", used), "link (2).txt");
}

TEST(FileText, SaveAndLoadBytesExactly) {
    test::TempDir dir("orvix-text");
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
    std::string file = dir.path.string() + "/a.bin";
    SaveStringToFileAI(file, bytes);
    EXPECT_EQ(LoadStringFromFileAI(file), bytes);
    SaveStringToFileAI(file, "");
    EXPECT_EQ(fs::file_size(file), 0u);
    EXPECT_THROW(LoadStringFromFileAI(dir.path.string() + "/missing"), Exception);
    EXPECT_THROW(LoadStringFromFileAI(dir.path.string()), Exception);
    EXPECT_THROW(SaveStringToFileAI(dir.path.string() + "/no/such/folder.txt", "x"), Exception);
    EXPECT_EQ(GetTempDirAI().back(), '/');
}
