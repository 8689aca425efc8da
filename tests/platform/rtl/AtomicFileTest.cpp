// Replacing a file whole: a writer killed half-way leaves the old file, and the next replacement of
// the same file removes what the dead writer left, never what a live one is making.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "platform/rtl/AtomicFile.h"
#include "tests/support/TempDir.h"

namespace orvix {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// A process that begins to replace `target`, writes half of the new content and waits to be killed.
class HalfWayWriter {
public:
    explicit HalfWayWriter(const fs::path& target) {
        int ready[2];
        EXPECT_EQ(0, ::pipe(ready));
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            AtomicFile file(target);
            std::string error;
            if (!file.Open(&error) || !file.Write(std::string(100000, 'n'), &error)) ::_exit(1);
            // Its temporary file's name tells the test it is there.
            const std::string name = file.Partial().filename().string();
            if (::write(ready[1], name.data(), name.size()) != static_cast<ssize_t>(name.size())) ::_exit(1);
            ::close(ready[1]);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char buffer[256];
        ssize_t got = 0;
        while ((got = ::read(ready[0], buffer, sizeof buffer)) > 0) partial_.append(buffer, static_cast<size_t>(got));
        ::close(ready[0]);
    }
    ~HalfWayWriter() { Kill(); }
    HalfWayWriter(const HalfWayWriter&) = delete;
    HalfWayWriter& operator=(const HalfWayWriter&) = delete;
    const std::string& Partial() const { return partial_; }
    void Kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = 0;
    }

private:
    pid_t pid_ = 0;
    std::string partial_;
};

TEST(AtomicFile, AWriterKilledHalfWayLeavesTheTargetWholeAndItsFileIsRemovedNextTime) {
    test::TempDir dir("orvix-atomic");
    const fs::path target = dir.path / "stan.txt";
    ASSERT_TRUE(ReplaceFile(target, "stara treść\n", nullptr));
    HalfWayWriter killed(target), alive(target);
    const std::string killed_partial = killed.Partial(), alive_partial = alive.Partial();
    EXPECT_EQ(0u, killed_partial.rfind("stan.txt.~", 0)) << killed_partial;
    EXPECT_EQ((std::set<std::string>{"stan.txt", killed_partial, alive_partial}), Names(dir.path));
    killed.Kill();
    EXPECT_EQ("stara treść\n", Read(target));

    std::string error;
    ASSERT_TRUE(ReplaceFile(target, "nowa treść\n", &error)) << error;
    EXPECT_EQ("nowa treść\n", Read(target));
    // The live writer's file stays until it has ended too.
    EXPECT_EQ((std::set<std::string>{"stan.txt", alive_partial}), Names(dir.path));
    alive.Kill();
    ASSERT_TRUE(ReplaceFile(target, "trzecia\n", &error)) << error;
    EXPECT_EQ((std::set<std::string>{"stan.txt"}), Names(dir.path));
}

// Only names of the target's own pattern whose writer is gone are removed.
TEST(AtomicFile, OnlyLeftoversOfDeadWritersOfTheSameTargetAreRemoved) {
    test::TempDir dir("orvix-atomic");
    const pid_t dead = ::fork();
    if (dead == 0) ::_exit(0);
    ASSERT_GT(dead, 0);
    ASSERT_EQ(dead, ::waitpid(dead, nullptr, 0));
    const std::string d = std::to_string(dead);
    struct Case {
        std::string name;
        bool removed;
    };
    const Case kCases[] = {
        {"plik.txt.~" + d + "-7.part.txt", true},
        {"plik.txt.~" + d + "-1234567.part.txt", true},
        {"plik.txt.~1-7.part.txt", false},                                       // a live process (init)
        {"plik.txt.~" + std::to_string(::getpid()) + "-999999.part.txt", true},  // this pid, no such file open
        {"inny.txt.~" + d + "-7.part.txt", false},                               // another target
        {"plik.txt.~" + d + ".part.txt", false},
        {"plik.txt.~" + d + "-7.tmp", false},
        {"plik.txt.~x" + d + "-7.part.txt", false},
        {"plik.txt." + d + "-7.part.txt", false},
        {"plik.txt.~" + d + "-7.part", false},  // without the target's extension
    };
    for (const Case& c : kCases) std::ofstream(dir.path / c.name) << "resztka";
    fs::create_directory(dir.path / ("plik.txt.~" + d + "-8.part.txt"));  // a folder is nobody's leftover
    ASSERT_TRUE(ReplaceFile(dir.path / "plik.txt", "x", nullptr));
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(!c.removed, fs::exists(dir.path / c.name));
    }
    EXPECT_TRUE(fs::is_directory(dir.path / ("plik.txt.~" + d + "-8.part.txt")));
}

// A file replaced by root (an administrator's run of a tool) stays the owner's, with its mode; a new
// file gets the mode asked for.
TEST(AtomicFile, AReplacedFileKeepsItsOwnerAndMode) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another account needs root";
    test::TempDir dir("orvix-atomic");
    const fs::path kept = dir.path / "kept.txt";
    ASSERT_TRUE(ReplaceFile(kept, "stara", nullptr));
    ASSERT_EQ(0, ::chown(kept.c_str(), 65534, 65534));
    ASSERT_EQ(0, ::chmod(kept.c_str(), 0640));
    std::string error;
    ASSERT_TRUE(ReplaceFile(kept, "nowa", &error)) << error;
    struct stat st {};
    ASSERT_EQ(0, ::stat(kept.c_str(), &st));
    EXPECT_EQ(65534u, st.st_uid);
    EXPECT_EQ(65534u, st.st_gid);
    EXPECT_EQ(0640u, st.st_mode & 07777);
    EXPECT_EQ("nowa", Read(kept));

    const fs::path fresh = dir.path / "fresh.txt";
    ASSERT_TRUE(ReplaceFile(fresh, "x", &error, 0600)) << error;
    ASSERT_EQ(0, ::stat(fresh.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 07777);
    EXPECT_EQ(::geteuid(), st.st_uid);
}

// A writer that makes the file by itself under the temporary name; without a commit nothing stays.
TEST(AtomicFile, AFileMadeByAnotherWriterIsCommittedOrRemoved) {
    test::TempDir dir("orvix-atomic");
    const fs::path target = dir.path / "baza.fdb";
    {
        AtomicFile file(target);
        std::ofstream(file.Partial()) << "zrobione";
        std::string error;
        ASSERT_TRUE(file.Commit(&error)) << error;
    }
    EXPECT_EQ("zrobione", Read(target));
    {
        AtomicFile file(target);
        std::ofstream(file.Partial()) << "przerwane";
    }
    EXPECT_EQ("zrobione", Read(target));
    EXPECT_EQ((std::set<std::string>{"baza.fdb"}), Names(dir.path));
}

}  // namespace
}  // namespace orvix
