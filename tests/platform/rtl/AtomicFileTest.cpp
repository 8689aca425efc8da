// Replacing a file whole: a writer killed half-way leaves the old file, and the next replacement of
// the same file removes what the dead writer left, never what a live one is making.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/rtl/AtomicFile.h"
#include "platform/rtl/FileWrite.h"
#include "platform/rtl/OwnFolder.h"
#include "tests/support/NonRegularFiles.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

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
        // What a dead writer's own writer left beside its temporary file (orvix-print's PDF).
        {"plik.txt.~" + d + "-7.part.txt.~" + d + "-9.part.txt", true},
        {"plik.txt.~1-7.part.txt.~1-9.part.txt", false},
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

// What someone planted under the temporary name (a link to another file, a fifo, a file) is never
// written through, nor waited on: the writer passes over to a name of its own, the planted name is
// left as it was, and the target gets the whole new content.
TEST(AtomicFile, ANamePlantedAtTheTemporaryNameIsPassedOver) {
    struct Case {
        const char* name;
        void (*plant)(const fs::path& at, const fs::path& victim);
    };
    const Case kCases[] = {
        {"a link to another file", [](const fs::path& at, const fs::path& victim) { fs::create_symlink(victim, at); }},
        {"a dangling link",
         [](const fs::path& at, const fs::path& victim) { fs::create_symlink(victim.string() + ".nowy", at); }},
        {"a fifo", [](const fs::path& at, const fs::path&) { ASSERT_EQ(0, ::mkfifo(at.c_str(), 0666)); }},
        {"a file", [](const fs::path& at, const fs::path&) { std::ofstream(at) << "podrzucony"; }},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir("orvix-atomic");
        const fs::path target = dir.path / "wydruk.pdf", victim = dir.path / "ofiara.txt";
        std::ofstream(victim) << "nie ruszać";
        AtomicFile file(target);
        const fs::path planted = file.Partial();
        c.plant(planted, victim);
        std::string error;
        ASSERT_TRUE(file.Open(&error)) << error;
        EXPECT_NE(planted, file.Partial());
        ASSERT_TRUE(file.Write("nowa treść", &error)) << error;
        ASSERT_TRUE(file.Commit(&error)) << error;
        EXPECT_EQ("nowa treść", Read(target));
        EXPECT_EQ("nie ruszać", Read(victim));
        EXPECT_FALSE(fs::exists(victim.string() + ".nowy"));
        EXPECT_TRUE(fs::exists(fs::symlink_status(planted)));
    }
}

