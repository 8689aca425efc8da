// The file tools while another process swaps a name of the work directory between a symbolic link
// to a file outside and a regular file: a name checked and then opened by path could be followed
// out between the two; opened below the directory without following links, it never is.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "WorkDirTestSupport.h"
#include "platform/process/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/WaitUntil.h"

namespace orvix {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::RunTool;
using test::TempDir;
using test::WriteFile;

constexpr const char* kSecret = "TAJNE";

// Calls of each tool in each way of opening; five tools, so ten times this many calls in all.
#if defined(ORVIX_ADDRESS_SANITIZER) || defined(__SANITIZE_THREAD__)
constexpr int kRounds = 500;
#else
constexpr int kRounds = 2000;
#endif

struct Escapes {
    int write = 0, read = 0, copy = 0, edit = 0, grep = 0;
};

// One round of calls through the swapped name, counting those that reached the file outside.
void CallsThroughTheSwappedName(const std::string& work, const fs::path& secret, Escapes& escapes) {
    auto secret_changed = [&] {
        if (ReadFile(secret) == kSecret) return false;
        WriteFile(secret, kSecret);
        return true;
    };
    RunTool(IoWriteFile, work, R"({"name":"x.txt","content":"zapis"})");
    escapes.write += secret_changed() ? 1 : 0;
    const test::ToolAnswer read = RunTool(IoReadFile, work, R"({"name":"x.txt"})");
    escapes.read += read.ok && read.text.find(kSecret) != std::string::npos ? 1 : 0;
    const test::ToolAnswer copied = RunTool(IoCopyFile, work, R"({"name":"x.txt","newname":"kopia.txt"})");
    escapes.copy += copied.ok && ReadFile(fs::path(work) / "kopia.txt") == kSecret ? 1 : 0;
    fs::remove(fs::path(work) / "kopia.txt");
    RunTool(IoEditFile, work, R"({"name":"x.txt","old_text":"A","new_text":"a","replace_all":true})");
    escapes.edit += secret_changed() ? 1 : 0;
    const test::ToolAnswer found = RunTool(IoGrepFile, work, R"({"name":"x.txt","pattern":"TAJNE"})");
    escapes.grep += found.ok && found.text.find(kSecret) != std::string::npos ? 1 : 0;
}

TEST(WorkDirSwap, NoToolCallLeavesTheDirectoryWhileALinkIsSwappedIntoTheName) {
    struct Case {
        const char* name;
        bool walk;
    };
    const Case kCases[] = {{"openat2", false}, {"walk with O_NOFOLLOW", true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        UseBeneathWalk(c.walk);
        TempDir work("orvix-wd-swap"), outside("orvix-wd-swap-out");
        const fs::path secret = outside.path / "sekret.txt";
        WriteFile(secret, kSecret);
        const fs::path stop = outside.path / "stop";
        auto swapper =
            ChildProcess::Spawn({ORVIX_LINK_SWAPPER, work.path.string(), "x.txt", secret.string(), stop.string()});
        struct Stopper {
            const fs::path& stop;
            ChildProcess& swapper;
            ~Stopper() {
                WriteFile(stop, "");
                swapper.Wait(10000);
                UseBeneathWalk(false);
            }
        } stopper{stop, *swapper};
        ASSERT_TRUE(orvix::testing::WaitUntil([&] { return fs::exists(stop.string() + ".ready"); }));
        Escapes escapes;
        for (int round = 0; round < kRounds; ++round) CallsThroughTheSwappedName(work.path.string(), secret, escapes);
        EXPECT_FALSE(swapper->HasExited()) << "the swapper ended early: " << swapper->ExitCode();
        EXPECT_EQ(0, escapes.write);
        EXPECT_EQ(0, escapes.read);
        EXPECT_EQ(0, escapes.copy);
        EXPECT_EQ(0, escapes.edit);
        EXPECT_EQ(0, escapes.grep);
        EXPECT_EQ(kSecret, ReadFile(secret));
    }
}

// What a link in the name gives when it is there at the open: the name rule's refusal, not the
// system's text, and never the file it leads to.
TEST(WorkDirSwap, LinkFoundAtTheOpenIsRefusedByTheNameRule) {
    for (bool walk : {false, true}) {
        SCOPED_TRACE(walk ? "walk" : "openat2");
        UseBeneathWalk(walk);
        TempDir work("orvix-wd-link"), outside("orvix-wd-link-out");
        WriteFile(outside.path / "sekret.txt", kSecret);
        // Inside the directory, so the name rule passes it; the open must refuse it all the same.
        WriteFile(work.path / "wewnatrz.txt", "w");
        fs::create_symlink(work.path / "wewnatrz.txt", work.path / "alias.txt");
        const std::string refused = "Nazwa pliku wychodzi poza katalog roboczy.";
        EXPECT_EQ(refused, RunTool(IoWriteFile, work.path.string(), R"({"name":"alias.txt","content":"x"})").text);
        EXPECT_EQ("w", ReadFile(work.path / "wewnatrz.txt"));
        // A link is not a file of the directory: reading it finds nothing.
        EXPECT_EQ("Plik \"alias.txt\" nie istnieje.",
                  RunTool(IoReadFile, work.path.string(), R"({"name":"alias.txt"})").text);
        UseBeneathWalk(false);
    }
}

}  // namespace
}  // namespace orvix
