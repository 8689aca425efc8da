#include <unistd.h>

#include <filesystem>
#include <string>

#include "WorkDirTestSupport.h"

namespace orvix {
namespace {

using test::TempDir;

struct NameCase {
    const char* label;
    std::string name;   // UTF-8
    std::string error;  // UTF-8; empty when the name passes
};

const std::string kSlash =
    "Nazwa pliku nie może zawierać \"\\\" ani \"/\" - katalog roboczy jest płaski, bez podkatalogów, użyj samej "
    "nazwy pliku.";

TEST(ResolveWorkFileName, RuleTableInOrderOfChecks) {
    TempDir dir("orvix-wd-names");
    const std::string outside = "Nazwa pliku wychodzi poza katalog roboczy.";
    const NameCase kCases[] = {
        {"empty", "", "Nazwa pliku nie może być pusta."},
        {"blanks and controls only", " \t\r ", "Nazwa pliku nie może być pusta."},
        {"255 characters", std::string(251, 'a') + ".txt", ""},
        {"256 characters", std::string(252, 'a') + ".txt", "Nazwa pliku jest za długa (limit 255 znaków)."},
        {"256 mostly blanks", "a" + std::string(254, ' ') + "b", "Nazwa pliku jest za długa (limit 255 znaków)."},
        {"length before slash", std::string(300, '/'), "Nazwa pliku jest za długa (limit 255 znaków)."},
        {"slash", "sub/a.txt", kSlash},
        {"backslash", "sub\\a.txt", kSlash},
        {"parent by slash", "../a.txt", kSlash},
        {"two dots", "a..b", "Nazwa pliku nie może zawierać \"..\"."},
        {"only two dots", "..", "Nazwa pliku nie może zawierać \"..\"."},
        {"trailing dot", "a.b.", "Nazwa pliku nie może kończyć się kropką ani spacją."},
        {"trailing space", "a.b ", "Nazwa pliku nie może kończyć się kropką ani spacją."},
        {"control inside",
         "a\x01"
         "b.txt",
         "Nazwa pliku zawiera niedozwolony znak sterujący."},
        {"tab inside", "a\tb", "Nazwa pliku zawiera niedozwolony znak sterujący."},
        {"con.txt", "con.txt", "Nazwa pliku odpowiada zarezerwowanej nazwie urządzenia Windows (CON.TXT)."},
        {"Com1", "Com1", "Nazwa pliku odpowiada zarezerwowanej nazwie urządzenia Windows (COM1)."},
        {"lpt9.log", "lpt9.log", "Nazwa pliku odpowiada zarezerwowanej nazwie urządzenia Windows (LPT9.LOG)."},
        {"nul.tar.gz", "nul.tar.gz", "Nazwa pliku odpowiada zarezerwowanej nazwie urządzenia Windows (NUL.TAR.GZ)."},
        {"console.txt", "console.txt", ""},
        {"com10", "com10", ""},
        {"lpt0", "lpt0", ""},
        {"hidden", ".hidden", ""},
        {"one dot inside", "a.b", ""},
        {"polish letters", "zażółć gęślą.txt", ""},
        {"leading blank", " a.txt", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.label);
        AnsiString name = Utf8ToWin1250(c.name), path, error = "stale";
        bool ok = ResolveWorkFileName(dir.path.string(), name, path, error);
        if (c.error.empty()) {
            EXPECT_TRUE(ok) << Win1250ToUtf8(error);
            EXPECT_EQ(dir.path.string() + "/" + name, path);
            EXPECT_EQ("", error);
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ("", path);
            EXPECT_EQ(c.error, Win1250ToUtf8(error));
        }
    }
}

TEST(ResolveWorkFileName, LinksLeadingOutAndMissingFoldersLeaveTheDirectory) {
    TempDir dir("orvix-wd-links"), elsewhere("orvix-wd-elsewhere");
    test::WriteFile(elsewhere.path / "secret.txt", "secret");
    test::WriteFile(dir.path / "inside.txt", "inside");
    namespace fs = std::filesystem;
    fs::create_symlink(elsewhere.path / "secret.txt", dir.path / "out.txt");
    fs::create_symlink(elsewhere.path / "missing.txt", dir.path / "dangling.txt");
    fs::create_symlink(elsewhere.path, dir.path / "outdir");
    fs::create_symlink(dir.path / "inside.txt", dir.path / "alias.txt");
    const std::string outside = "Nazwa pliku wychodzi poza katalog roboczy.";
    struct Case {
        const char* name;
        bool passes;
    };
    const Case kCases[] = {
        {"out.txt", false}, {"dangling.txt", false}, {"outdir", false}, {"alias.txt", true}, {"new.txt", true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        AnsiString path, error;
        EXPECT_EQ(c.passes, ResolveWorkFileName(dir.path.string(), c.name, path, error));
        if (!c.passes) {
            EXPECT_EQ(outside, Win1250ToUtf8(error));
        }
    }
    // The work directory given through a link is still the same directory.
    fs::create_symlink(dir.path, elsewhere.path / "work");
    AnsiString path, error;
    EXPECT_TRUE(ResolveWorkFileName((elsewhere.path / "work").string() + "/", "inside.txt", path, error));
    EXPECT_EQ((elsewhere.path / "work").string() + "/inside.txt", path);
    // A directory that does not exist holds nothing, and no name reaches the file system's root.
    for (std::string missing : {(dir.path / "none").string(), std::string()}) {
        SCOPED_TRACE(missing);
        EXPECT_FALSE(ResolveWorkFileName(missing, "a.txt", path, error));
        EXPECT_EQ(outside, Win1250ToUtf8(error));
    }
}

TEST(Utf8Text, DecodeCharFollowsTheLeadByteOnly) {
    struct Case {
        const char* label;
        std::string text;
        int64_t position;
        bool ok;
        char32_t code_point;
        int length;
    };
    const Case kCases[] = {
        {"ascii", "a", 1, true, U'a', 1},
        {"two bytes", "\xC5\x82", 1, true, U'ł', 2},
        {"three bytes", "\xE2\x82\xAC", 1, true, U'€', 3},
        {"four bytes", "\xF0\x9F\x98\x80", 1, true, U'\U0001F600', 4},
        {"continuation byte alone", "\xC5\x82", 2, true, 0x82, 1},
        {"cut two-byte sequence", "a\xC5", 2, true, 0xC5, 1},
        {"cut three-byte sequence", "\xE2\x82", 1, true, 0xE2, 1},
        {"followers unchecked",
         "\xC5"
         "A",
         1, true, (0x05 << 6) | 0x01, 2},
        {"byte F8", "\xF8\x80\x80\x80\x80", 1, true, 0xF8, 1},
        {"position 0", "a", 0, false, 0, 0},
        {"past the end", "a", 2, false, 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.label);
        char32_t cp = 0;
        int length = 0;
        ASSERT_EQ(c.ok, Utf8DecodeChar(c.text, c.position, cp, length));
        if (!c.ok) continue;
        EXPECT_EQ(c.code_point, cp);
        EXPECT_EQ(c.length, length);
    }
}

TEST(Utf8Text, OffsetsGiveEachCharactersStartAndTheEnd) {
    std::vector<int64_t> offsets;
    // z a ż ó ł ć, a stray continuation byte, an emoji (no Windows-1250 character) and a cut lead byte.
    std::string text = "za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87\x82\xF0\x9F\x98\x80\xC5";
    AnsiString ansi = Utf8ToAnsiWithOffsets(text, offsets);
    // The stray byte and the cut lead byte stand for the code points U+0082 and U+00C5, which
    // Windows-1250 lacks as much as the emoji.
    EXPECT_EQ(Utf8ToWin1250("zażółć") + "???", ansi);
    EXPECT_EQ(ansi, Utf8ToAnsiText(text));
    std::vector<int64_t> expected = {1, 2, 3, 5, 7, 9, 11, 12, 16, 17};
    EXPECT_EQ(expected, offsets);
    EXPECT_EQ(Utf8ToWin1250("zażółć"), Utf8ToAnsiText(AnsiToUtf8Text(Utf8ToWin1250("zażółć"))));
    EXPECT_EQ("za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87", AnsiToUtf8Text(Utf8ToWin1250("zażółć")));
    Utf8ToAnsiWithOffsets("", offsets);
    EXPECT_EQ(std::vector<int64_t>{1}, offsets);
}

}  // namespace
}  // namespace orvix