// A write that failed (a full disk, a closed descriptor) keeps the replacement from being committed:
// the target stays as it was. So does a temporary name that holds no regular file of the writer's
// when a writer of its own was to make it there; a fifo there is not waited on.
TEST(AtomicFile, NothingIsCommittedAfterAFailedWriteOrOverAForeignFile) {
    test::TempDir dir("orvix-atomic");
    const fs::path target = dir.path / "stan.txt";
    ASSERT_TRUE(ReplaceFile(target, "stara", nullptr));
    {
        AtomicFile file(target);
        std::string error;
        ASSERT_TRUE(file.Open(&error)) << error;
        ASSERT_TRUE(file.Write("pierwsza część ", &error)) << error;
        ::close(file.Fd());  // the descriptor fails as a device that went away would
        EXPECT_FALSE(file.Write("druga część", &error));
        EXPECT_EQ(0u, error.find("cannot write " + file.Partial().string() + ": ")) << error;
        EXPECT_FALSE(file.Commit(&error));
        EXPECT_EQ("not committed: writing " + file.Partial().string() + " failed", error);
    }
    EXPECT_EQ("stara", Read(target));
    for (const char* kind : {"fifo", "link"}) {
        SCOPED_TRACE(kind);
        AtomicFile file(target);
        if (std::string(kind) == "fifo")
            ASSERT_EQ(0, ::mkfifo(file.Partial().c_str(), 0666));
        else
            fs::create_symlink(target, file.Partial());
        std::string error;
        EXPECT_FALSE(file.Commit(&error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ("stara", Read(target));
    }
    EXPECT_EQ((std::set<std::string>{"stan.txt"}), Names(dir.path));
}

// A copy of a file replaces the target whole; a source that is no regular file (a fifo, which would
// hold the copy up for good, a folder) is refused and the target stays.
TEST(AtomicFile, ACopyReplacesTheTargetWholeFromARegularFileOnly) {
    test::TempDir dir("orvix-atomic");
    const fs::path target = dir.path / "kopia.bin", source = dir.path / "zrodlo.bin";
    std::string content;
    for (int i = 0; i < 200000; ++i) content += static_cast<char>(i * 7);
    std::ofstream(source, std::ios::binary) << content;
    std::string error;
    ASSERT_TRUE(ReplaceFileWithCopy(target, source, &error)) << error;
    EXPECT_EQ(content, Read(target));
    ASSERT_EQ(0, ::mkfifo((dir.path / "fifo").c_str(), 0666));
    fs::create_directory(dir.path / "folder");
    for (const char* name : {"fifo", "folder"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(ReplaceFileWithCopy(target, dir.path / name, &error));
        EXPECT_EQ("cannot copy " + (dir.path / name).string() + ": not a regular file", error);
        EXPECT_EQ(content, Read(target));
    }
    EXPECT_FALSE(ReplaceFileWithCopy(target, dir.path / "brak", &error));
    EXPECT_EQ("cannot open " + (dir.path / "brak").string() + ": No such file or directory", error);
}

struct Writer {
    const char* name;
    std::function<bool(const fs::path&, const std::string&, std::string&)> write;
    bool appends = false;
};

// Every way the run-time library writes a file.
std::vector<Writer> Writers() {
    const auto checked = [](FileWriteMode mode) {
        return [mode](const fs::path& target, const std::string& bytes, std::string& error) {
            const FileWriteResult written = WriteFileChecked(target, bytes, mode);
            error = written.reason;
            return static_cast<bool>(written);
        };
    };
    return {
        {"ReplaceFile", [](const fs::path& target, const std::string& bytes,
                           std::string& error) { return ReplaceFile(target, bytes, &error); }},
        {"AtomicFile made by a writer of its own",
         [](const fs::path& target, const std::string& bytes, std::string& error) {
             AtomicFile file(target);
             if (!file.CheckTarget(&error)) return false;
             std::ofstream(file.Partial(), std::ios::binary) << bytes;
             return file.Commit(&error);
         }},
        {"checked write, truncating", checked(FileWriteMode::kTruncate)},
        {"checked write, appending", checked(FileWriteMode::kAppend), true},
        {"checked write, replacing", checked(FileWriteMode::kReplace)},
    };
}

// Whatever writes a file whole never replaces what stands under the name when it is no regular
// file: a character device stays one and takes the bytes as a plain write gives them, a fifo, a
// socket or a folder is refused at once (a fifo without a reader never holds the write up), and
// nothing is left beside any of them.
TEST(AtomicFile, WhatIsNoRegularFileIsWrittenAsADeviceOrRefused) {
    const std::vector<Writer> kWriters = Writers();
    for (const Writer& w : kWriters) {
        SCOPED_TRACE(w.name);
        test::TempDir dir("orvix-atomic");
        const fs::path device = dir.path / "null", fifo = dir.path / "fifo", socket = dir.path / "socket",
                       folder = dir.path / "folder", link = dir.path / "link";
        ASSERT_TRUE(test::MakeNullDevice(device));
        ASSERT_TRUE(test::MakeFifo(fifo));
        test::BoundSocket bound(socket);
        ASSERT_TRUE(bound.Bound());
        fs::create_directory(folder);
        fs::create_symlink(fifo, link);
        test::PtyDevice terminal;
        ASSERT_TRUE(terminal.Ready());
        const auto before = Names(dir.path);
        std::string error;
        EXPECT_TRUE(w.write(device, "do urządzenia", error)) << error;
        EXPECT_TRUE(fs::is_character_file(fs::symlink_status(device)));
        const std::string bytes("\x89PNG\r\n\x1a\n\0\xff", 10);
        EXPECT_TRUE(w.write(terminal.Path(), bytes, error)) << error;
        EXPECT_TRUE(testing::WaitUntil([&] { return terminal.Received().size() >= bytes.size(); }));
        EXPECT_EQ(bytes, terminal.Received());
        EXPECT_TRUE(fs::is_character_file(fs::symlink_status(terminal.Path())));
        for (const auto& [target, kind] : {std::pair{fifo, "a fifo"}, std::pair{socket, "a socket"},
                                           std::pair{folder, "a folder"}, std::pair{link, "a fifo"}}) {
            SCOPED_TRACE(target.string());
            const auto type = fs::symlink_status(target).type();
            error.clear();
            EXPECT_FALSE(w.write(target, "nic", error));
            // A folder is the system's "Is a directory" where the writer always said so.
            if (error != "Is a directory") {
                EXPECT_NE(std::string::npos, error.find(kind)) << error;
            }
            EXPECT_EQ(type, fs::symlink_status(target).type());
        }
        EXPECT_EQ(before, Names(dir.path));
    }
}

// A link is never replaced: the file it names is (beside itself, whatever the link's folder), a
// link to nothing yet makes its file, and a name of this process's own descriptor (/dev/stdout
// redirected to a file) is written through the descriptor, where it stands, its file staying the
// same file. A descriptor of a pipe is refused as a fifo is.
TEST(AtomicFile, ALinkStaysALinkAndADescriptorIsWrittenWhereItStands) {
    for (const Writer& w : Writers()) {
        SCOPED_TRACE(w.name);
        test::TempDir dir("orvix-atomic");
        const fs::path links = dir.path / "links", files = dir.path / "files";
        fs::create_directories(links);
        fs::create_directories(files);
        std::ofstream(files / "plik.txt", std::ios::binary) << "stara;";
        fs::create_symlink("../files/plik.txt", links / "link.txt");
        fs::create_symlink("link.txt", links / "chain.txt");
        fs::create_symlink(files / "nowy.txt", links / "dangling.txt");
        std::string error;
        ASSERT_TRUE(w.write(links / "link.txt", "nowa;", error)) << error;
        ASSERT_TRUE(w.write(links / "chain.txt", "trzecia;", error)) << error;
        EXPECT_EQ(w.appends ? "stara;nowa;trzecia;" : "trzecia;", Read(files / "plik.txt"));
        ASSERT_TRUE(w.write(links / "dangling.txt", "z niczego", error)) << error;
        EXPECT_EQ("z niczego", Read(files / "nowy.txt"));
        EXPECT_EQ(fs::path("../files/plik.txt"), fs::read_symlink(links / "link.txt"));
        EXPECT_EQ(fs::path("link.txt"), fs::read_symlink(links / "chain.txt"));
        EXPECT_EQ(files / "nowy.txt", fs::read_symlink(links / "dangling.txt"));
        EXPECT_EQ((std::set<std::string>{"link.txt", "chain.txt", "dangling.txt"}), Names(links));
        EXPECT_EQ((std::set<std::string>{"plik.txt", "nowy.txt"}), Names(files));

        const fs::path redirected = files / "stdout.txt";
        const int fd = ::open(redirected.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_LE(0, fd);
        ASSERT_EQ(6, ::write(fd, "przed;", 6));
        struct stat before {};
        ASSERT_EQ(0, ::fstat(fd, &before));
        const std::string number = std::to_string(fd);
        ASSERT_TRUE(w.write("/proc/self/fd/" + number, "pierwsza;", error)) << error;
        ASSERT_TRUE(w.write("/dev/fd/" + number, "druga;", error)) << error;
        ASSERT_TRUE(w.write("/proc/thread-self/fd/" + number, "trzecia;", error)) << error;
        fs::create_symlink("/proc/self/fd/" + number, links / "stdout");
        ASSERT_TRUE(w.write(links / "stdout", "czwarta", error)) << error;
        ASSERT_EQ(6, ::write(fd, ";potem", 6));
        ::close(fd);
        EXPECT_EQ("przed;pierwsza;druga;trzecia;czwarta;potem", Read(redirected));
        struct stat after {};
        ASSERT_EQ(0, ::stat(redirected.c_str(), &after));
        EXPECT_EQ(before.st_ino, after.st_ino);
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(links / "stdout")));
        EXPECT_EQ((std::set<std::string>{"plik.txt", "nowy.txt", "stdout.txt"}), Names(files));

        int pipe_ends[2];
        ASSERT_EQ(0, ::pipe2(pipe_ends, O_CLOEXEC));
        error.clear();
        EXPECT_FALSE(w.write("/proc/self/fd/" + std::to_string(pipe_ends[1]), "nic", error));
        EXPECT_NE(std::string::npos, error.find("a fifo")) << error;
        char got = 0;
        ::fcntl(pipe_ends[0], F_SETFL, O_NONBLOCK);
        EXPECT_EQ(-1, ::read(pipe_ends[0], &got, 1));
        ::close(pipe_ends[0]);
        ::close(pipe_ends[1]);
    }
}

// The process's own folder takes no link for one of its files: a link planted under a record's name
// is replaced by the record, and the file it named stays as it was.
TEST(OwnFolder, ALinkAtARecordsNameIsReplacedNeverWrittenThrough) {
    test::TempDir dir("orvix-own");
    const fs::path victim = dir.path / "cudzy.txt";
    std::ofstream(victim) << "nie ruszać";
    OwnFolder folder;
    std::string error;
    ASSERT_TRUE(folder.Open(dir.path / "wlasny", true, &error)) << error;
    fs::create_symlink(victim, dir.path / "wlasny" / "zapis");
    ASSERT_TRUE(folder.Replace("zapis", "rekord", &error)) << error;
    EXPECT_EQ("nie ruszać", Read(victim));
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(dir.path / "wlasny" / "zapis")));
    std::string text;
    EXPECT_TRUE(folder.Read("zapis", text));
    EXPECT_EQ("rekord", text);
}

}  // namespace
}  // namespace orvix
