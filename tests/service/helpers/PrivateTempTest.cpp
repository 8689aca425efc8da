// The private temporary folder and the writer that never follows a link, on real folders.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/rtl/Exception.h"
#include "platform/rtl/Win1250.h"
#include "service/helpers/PrivateTemp.h"
#include "tests/support/TempDir.h"

namespace orvix {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

mode_t ModeOf(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(0, ::lstat(path.c_str(), &st));
    return st.st_mode & 07777;
}

std::string Raised(const std::function<void()>& work) {
    try {
        work();
    } catch (const Exception& e) {
        return Win1250ToUtf8(e.Message());
    }
    return "(nothing raised)";
}

TEST(PrivateTemp, SystemTempDirEndsWithASeparator) { EXPECT_EQ(SystemTempDir().back(), '/'); }

TEST(PrivateTemp, MadeOncePrivateAndNarrowedWhenOurs) {
    test::TempDir base;
    const std::string dir = EnsurePrivateDir(base.path.string(), "p");
    EXPECT_EQ((base.path / "p").string() + "/", dir);
    EXPECT_EQ(0700u, ModeOf(base.path / "p"));
    // A second call finds it; a folder of ours left open to others is closed again.
    ASSERT_EQ(0, ::chmod((base.path / "p").c_str(), 0777));
    EXPECT_EQ(dir, EnsurePrivateDir(base.path.string() + "/", "p"));
    EXPECT_EQ(0700u, ModeOf(base.path / "p"));
}

TEST(PrivateTemp, RefusesLinksFilesAndFoldersOfOthers) {
    test::TempDir base;
    fs::create_directory(base.path / "real");
    fs::create_directory_symlink(base.path / "real", base.path / "link");
    base.Write("file", "x");
    // Another user's folder: as root, one given away; otherwise a system folder root owns.
    std::string others_base = base.path.string(), others_name = "others";
    if (::geteuid() == 0) {
        fs::create_directory(base.path / "others");
        ASSERT_EQ(0, ::chown((base.path / "others").c_str(), 65534, 65534));
    } else {
        others_base = "/";
        others_name = "usr";
    }
    struct Case {
        const char* name;
        std::string base, folder, message;
    };
    const std::string b = base.path.string();
    const Case kCases[] = {
        {"link to a folder of ours", b, "link",
         "Folder tymczasowy \"" + b + "/link\" jest dowiązaniem albo nie jest folderem – nie zapisuję w nim plików."},
        {"plain file", b, "file",
         "Folder tymczasowy \"" + b + "/file\" jest dowiązaniem albo nie jest folderem – nie zapisuję w nim plików."},
        {"another user's", others_base, others_name,
         "Folder tymczasowy \"" + (others_base == "/" ? std::string("/usr") : b + "/others") +
             "\" należy do innego użytkownika – nie zapisuję w nim plików."},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.message, Raised([&] { EnsurePrivateDir(c.base, c.folder); }));
    }
}

TEST(PrivateTemp, PathTakesBareNamesOnly) {
    test::TempDir base;
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old ? old : "";
    ::setenv("TMPDIR", base.path.c_str(), 1);
    const std::string expected_dir = base.path.string() + "/orvix-" + std::to_string(::geteuid()) + "/";
    EXPECT_EQ(expected_dir + "a b.html", PrivateTempPath("a b.html"));
    EXPECT_EQ(expected_dir, PrivateTempDir());
    EXPECT_EQ(0700u, ModeOf(expected_dir));
    for (const char* name : {"", ".", "..", "x/y.html", "/etc/passwd"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ("Nazwa pliku tymczasowego \"" + std::string(name) + "\" nie może wskazywać folderu.",
                  Raised([&] { PrivateTempPath(name); }));
    }
    if (old)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}

TEST(PrivateTemp, WriterTruncatesAndNeverFollowsALink) {
    test::TempDir base;
    const fs::path file = base.path / "out.html";
    SaveStringToFileNoFollow(file.string(), "first, longer text");
    SaveStringToFileNoFollow(file.string(), "second");
    EXPECT_EQ("second", ReadAll(file));
    EXPECT_EQ(0600u, ModeOf(file));

    const std::string target = base.Write("target.txt", "keep me");
    fs::create_symlink(target, base.path / "planted.html");
    const std::string planted = (base.path / "planted.html").string();
    EXPECT_EQ("Plik \"" + planted + "\" jest dowiązaniem – nie zapisuję przez nie.",
              Raised([&] { SaveStringToFileNoFollow(planted, "overwritten"); }));
    EXPECT_EQ("keep me", ReadAll(target));
    EXPECT_EQ("Nie można utworzyć pliku \"" + base.path.string() + "/no/such/x\": No such file or directory",
              Raised([&] { SaveStringToFileNoFollow((base.path / "no/such/x").string(), "x"); }));
}

}  // namespace
}  // namespace orvix
