#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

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

// A write that cannot reach the disk keeps the store as it was and says why in the service's log:
// the value a script meant to keep is not lost without a word.
TEST(Registry, AFailedWriteIsLoggedAndLeavesTheStoreAsItWas) {
    namespace fs = std::filesystem;
    const fs::path saved = RegistryStore::Default().File();
    const char* key = "Software\\Orvix\\Test";
    struct Case {
        const char* name;
        // Spoils the store in the folder in its own way (after a first value was written when
        // `earlier` is set); answers the reason the log gives.
        std::string (*spoil)(const fs::path& store);
        bool earlier;
    };
    const Case kCases[] = {
        {"its folder is a file",
         [](const fs::path& store) {
             fs::remove(store.parent_path());
             std::ofstream(store.parent_path()) << "";
             return "cannot open " + store.string() + ".lock: Not a directory";
         },
         false},
        {"its new version cannot be made",
         [](const fs::path& store) {
             const std::string partial = store.string() + ".tmp" + std::to_string(::getpid());
             fs::create_directories(partial);
             return "cannot create " + partial + ": Is a directory";
         },
         true},
        {"its name is taken by a folder",
         [](const fs::path& store) {
             fs::create_directories(store / "zajete");
             return "cannot replace " + store.string() + ": Is a directory";
         },
         false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir("orvix-reg");
        const fs::path store = dir.path / "praca" / "orvix-registry.txt";
        fs::create_directories(store.parent_path());
        RegistryStore::SetDefaultPath(store);
        if (c.earlier) RegWriteStr(key, "Wartosc", "stara", HKEY_CURRENT_USER);
        const std::string reason = c.spoil(store);
        auto sink = std::make_shared<MemorySink>();
        EventLog::Instance().AddSink(sink);
        RegWriteStr(key, "Wartosc", "nowa", HKEY_CURRENT_USER);
        EventLog::Instance().RemoveSink(sink);
        auto entries = sink->Entries();
        ASSERT_EQ(1u, entries.size());
        EXPECT_EQ(EventType::Error, entries[0].type);
        EXPECT_EQ("RegWrite Software\\Orvix\\Test Wartosc: the value is not stored in the registry store " +
                      store.string() + " (" + reason + ")",
                  entries[0].text);
        EXPECT_EQ(RegReadStr(key, "Wartosc", "brak", HKEY_CURRENT_USER), c.earlier ? "stara" : "brak");
    }
    RegistryStore::SetDefaultPath(saved);
}
