// Moving what a folder of the process's own holds into a subfolder of it: the entry itself, never
// what a link names, never over what lies there already, and only into a subfolder that is as much
// the process's own as the folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "platform/rtl/OwnFolder.h"
#include "tests/support/TempDir.h"

namespace orvix {
namespace {

namespace fs = std::filesystem;

std::string Content(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(OwnFolder, MovesAnEntryItselfIntoItsSubfolderKeepingWhatLiesThere) {
    test::TempDir dir("ownfolder");
    const fs::path folder = dir.path / "own";
    OwnFolder own;
    ASSERT_TRUE(own.Open(folder, true));
    const fs::path target = dir.path / "target";
    std::ofstream(target) << "what the link names";
    struct Case {
        const char* name;
        const char* content;  // a link to `target` when null
        const char* moved_to;
    };
    const Case kCases[] = {
        {"a file", "first", "rec"},
        {"a second of that name", "second", "rec.1"},
        {"a third", "third", "rec.2"},
        {"a link", nullptr, "rec.3"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        if (c.content)
            std::ofstream(folder / "rec") << c.content;
        else
            fs::create_symlink(target, folder / "rec");
        std::string moved, error;
        ASSERT_TRUE(own.MoveToSubfolder("rec", "aside", &moved, &error)) << error;
        EXPECT_EQ((folder / "aside" / c.moved_to).string(), moved);
        EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "rec")));
        if (c.content) {
            EXPECT_EQ(c.content, Content(moved));
        }
    }
    EXPECT_EQ("first", Content(folder / "aside" / "rec"));
    EXPECT_TRUE(fs::is_symlink(folder / "aside" / "rec.3"));
    EXPECT_EQ("what the link names", Content(target));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
    EXPECT_EQ(fs::perms::owner_all, fs::status(folder / "aside").permissions() & fs::perms::all);
}

TEST(OwnFolder, MovesNothingIntoASubfolderThatIsNotItsOwn) {
    test::TempDir dir("ownfolder");
    const fs::path folder = dir.path / "own";
    const fs::path elsewhere = dir.path / "elsewhere";
    fs::create_directory(elsewhere);
    struct Case {
        const char* name;
        std::function<void()> plant;
        const char* reason;
    };
    const Case kCases[] = {
        {"a link to a folder", [&] { fs::create_directory_symlink(elsewhere, folder / "aside"); }, "symbolic link"},
        {"a folder others may write to",
         [&] {
             fs::create_directory(folder / "aside");
             fs::permissions(folder / "aside", fs::perms::owner_all | fs::perms::others_all);
         },
         "may be written by other accounts"},
        {"a file", [&] { std::ofstream(folder / "aside") << "x"; }, "aside"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        OwnFolder own;
        ASSERT_TRUE(own.Open(folder, true));
        std::ofstream(folder / "rec") << "record";
        c.plant();
        std::string moved, error;
        EXPECT_FALSE(own.MoveToSubfolder("rec", "aside", &moved, &error));
        EXPECT_NE(std::string::npos, error.find(c.reason)) << error;
        // Named by the folder's path, not by the descriptor it was opened through.
        EXPECT_EQ(std::string::npos, error.find("/proc/self/fd")) << error;
        EXPECT_EQ("record", Content(folder / "rec"));
        EXPECT_TRUE(fs::is_empty(elsewhere));
    }
}

}  // namespace
}  // namespace orvix
