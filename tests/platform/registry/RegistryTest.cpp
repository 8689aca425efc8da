#include <fnmatch.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "platform/registry/Registry.h"
#include "service/helpers/SystemUtils.h"
#include "tests/support/AsAccount.h"
#include "tests/support/TempDir.h"
#include "tests/support/TmpfsMount.h"
#include "tests/support/WaitUntil.h"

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
        // `earlier` is set); answers the reason the log gives, '*' for what cannot be foretold.
        std::string (*spoil)(const fs::path& store);
        bool earlier;
        bool small_volume;  // the folder is a volume of 64 kB
    };
    const Case kCases[] = {
        {"its folder is a file",
         [](const fs::path& store) {
             fs::remove(store.parent_path());
             std::ofstream(store.parent_path()) << "";
             return "cannot open " + store.string() + ": Not a directory";
         },
         false, false},
        {"its new version finds no room",
         [](const fs::path& store) {
             // The earlier value is there; then a filler takes every byte the volume has left.
             std::ofstream filler(store.parent_path() / "filler", std::ios::binary);
             const std::string block(4096, 'x');
             for (int i = 0; i < 64 && filler.write(block.data(), block.size()); ++i) {
             }
             return "cannot write " + store.string() + ".~" + std::to_string(::getpid()) +
                    "-*.part.txt: No space left on device";
         },
         true, true},
        {"its name is taken by a folder",
         [](const fs::path& store) {
             fs::create_directories(store / "zajete");
             return "cannot use " + store.string() + ": it is a folder, not a regular file";
         },
         false, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir("orvix-reg");
        const fs::path store = dir.path / "praca" / "orvix-registry.txt";
        fs::create_directories(store.parent_path());
        std::optional<test::TmpfsMount> volume;
        if (c.small_volume) {
            volume.emplace(store.parent_path(), "64k");
            ASSERT_TRUE(volume->Mounted()) << volume->Error();
        }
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
        const std::string expected =
            "RegWrite Software\\Orvix\\Test Wartosc: the value is not stored in the registry store " + store.string() +
            " (" + reason + ")";
        EXPECT_EQ(0, ::fnmatch(expected.c_str(), entries[0].text.c_str(), FNM_NOESCAPE)) << entries[0].text << "\n"
                                                                                         << expected;
        EXPECT_EQ(RegReadStr(key, "Wartosc", "brak", HKEY_CURRENT_USER), c.earlier ? "stara" : "brak");
    }
    RegistryStore::SetDefaultPath(saved);
}

namespace {

namespace fs = std::filesystem;

std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

std::string ReadWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// RegWriteStr as it runs in a process of its own; the lines the event log got, one per line.
std::string LoggedWrite(const fs::path& store, const char* key, const char* name, const char* value) {
    RegistryStore::SetDefaultPath(store);
    auto sink = std::make_shared<MemorySink>();
    EventLog::Instance().AddSink(sink);
    RegWriteStr(key, name, value, HKEY_CURRENT_USER);
    EventLog::Instance().RemoveSink(sink);
    std::string lines;
    for (const auto& entry : sink->Entries())
        lines += std::string(EventTypeName(entry.type)) + ": " + entry.text + "\n";
    return lines;
}

}  // namespace

