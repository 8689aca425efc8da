#include <gtest/gtest.h>

#include <filesystem>

#include "platform/rtl/Win1250.h"
#include "service/helpers/FileNames.h"
#include "tests/support/TempDir.h"

using namespace orvix;
namespace fs = std::filesystem;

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
