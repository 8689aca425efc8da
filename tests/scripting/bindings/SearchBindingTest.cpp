// TSearchClass from a script over a real temporary folder: attribute exclusion, hidden dot
// files, wildcards, the codes of a missing folder, of no match and of an exhausted search, and
// the creation time against the file system's own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/script/Engine.h"
#include "tests/scripting/ScriptRun.h"
#include "tests/support/TempDir.h"

namespace orvix::scripting {
namespace {

using script::Engine;
using test::RunScript;

class SearchBinding : public ::testing::Test {
protected:
    void SetUp() override {
        engine_.RegisterModules();
        std::filesystem::create_directory(dir_.path / "sub");
        dir_.Write("a.txt", "a");
        dir_.Write("b.TXT", "b");
        dir_.Write("c.log", "c");
        dir_.Write(".hidden", "h");
    }
    std::string Run(const std::string& body) {
        return RunScript(engine_, "var s: TSearchClass; r, n: Integer; t: String;\nbegin\ns := TSearchClass.Create;\n" +
                                      body + "\ns.Free;\nend.");
    }
    std::string Root() const { return dir_.path.string(); }
    Engine engine_;
    orvix::test::TempDir dir_{"orvix-search"};
};

TEST_F(SearchBinding, AttributesAndCodes) {
    const std::string root = Root();
    struct Case {
        const char* name;
        std::string body;
        std::string expected;
    } cases[] = {
        {"a fresh object", "WriteLn('[', s.FileName, '] ', s.FileCreateTime = 0);", "[] TRUE\n"},
        {"only a sub-folder matches", "WriteLn(s.FindFirst('" + root + "/su*', 0), '[', s.FileName, ']');", "18[]\n"},
        {"the sub-folder with faDirectory", "WriteLn(s.FindFirst('" + root + "/su*', faDirectory), ' ', s.FileName);",
         "0 sub\n"},
        {"dot files only with faHidden",
         "WriteLn(s.FindFirst('" + root + "/.h*', 0), ' ', s.FindFirst('" + root +
             "/.h*', faHidden), ' ', s.FileName);",
         "18 0 .hidden\n"},
        {"a missing folder", "WriteLn(s.FindFirst('" + root + "/nope/*', faAnyFile));", "3\n"},
        {"no match", "WriteLn(s.FindFirst('" + root + "/*.pdf', faAnyFile));", "2\n"},
        {"wildcards ignore letter case; FindNext after the last keeps the name",
         "n := 0; r := s.FindFirst('" + root +
             "/?.txt', 0); while r = 0 do begin n := n + 1; t := s.FileName; r := s.FindNext; end;"
             "WriteLn(n, ' ', r, ' ', s.FileName = t, ' ', s.FindNext);",
         "2 18 TRUE 18\n"},
        {"every plain file",
         "n := 0; r := s.FindFirst('" + root +
             "/*.*', 0); while r = 0 do begin n := n + 1; "
             "r := s.FindNext; end; WriteLn(n);",
         "3\n"},
        {"FindNext without a search", "WriteLn(s.FindNext);", "6\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, Run(c.body));
    }
}

// Polish letters match whatever their case: names on disk are UTF-8, the script's pattern
// Windows-1250.
TEST_F(SearchBinding, PolishLettersMatchRegardlessOfCase) {
    dir_.Write("żółw.txt", "z");
    EXPECT_EQ("0 żółw.txt 18\n", Run("r := s.FindFirst('" + Root() +
                                     "/ŻÓŁW.*', 0); WriteLn(r, ' ', s.FileName, ' ', "
                                     "s.FindNext);"));
    EXPECT_EQ("2\n", Run("WriteLn(s.FindFirst('" + Root() + "/zolw.*', 0));"));
}

TEST_F(SearchBinding, ReadOnlyFilesAreFoundAndTheCreationTimeIsTheFileSystems) {
    const std::string root = Root();
    ASSERT_EQ(0, ::chmod((dir_.path / "c.log").c_str(), 0444));
    struct stat st {};
    ASSERT_EQ(0, ::stat((dir_.path / "c.log").c_str(), &st));
    // The creation time as the script sees it, as seconds since 1970 in local time: it is not
    // before the modification (a file system without birth times answers the modification).
    const std::string out = Run("WriteLn(s.FindFirst('" + root +
                                "/c.log', 0), ' ', s.FileName); WriteLn(Round((s.FileCreateTime - "
                                "25569) * 86400));");
    ASSERT_EQ(0u, out.find("0 c.log\n")) << out;
    tm local{};
    localtime_r(&st.st_mtime, &local);
    const long long script_seconds = std::stoll(out.substr(out.find('\n') + 1));
    const long long modified_local = static_cast<long long>(st.st_mtime) + local.tm_gmtoff;
    EXPECT_LE(script_seconds, modified_local + 1);
    EXPECT_GE(script_seconds, modified_local - 600);
}

}  // namespace
}  // namespace orvix::scripting