// A store the writer's account cannot read (root's, 0600: left by an older version's run as root) is
// never taken as empty: the service's write fails and says why, and the store keeps its values.
TEST(Registry, AStoreTheWriterCannotReadIsKeptAndTheWriteLogged) {
    test::TempDir dir("orvix-reg");
    const fs::path folder = dir.path / "praca", store = folder / "orvix-registry.txt";
    fs::create_directories(folder);
    ASSERT_EQ(0, ::chown(folder.c_str(), test::kNobody, test::kNobody));  // the service's folder
    RegistryStore root_store(store);
    for (const char* name : {"a", "b", "c"})
        ASSERT_TRUE(root_store.Write(HKEY_CURRENT_USER, "Software\\Orvix", name, {RegType::String, name}));
    ASSERT_EQ(0, ::chown(store.c_str(), 0, 0));
    ASSERT_EQ(0, ::chmod(store.c_str(), 0600));
    // Only the store stays of what root's writes left, as an administrator who clears the folder leaves it.
    for (const auto& name : Names(folder))
        if (name != store.filename()) fs::remove(folder / name);
    const std::string before = ReadWhole(store);

    std::string logged;
    ASSERT_EQ(0, test::RunAsAccount([&] { return LoggedWrite(store, "Software\\Orvix", "d", "nowa"); }, &logged));
    EXPECT_EQ("error: RegWrite Software\\Orvix d: the value is not stored in the registry store " + store.string() +
                  " (cannot open " + store.string() + ": Permission denied)\n",
              logged);
    EXPECT_EQ(before, ReadWhole(store));
    EXPECT_EQ((std::set<std::string>{"orvix-registry.txt"}), Names(folder));
    // Its reads give the default, as for a value that is not there.
    std::string read;
    ASSERT_EQ(0, test::RunAsAccount(
                     [&] {
                         RegistryStore::SetDefaultPath(store);
                         return RegReadStr("Software\\Orvix", "a", "brak", HKEY_CURRENT_USER);
                     },
                     &read));
    EXPECT_EQ("brak", read);
}

// A key name's tab or line break would vanish in the store and two names would mean one key: such a
// name is refused, and the refusal logged.
TEST(Registry, KeyNamesWithATabOrALineBreakAreRefused) {
    test::TempDir dir("orvix-reg");
    const fs::path store = dir.path / "orvix-registry.txt";
    ASSERT_TRUE(RegistryStore(store).Write(HKEY_CURRENT_USER, "Software\\AB", "x", {RegType::String, "stara"}));
    const std::string before = ReadWhole(store);
    for (const char* key : {"Software\\A\tB", "Software\\A\nB", "Software\\A\rB", "\tSoftware\\AB"}) {
        SCOPED_TRACE(key);
        RegistryStore direct(store);
        std::string error;
        EXPECT_FALSE(direct.Write(HKEY_CURRENT_USER, key, "x", {RegType::String, "nowa"}, &error));
        EXPECT_EQ("a key name cannot hold a tab or a line break", error);
        EXPECT_FALSE(direct.Read(HKEY_CURRENT_USER, key, "x"));
        EXPECT_FALSE(direct.KeyExists(HKEY_CURRENT_USER, key));
        EXPECT_FALSE(direct.DeleteKey(HKEY_CURRENT_USER, key));
        EXPECT_FALSE(direct.DeleteValue(HKEY_CURRENT_USER, key, "x"));
        EXPECT_EQ("error: RegWrite " + std::string(key) + " x: the value is not stored in the registry store " +
                      store.string() + " (a key name cannot hold a tab or a line break)\n",
                  LoggedWrite(store, key, "x", "nowa"));
        EXPECT_EQ(before, ReadWhole(store));
        EXPECT_EQ("stara", direct.Read(HKEY_CURRENT_USER, "Software\\AB", "x")->data);
    }
}

