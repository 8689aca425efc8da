#include <gtest/gtest.h>

#include <filesystem>

#include "platform/registry/Registry.h"
#include "service/helpers/SystemUtils.h"
#include "tests/support/TempDir.h"

using namespace orvix;

TEST(Registry, WriteReadDeleteRoundTrip) {
    test::TempDir dir("orvix-reg");
    RegistryStore store(dir.path / "round.txt");
    EXPECT_TRUE(store.Write(HKEY_CURRENT_USER, "Software\\Orvix\\Worker", "Nazwa", {RegType::String, "Ala\tma\nkota"}));
    EXPECT_TRUE(store.Write(HKEY_CURRENT_USER, "Software/Orvix/Worker", "Liczba",
                            {RegType::DWord, std::string("\x05\0\0\0", 4)}));
    auto v = store.Read(HKEY_CURRENT_USER, "SOFTWARE\\orvix\\worker\\", "nazwa");  // names ignore case
    ASSERT_TRUE(v);
    EXPECT_EQ(v->data, "Ala\tma\nkota");
    EXPECT_FALSE(store.Read(HKEY_LOCAL_MACHINE, "Software\\Orvix\\Worker", "Nazwa"));  // other root
    EXPECT_TRUE(store.DeleteValue(HKEY_CURRENT_USER, "Software\\Orvix\\Worker", "Nazwa"));
    EXPECT_FALSE(store.Read(HKEY_CURRENT_USER, "Software\\Orvix\\Worker", "Nazwa"));
    EXPECT_TRUE(store.Read(HKEY_CURRENT_USER, "Software\\Orvix\\Worker", "Liczba"));
    EXPECT_TRUE(store.DeleteKey(HKEY_CURRENT_USER, "Software\\Orvix"));
    EXPECT_FALSE(store.KeyExists(HKEY_CURRENT_USER, "Software\\Orvix\\Worker"));
}

TEST(Registry, ReadingAMissingKeyCreatesNothing) {
    test::TempDir dir("orvix-reg");
    auto file = dir.path / "missing.txt";
    RegistryStore store(file);
    EXPECT_FALSE(store.Read(HKEY_CURRENT_USER, "Software\\Nowy", "x"));
    EXPECT_FALSE(store.KeyExists(HKEY_CURRENT_USER, "Software\\Nowy"));
    EXPECT_FALSE(std::filesystem::exists(file));
    store.Write(HKEY_CURRENT_USER, "Software\\Inny", "x", {RegType::String, "1"});
    auto size = std::filesystem::file_size(file);
    EXPECT_FALSE(store.Read(HKEY_CURRENT_USER, "Software\\Nowy", "x"));
    EXPECT_FALSE(store.KeyExists(HKEY_CURRENT_USER, "Software\\Nowy"));
    EXPECT_EQ(std::filesystem::file_size(file), size);
}

TEST(Registry, TypedHelpersFallBackToTheDefault) {
    test::TempDir dir("orvix-reg");
    RegistryStore::SetDefaultPath(dir.path / "helpers.txt");
    const char* key = "Software\\Orvix\\Test";
    RegWriteStr(key, "s", "tekst", HKEY_CURRENT_USER);
    EXPECT_EQ(RegReadInt(key, "s", 42, HKEY_CURRENT_USER), 42);  // a text is not an integer
    RegWriteInt(key, "i", -7, HKEY_CURRENT_USER);
    EXPECT_EQ(RegReadInt(key, "i", 0, HKEY_CURRENT_USER), -7);
    EXPECT_TRUE(RegReadBool(key, "i", false, HKEY_CURRENT_USER));
    RegWriteBool(key, "b", false, HKEY_CURRENT_USER);
    EXPECT_FALSE(RegReadBool(key, "b", true, HKEY_CURRENT_USER));
    RegWriteFloat(key, "f", 2.75, HKEY_CURRENT_USER);
    EXPECT_DOUBLE_EQ(RegReadFloat(key, "f", 0, HKEY_CURRENT_USER), 2.75);
    EXPECT_EQ(RegReadStr(key, "f", "def", HKEY_CURRENT_USER), "def");
    EXPECT_EQ(RegReadStr(key, "s", "def", HKEY_CURRENT_USER), "tekst");
    EXPECT_EQ(RegReadStr("Software\\Brak", "s", "def", HKEY_CURRENT_USER), "def");
    EXPECT_FALSE(RegistryStore::Default().KeyExists(HKEY_CURRENT_USER, "Software\\Brak"));
}
