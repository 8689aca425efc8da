// The shared test helpers that decide whether other tests pass: the golden comparer and its diff.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/Files.h"
#include "tests/support/Golden.h"
#include "tests/support/Program.h"
#include "tests/support/TempDir.h"

namespace orvix {
namespace {

std::string Numbered(int from, int to) {
    std::string text;
    for (int i = from; i <= to; ++i) text += "line " + std::to_string(i) + "\n";
    return text;
}

// GNU diff is the oracle of the format: the hunks after its two header lines.
std::string DiffU(const test::TempDir& dir, const std::string& expected, const std::string& actual) {
    std::string out;
    test::RunProgram({"/usr/bin/diff", "-u", dir.Write("expected", expected), dir.Write("actual", actual)}, &out, 30000,
                     false);
    for (int header = 0; header < 2 && !out.empty(); ++header) out.erase(0, out.find('\n') + 1);
    return out;
}

TEST(UnifiedDiff, HunksAsDiffShowsThem) {
    struct Case {
        const char* name;
        std::string expected;
        std::string actual;
    };
    const Case cases[] = {
        {"one line changed in the middle", Numbered(1, 20), Numbered(1, 9) + "changed\n" + Numbered(11, 20)},
        {"first line removed", Numbered(1, 8), Numbered(2, 8)},
        {"lines added at the end", Numbered(1, 8), Numbered(1, 10)},
        {"from nothing", "", Numbered(1, 2)},
        {"to nothing", Numbered(1, 2), ""},
        {"last line loses its line feed", Numbered(1, 5), Numbered(1, 4) + "line 5"},
        {"changes far apart: two hunks", Numbered(1, 30), "x\n" + Numbered(2, 29) + "y\n"},
        {"changes six lines apart: one hunk", Numbered(1, 20),
         Numbered(1, 4) + "x\n" + Numbered(6, 11) + "y\n" + Numbered(13, 20)},
        {"changes seven lines apart: two hunks", Numbered(1, 20),
         Numbered(1, 4) + "x\n" + Numbered(6, 12) + "y\n" + Numbered(14, 20)},
        {"carriage returns count", "a\r\nb\r\nc\r\n", "a\r\nb\nc\r\n"},
    };
    test::TempDir dir("orvix-diff");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string ours = test::UnifiedDiff(c.expected, c.actual, "e", "a");
        ASSERT_EQ(ours.rfind("--- e\n+++ a\n", 0), 0u) << ours;
        EXPECT_EQ(ours.substr(12), DiffU(dir, c.expected, c.actual));
    }
    EXPECT_EQ(test::UnifiedDiff("same\n", "same\n"), "");
}

// The comparer against a repository of the test's own, named by ORVIX_SOURCE_DIR.
class GoldenFile : public ::testing::Test {
protected:
    void SetUp() override {
        const char* source = std::getenv("ORVIX_SOURCE_DIR");
        saved_ = source != nullptr ? source : "";
        had_source_ = source != nullptr;
        std::filesystem::create_directories(repo_.path / "tests/golden");
        setenv("ORVIX_SOURCE_DIR", repo_.path.c_str(), 1);
    }
    void TearDown() override {
        if (had_source_) {
            setenv("ORVIX_SOURCE_DIR", saved_.c_str(), 1);
        } else {
            unsetenv("ORVIX_SOURCE_DIR");
        }
        unsetenv("ORVIX_UPDATE_GOLDEN");
    }
    test::TempDir repo_{"orvix-golden"};
    std::string saved_;
    bool had_source_ = false;
};

TEST_F(GoldenFile, MatchMismatchMissingAndUpdate) {
    test::WriteFile(repo_.path / "tests/golden/a.txt", Numbered(1, 10));
    EXPECT_TRUE(test::MatchesGolden("a.txt", Numbered(1, 10)));

    const ::testing::AssertionResult differs = test::MatchesGolden("a.txt", Numbered(1, 9) + "ten\n");
    EXPECT_FALSE(differs);
    const std::string message = differs.message();
    EXPECT_NE(message.find("--- tests/golden/a.txt\n+++ output\n@@ -7,4 +7,4 @@\n line 7\n line 8\n line 9\n"
                           "-line 10\n+ten\n"),
              std::string::npos)
        << message;
    EXPECT_NE(message.find("ORVIX_UPDATE_GOLDEN=1"), std::string::npos) << message;

    EXPECT_FALSE(test::MatchesGolden("b.txt", "x"));

    setenv("ORVIX_UPDATE_GOLDEN", "1", 1);
    EXPECT_TRUE(test::MatchesGolden("a.txt", "new\n"));
    EXPECT_TRUE(test::MatchesGolden("b.txt", "x"));
    unsetenv("ORVIX_UPDATE_GOLDEN");
    EXPECT_EQ(test::ReadFile(repo_.path / "tests/golden/a.txt"), "new\n");
    EXPECT_TRUE(test::MatchesGolden("b.txt", "x"));
}

}  // namespace
}  // namespace orvix