// Writers killed with SIGKILL in the middle of their writes leave their unfinished copies; the next
// write removes them, and the store holds every value of the writes that finished.
TEST(Registry, CopiesLeftByKilledWritersAreRemovedAtTheNextWrite) {
    test::TempDir dir("orvix-reg");
    const fs::path store = dir.path / "orvix-registry.txt";
    {
        RegistryStore filled(store);
        // Large enough that a kill often comes while a copy is being written.
        for (int i = 0; i < 8; ++i)
            ASSERT_TRUE(filled.Write(HKEY_CURRENT_USER, "Software\\Orvix", "v" + std::to_string(i),
                                     {RegType::String, std::string(100000, static_cast<char>('a' + i))}));
    }
    auto copies = [&] {
        auto names = Names(dir.path);
        names.erase("orvix-registry.txt");
        names.erase("orvix-registry.txt.lock");
        return names;
    };
    // Each writer is killed once its copy is there; a copy it had not yet renamed stays behind.
    int killed = 0, left = 0;
    while (left < 3 && killed < 100) {
        const pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            RegistryStore own(store);
            for (;;) own.Write(HKEY_CURRENT_USER, "Software\\Orvix", "licznik", {RegType::String, "x"});
        }
        const std::string pid = std::to_string(writer);
        auto its_copy = [&] {
            for (const auto& name : copies())
                if (name.find(pid) != std::string::npos) return true;
            return false;
        };
        EXPECT_TRUE(orvix::testing::WaitUntil(its_copy));
        ::kill(writer, SIGKILL);
        ::waitpid(writer, nullptr, 0);
        ++killed;
        if (its_copy()) ++left;
    }
    ASSERT_EQ(3, left) << killed << " writers killed";
    EXPECT_FALSE(copies().empty());

    RegistryStore after(store);
    std::string error;
    ASSERT_TRUE(after.Write(HKEY_CURRENT_USER, "Software\\Orvix", "ostatni", {RegType::String, "1"}, &error)) << error;
    EXPECT_EQ(std::set<std::string>{}, copies());
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(std::string(100000, static_cast<char>('a' + i)),
                  after.Read(HKEY_CURRENT_USER, "Software\\Orvix", "v" + std::to_string(i))->data);
}

// Only a regular file is a store. A fifo, a socket, a device, a folder or a symbolic link at its path
// (a link followed by a root run could replace whatever it points to) fails a write at once with an
// error naming what is there, and reads give the default; nothing there is changed, nothing hangs.
TEST(Registry, AStoreThatIsNoRegularFileIsRefusedAtOnce) {
    namespace fs = std::filesystem;
    const char* key = "Software\\Orvix\\Test";
    struct Case {
        const char* name;
        void (*make)(const fs::path& store);
        const char* kind;
    };
    const Case kCases[] = {
        {"a fifo", [](const fs::path& store) { ASSERT_EQ(0, ::mkfifo(store.c_str(), 0666)); }, "a fifo"},
        {"a socket",
         [](const fs::path& store) {
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             ASSERT_LT(store.string().size(), sizeof address.sun_path);
             std::strcpy(address.sun_path, store.c_str());
             ASSERT_EQ(0, ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address));
             ::close(fd);
         },
         "a socket"},
        {"a character device",
         [](const fs::path& store) { ASSERT_EQ(0, ::mknod(store.c_str(), S_IFCHR | 0666, ::makedev(1, 3))); },
         "a character device"},
        {"a folder", [](const fs::path& store) { fs::create_directories(store); }, "a folder"},
        {"a link to a store",
         [](const fs::path& store) {
             ASSERT_TRUE(RegistryStore(store.parent_path() / "inny.txt")
                             .Write(HKEY_CURRENT_USER, "Software\\Orvix\\Test", "Wartosc", {RegType::String, "cel"}));
             fs::create_symlink("inny.txt", store);
         },
         "a symbolic link"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir("orvix-reg");
        const fs::path store = dir.path / "orvix-registry.txt";
        c.make(store);
        const auto before = fs::symlink_status(store).type();
        const std::string other_before = fs::exists(dir.path / "inny.txt") ? ReadWhole(dir.path / "inny.txt") : "";
        std::string answer;
        ASSERT_EQ(0, test::RunInChild(
                         nullptr,
                         [&] {
                             std::string lines = LoggedWrite(store, key, "Wartosc", "nowa");
                             return lines + "read: " + RegReadStr(key, "Wartosc", "brak", HKEY_CURRENT_USER) + "\n";
                         },
                         &answer, 20000))
            << "the registry calls did not end";
        EXPECT_EQ("error: RegWrite " + std::string(key) + " Wartosc: the value is not stored in the registry store " +
                      store.string() + " (cannot use " + store.string() + ": it is " + c.kind +
                      ", not a regular file)\nread: brak\n",
                  answer);
        EXPECT_EQ(before, fs::symlink_status(store).type());
        if (!other_before.empty()) {
            EXPECT_EQ(other_before, ReadWhole(dir.path / "inny.txt"));
        }
    }
}
