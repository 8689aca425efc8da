#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Win1250.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

using namespace orvix;
namespace fs = std::filesystem;

TEST(IniFile, ReadsLikeTheProfileFunctions) {
    test::TempDir dir("orvix-ini");
    const fs::path file = dir.path / "profile.ini";
    std::ofstream(file, std::ios::binary) << "; comment\r\n[Sekcja]\r\n  Klucz =  wartość z odstępem  \r\n"
                                             "Quoted=\"  q  \"\r\nNum=$1F\r\nNeg=-12\r\nBad=12x\r\nBig=99999999999\r\n"
                                             "Klucz=drugi\r\n[sekcja]\r\nInny=1\r\n";
    TIniFile ini(file.string());
    ASSERT_TRUE(ini.Loaded());
    EXPECT_EQ(ini.ReadString("SEKCJA", "klucz", "d"), "wartość z odstępem");  // the first of duplicates
    EXPECT_EQ(ini.ReadString("Sekcja", "Quoted", "d"), "  q  ");
    EXPECT_EQ(ini.ReadString("sekcja", "Inny", "d"), "1");  // one section, however spelled
    EXPECT_EQ(ini.ReadString("Sekcja", "Brak", "d"), "d");
    EXPECT_EQ(ini.ReadInteger("Sekcja", "Num", 0), 31);
    EXPECT_EQ(ini.ReadInteger("Sekcja", "Neg", 0), -12);
    EXPECT_EQ(ini.ReadInteger("Sekcja", "Bad", 7), 7);
    EXPECT_EQ(ini.ReadInteger("Sekcja", "Big", 7), 7);

    EXPECT_TRUE(ini.WriteString("Nowa", "A", "b"));
    EXPECT_TRUE(ini.DeleteKey("Sekcja", "Bad"));
    TIniFile again(file.string());
    EXPECT_EQ(again.ReadString("Nowa", "A", ""), "b");
    EXPECT_FALSE(again.ValueExists("Sekcja", "Bad"));
    EXPECT_EQ(again.ReadInteger("Sekcja", "Num", 0), 31);
}

// A file that cannot be read reads as empty, and says why in the system's words.
TEST(IniFile, AFileThatCannotBeReadSaysWhy) {
    test::TempDir dir("orvix-ini");
    const std::string file = dir.Write("plik.ini", "[A]\nB=1\n");
    const std::filesystem::path fifo = dir.path / "fifo.ini";
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    struct Case {
        const char* name;
        std::string path;
        std::string reason;  // empty: read
    };
    const Case kCases[] = {
        {"a file", file, ""},
        {"missing", (dir.path / "brak.ini").string(), "No such file or directory"},
        {"a folder", dir.path.string(), "Is a directory"},
        {"below a file", file + "/x.ini", "Not a directory"},
        {"a device", "/dev/null", "Not a regular file but a character device"},
        {"a fifo nobody writes to", fifo.string(), "Not a regular file but a fifo"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TIniFile ini(c.path);
        EXPECT_EQ(ini.Loaded(), c.reason.empty());
        EXPECT_EQ(ini.ReadError(), c.reason);
        EXPECT_EQ(ini.SectionExists("A"), c.reason.empty());
    }
}

TEST(IniFile, Utf8OrWindows1250FilesReadAsWindows1250AndKeepTheirEncoding) {
    const std::string polish = "/srv/zażółć gęślą jaźń/";  // UTF-8 here
    struct Case {
        const char* name;
        std::string bytes;    // the file as written
        std::string written;  // the value "Nowy=ł" as it lands in the file
    };
    const Case kCases[] = {
        {"utf-8", "[DB]\r\nDBPATH=" + polish + "\r\n", "Nowy=ł"},
        {"utf-8 with a byte-order mark", "\xEF\xBB\xBF[DB]\r\nDBPATH=" + polish + "\r\n", "Nowy=ł"},
        {"windows-1250", "[DB]\r\nDBPATH=" + Utf8ToWin1250(polish) + "\r\n", "Nowy=\xB3"},
    };
    test::TempDir dir("orvix-ini");
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.Write("Worker.ini", c.bytes);
        TIniFile ini(file, IniEncoding::kUtf8OrWin1250);
        EXPECT_EQ(ini.ReadString("DB", "DBPATH", ""), Utf8ToWin1250(polish));
        EXPECT_EQ(ini.ReadSection("DB").size(), 1u);  // the mark is not part of a name

        ASSERT_TRUE(ini.WriteString("DB", "Nowy", Utf8ToWin1250("ł")));
        const std::string now = test::ReadFile(file);
        EXPECT_EQ(now.rfind(c.bytes.substr(0, 3), 0), 0u);  // the mark stays where there was one
        EXPECT_NE(now.find(c.written), std::string::npos);
        EXPECT_EQ(TIniFile(file, IniEncoding::kUtf8OrWin1250).ReadString("DB", "Nowy", ""), Utf8ToWin1250("ł"));
    }
    // Read as Windows-1250, the bytes stay as they are.
    const std::string file = dir.Write("plain.ini", "[DB]\r\nDBPATH=" + polish + "\r\n");
    EXPECT_EQ(TIniFile(file).ReadString("DB", "DBPATH", ""), polish);
}

// A write replaces the file whole through a temporary file: the file behind a link is the one
// replaced (the link stays), its mode stays, and nothing is left beside it.
TEST(IniFile, AWriteReplacesTheFileBehindALinkKeepingItsMode) {
    test::TempDir dir("orvix-ini");
    const fs::path file = dir.path / "ustawienia.ini";
    std::ofstream(file, std::ios::binary) << "[A]\r\nB=1\r\n";
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const fs::path link = dir.path / "dowiazanie.ini";
    fs::create_symlink(file, link);
    TIniFile ini(link.string());
    ASSERT_TRUE(ini.WriteString("C", "D", "2"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ("[A]\r\nB=1\r\n\r\n[C]\r\nD=2\r\n\r\n", test::ReadFile(file));
    EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
              fs::status(file).permissions() & fs::perms::all);
    size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(dir.path)) entries += entry.path().empty() ? 0 : 1;
    EXPECT_EQ(2u, entries);
    // A folder in the file's place cannot be written, and says why.
    TIniFile folder(dir.path.string());
    EXPECT_FALSE(folder.WriteString("A", "B", "1"));
    EXPECT_FALSE(folder.WriteFailed());
    EXPECT_EQ("Is a directory", folder.WriteError());
}
