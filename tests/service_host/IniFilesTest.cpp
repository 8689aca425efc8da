#include "platform/rtl/IniFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace orvix;
namespace fs = std::filesystem;

TEST(IniFile, ReadsLikeTheProfileFunctions) {
    fs::path file = fs::temp_directory_path() / ("orvix-ini-" + std::to_string(::getpid()) + ".ini");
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
    fs::remove(file);
}
