// The file helpers on real files in a temporary folder that the path map names drive X:.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/process/ChildProcess.h"
#include "platform/process/ProcessRunner.h"
#include "platform/service/ServiceHost.h"
#include "service/helpers/FileUtils.h"
#include "service/helpers/PathMap.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

using namespace orvix;
namespace fs = std::filesystem;

// Outside an anonymous namespace, as TEST_F derives named classes from it.
class FileUtilsTest : public ::testing::Test {
protected:
    // X: leads to the temporary folder and Y: to a folder that is not created, which gives the
    // tests a drive that is mapped but absent. Q: is left unmapped on purpose for the failure
    // cases.
    void SetUp() override {
        fs::create_directories(dir_ / "sub");
        PathMap::Default().Assign({{"X:\\", dir_.string()}, {"Y:", (dir_ / "missing").string()}});
    }
    // The default path map is shared by the whole process, so the drives must not outlast the
    // test.
    void TearDown() override { PathMap::Default().Clear(); }
    // Must stay above dir_, which is initialised from it; members are built in the order they are
    // declared.
    test::TempDir temp_{"orvix-files"};
    const fs::path dir_ = temp_.path;
};

TEST_F(FileUtilsTest, SaveAppendsCreatesAndFailsInAMissingFolder) {
    EXPECT_TRUE(SaveTextToFile("X:\\a.txt", "one", true));  // append on a missing file creates it
    EXPECT_EQ("one", test::ReadFile(dir_ / "a.txt"));
    EXPECT_TRUE(SaveTextToFile("X:\\a.txt", "two", true));  // no line break added
    EXPECT_EQ("onetwo", test::ReadFile(dir_ / "a.txt"));
    // The mapped prefix and the file's name both ignore case, as on Windows: a.txt is the file.
    EXPECT_TRUE(SaveTextToFile("x:/A.txt", "new", false));
    EXPECT_EQ("new", test::ReadFile(dir_ / "a.txt"));
    EXPECT_FALSE(fs::exists(dir_ / "A.txt"));
    // The text is read back byte for byte, so no conversion to UTF-8 may happen on the way to the
    // disk.
    EXPECT_TRUE(SaveTextToFile("X:\\a.txt", "zażółć"_w, false));
    EXPECT_EQ(std::string("zażółć"_w), test::ReadFile(dir_ / "a.txt"));
    // The missing folder is not created, whether the text is to be appended or to replace the
    // file.
    EXPECT_FALSE(SaveTextToFile("X:\\nie ma\\a.txt", "x", true));
    EXPECT_FALSE(SaveTextToFile("X:\\nie ma\\a.txt", "x", false));
    // A drive nobody mapped writes nothing anywhere, not even beside the current folder.
    EXPECT_FALSE(SaveTextToFile("Q:\\a.txt", "x", false));
    EXPECT_FALSE(fs::exists("Q:"));
    EXPECT_FALSE(fs::exists("Q:\\a.txt"));
}

TEST_F(FileUtilsTest, LoadAndWriteLines) {
    // The explicit length keeps the bytes behind the embedded NUL, which would otherwise end the
    // literal after "a".
    const std::string bytes("a\0b\xFF\r\nc", 7);
    std::ofstream(dir_ / "bin") << bytes;
    EXPECT_EQ(bytes, LoadTextFromFile("X:\\bin"));
    // A missing file and a folder both read as empty, so the result alone does not tell them from
    // an empty file.
    EXPECT_EQ("", LoadTextFromFile("X:\\missing"));
    EXPECT_EQ("", LoadTextFromFile("X:\\sub"));

    TStringList lines;
    lines.Add("jeden");
    lines.Add("dwa");
    // Here true means overwrite and false append, the reverse of the flag of SaveTextToFile. Each
    // line gets its own CR LF, also the last one.
    EXPECT_TRUE(WriteLinesToFile("X:\\l.txt", lines, false));
    EXPECT_TRUE(WriteLineToFile("X:\\l.txt", "trzy", false));
    EXPECT_EQ("jeden\r\ndwa\r\ntrzy\r\n", test::ReadFile(dir_ / "l.txt"));
    EXPECT_TRUE(WriteLineToFile("X:\\l.txt", "cztery", true));
    EXPECT_EQ("cztery\r\n", test::ReadFile(dir_ / "l.txt"));
    EXPECT_FALSE(WriteLineToFile("X:\\nie ma\\l.txt", "x", true));
}

TEST_F(FileUtilsTest, ExistenceAndSizes) {
    std::ofstream(dir_ / "empty");
    std::ofstream(dir_ / "five") << "12345";
    // A FIFO counts as an existing file of size 0. Opening one for reading normally blocks until a
    // writer appears, so a helper that opened the path to examine it could hang here.
    ASSERT_EQ(0, ::mkfifo((dir_ / "fifo").c_str(), 0600));
    struct Case {
        const char* path;
        bool exists;
        uint32_t size32;
    };
    // A folder is not a file, with or without the trailing backslash, and a path leading through a
    // regular file does not exist.
    const Case cases[] = {
        {"X:\\five", true, 5},  {"X:\\empty", true, 0},    {"X:\\sub", false, 0},  {"X:\\sub\\", false, 0},
        {"X:\\nope", false, 0}, {"X:\\five\\x", false, 0}, {"Q:\\five", false, 0}, {"X:\\fifo", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.exists, FileExistsEx(c.path));
        EXPECT_EQ(c.exists, FileFoundNotDirectory(c.path));
        EXPECT_EQ(c.size32, GetFileSize32(c.path));
        EXPECT_EQ(static_cast<int64_t>(c.size32), GetFileSize64(c.path));
    }
    // Sparse files: a 32-bit size saturates instead of wrapping.
    struct Big {
        uint64_t size;
        uint32_t size32;
    };
    // 4 GiB + 7 would wrap to 7, which looks like a tiny file; 4 GiB - 2 still fits and must come
    // back exact.
    const Big bigs[] = {{5ull << 30, 0xFFFFFFFFu}, {(4ull << 30) + 7, 0xFFFFFFFFu}, {(4ull << 30) - 2, 0xFFFFFFFEu}};
    for (const auto& b : bigs) {
        SCOPED_TRACE(b.size);
        // Creates the file or cuts it to nothing, as resize_file needs an existing one; growing it
        // then writes no data.
        std::ofstream(dir_ / "big");
        fs::resize_file(dir_ / "big", b.size);
        EXPECT_EQ(b.size32, GetFileSize32("X:\\big"));
        EXPECT_EQ(static_cast<int64_t>(b.size), GetFileSize64("X:\\big"));
    }
    // The answer stays in the drive-letter form and does not show the mapped folder; a path that
    // does not exist gives an empty text.
    EXPECT_EQ(AnsiString("X:\\five"), LongPathOf("X:\\five"));
    EXPECT_EQ(AnsiString("X:\\sub"), LongPathOf("X:\\sub"));
    EXPECT_EQ("", LongPathOf("X:\\nope"));
}

TEST_F(FileUtilsTest, LockedFilesAreNotAvailable) {
    const fs::path file = dir_ / "doc.txt";
    std::ofstream(file) << "x";
    EXPECT_TRUE(IsFileUnlocked("X:\\doc.txt"));
    AnsiString message;
    EXPECT_TRUE(IsFileAvailable("X:\\doc.txt", &message));
    EXPECT_EQ("", message);
    EXPECT_FALSE(IsFileAvailable("X:\\none.txt", &message));
    EXPECT_EQ("", message);  // a missing file is not reported

    // Held by other programs: flock(1) takes a flock lock, Python's lockf an fcntl lock.
    const std::vector<std::vector<std::string>> holders = {
        {"flock", "-x", file.string(), "/bin/sh", "-c", "echo locked; sleep 30"},
        {"/usr/bin/python3", "-c",
         "import fcntl,sys,time\nf=open(sys.argv[1],'r+')\nfcntl.lockf(f,fcntl.LOCK_EX)\nprint('locked',flush=True)\n"
         "time.sleep(30)",
         file.string()},
    };
    for (const auto& argv : holders) {
        SCOPED_TRACE(argv[0]);
        // The holder has to be another process, because fcntl locks do not conflict with those of
        // the process that owns them.
        auto holder = ChildProcess::Spawn(argv);
        std::string out;
        const auto start = std::chrono::steady_clock::now();
        // Waits for the word the holder prints once it has the lock, since a check before that
        // would find the file free. Output may arrive in pieces and is therefore collected; an
        // early exit or the time limit ends the wait too.
        while (out.find("locked") == std::string::npos && !holder->HasExited() &&
               std::chrono::steady_clock::now() - start < std::chrono::milliseconds(orvix::testing::kWaitMs)) {
            holder->Wait(20);
            out += holder->TakeOutput();
        }
        ASSERT_NE(std::string::npos, out.find("locked")) << holder->TakeError();
        EXPECT_FALSE(IsFileUnlocked("X:\\doc.txt"));
        EXPECT_FALSE(CanUseFile("X:\\doc.txt", &message));
        // The message names the path as the caller gave it, not the mapped one.
        EXPECT_EQ(AnsiString("Plik X:\\doc.txt\r\n jest używany przez inną aplikację"_w), message);
        // The whole group has to go: the shell and its sleep inherit the descriptor from flock,
        // and the lock would stay while one of them lived.
        holder->KillGroup(100);
        holder.reset();
        // The lock goes with the last process of the group that held the file open.
        EXPECT_TRUE(orvix::testing::WaitUntil([] { return IsFileUnlocked("X:\\doc.txt"); }));
    }
}

TEST_F(FileUtilsTest, LooksLikeFilePath) {
    std::ofstream(dir_ / "plik.txt") << "x";
    struct Case {
        const char* name;
        std::string text;
        bool expected;
    };
    // Existence is not required, as the missing path shows, but an existing folder is refused. The
    // length limit is 250 characters: "X:\" and 247 letters pass, one letter more does not. A bare
    // "\\name" is taken for a server if the name resolves, and for a path otherwise.
    const Case cases[] = {
        {"existing folder with drive letter", "X:\\sub", false},
        {"file with drive letter", "X:\\plik.txt", true},
        {"missing path with drive letter", "X:\\nie ma\\plik.txt", true},
        {"ends with a backslash", "X:\\plik\\", false},
        {"three letters", "a\\b", false},
        {"no backslash", "plik.txt", false},
        {"slash", "X:\\a/b", false},
        {"asterisk", "X:\\*.txt", false},
        {"tab", "X:\\a\tb", false},
        {"too long", "X:\\" + std::string(248, 'a'), false},
        {"longest allowed", "X:\\" + std::string(247, 'a'), true},
        {"no drive letter", "dane\\plik.txt", true},
        {"colon elsewhere", "ab:\\plik.txt", true},
        {"UNC path", "\\\\serwer\\udzial\\plik.txt", true},
        {"server name that resolves", "\\\\localhost", false},
        {"server name that cannot resolve", "\\\\bad host", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, LooksLikeFilePath(c.text));
    }
}

TEST_F(FileUtilsTest, NameHelpers) {
    struct Shorten {
        const char* name;
        int max;
        const char* expected;
    };
    // The extension is kept and the stem pays for it: with maximum 10, ".pdf" takes 4 and leaves
    // "abcdef". Blanks at the cut are trimmed, so "ab  " becomes "ab". An extension longer than
    // the maximum stays whole, so the result can exceed the limit.
    const Shorten shorten[] = {
        {"abcdefghijklmnopq.pdf", 10, "abcdef.pdf"},
        {"abcdefghijklmnopq.pdf", 30, "abcdefghijklmnopq.pdf"},
        {"abcdefghijklmnopq.pdf", 21, "abcdefghijklmnopq.pdf"},
        {"ab   cdefgh.pdf", 8, "ab.pdf"},
        {"bez_rozszerzenia", 5, "bez_r"},
        {"a.verylongext", 4, ".verylongext"},
    };
    for (const auto& c : shorten) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, ShortenFileName(c.name, c.max));
    }
    // With false the text is one file name and delimiters are replaced as well; with true it is a
    // path, so slash, backslash and colon survive.
    EXPECT_EQ("a_b_c_d_e_f_g_h_i_j_k", SanitizeFileName("a/b:c*d?e\"f<g>h|i\tj\\k", false));
    EXPECT_EQ("a/b:c_d_e_f_g_h_i_j\\k", SanitizeFileName("a/b:c*d?e\"f<g>h|i\tj\\k", true));
    EXPECT_EQ("x_y", SanitizeFileName(std::string("x\x01y"), true));
    EXPECT_EQ(std::string("żółw.txt"_w), SanitizeFileName("żółw.txt"_w, false));
    // The scheme is found anywhere in the text and in any letter case, but needs both slashes.
    EXPECT_TRUE(IsFtpUrl("plik z FtP://serwer/x"));
    EXPECT_FALSE(IsFtpUrl("ftp:/serwer"));
}

TEST_F(FileUtilsTest, FoldersTempAndDiskSpace) {
    EXPECT_TRUE(IsDirectoryWritable("X:\\sub"));
    EXPECT_TRUE(fs::is_empty(dir_ / "sub"));  // the probe file is gone
    EXPECT_FALSE(IsDirectoryWritable("X:\\nie ma"));
    EXPECT_FALSE(IsDirectoryWritable("Q:\\"));

    ::setenv("TMPDIR", (dir_ / "sub").c_str(), 1);
    // The result ends in exactly one slash, whether or not the variable has one already, so
    // callers can append a name directly.
    EXPECT_EQ((dir_ / "sub").string() + "/", GetTempDirectory());
    ::setenv("TMPDIR", ((dir_ / "sub").string() + "/").c_str(), 1);
    EXPECT_EQ((dir_ / "sub").string() + "/", GetTempDirectory());
    ::unsetenv("TMPDIR");

    // stat(1) as the oracle for the space free to this user.
    auto df = RunProcess({"stat", "-f", "-c", "%a %S", dir_.string()});
    ASSERT_TRUE(df.exited);
    // Free blocks times block size, read as doubles to match the floating-point comparison below.
    double blocks = 0, block_size = 0;
    std::istringstream(df.output) >> blocks >> block_size;
    const double expected = blocks * block_size;
    // The path need not exist: a missing file or missing folders below the mapped drive are
    // answered with the space of the file system that would hold them.
    for (const char* path : {"X:\\", "X:\\sub\\plik.txt", "X:\\nie ma\\ani tu\\x"}) {
        SCOPED_TRACE(path);
        // Other programs may write between the two measurements, hence the tolerance of 64 MiB.
        EXPECT_NEAR(expected, GetDiskFreeBytes(path), 64.0 * 1024 * 1024);
    }
    EXPECT_EQ(-1, GetDiskFreeBytes("Q:\\x"));     // no such drive
    // The search for an existing folder does not climb above the drive's own root, although the
    // parent of that root exists here.
    EXPECT_EQ(-1, GetDiskFreeBytes("Y:\\x\\y"));  // a drive mapped to a missing folder
}

TEST_F(FileUtilsTest, VersionResources) {
    // Layout of VS_FIXEDFILEINFO inside a Windows executable: signature, structure version,
    // file version (most significant double word first), little-endian, on a 4-byte boundary.
    std::string pe = "MZ" + std::string(126, '\0');
    // Appends the lowest byte first, so 0xFEEF04BD is stored as BD 04 EF FE.
    auto dword = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) pe += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    // The 128 bytes before it put the signature on the required 4-byte boundary.
    dword(0xFEEF04BD);
    dword(0x00010000);
    // Each double word holds two numbers, the first in its high half: 5 and 4 here, then 3 and 2,
    // which reads as 5.4.3.2.
    dword((5u << 16) | 4u);
    dword((3u << 16) | 2u);
    // The structure is 52 bytes long and 16 are written so far, so these zeros cover the remaining
    // 36.
    pe += std::string(40, '\0');
    std::ofstream(dir_ / "app.exe", std::ios::binary) << pe;
    std::ofstream(dir_ / "plain.exe", std::ios::binary) << "MZ" + std::string(200, '\0');

    auto v = GetFileVersionParts("X:\\app.exe");
    EXPECT_TRUE(v.found);
    EXPECT_EQ(5, v.major);
    EXPECT_EQ(4, v.minor);
    EXPECT_EQ(3, v.release);
    EXPECT_EQ(2, v.build);
    EXPECT_EQ("5.4.3.2", GetVersionString("X:\\app.exe"));
    EXPECT_FALSE(GetFileVersionParts("X:\\plain.exe").found);
    EXPECT_EQ("", GetVersionString("X:\\plain.exe"));
    EXPECT_FALSE(GetFileVersionParts("/bin/sh").found);
    EXPECT_FALSE(GetFileVersionParts("X:\\missing.exe").found);

    // The running program answers its own version, by name or by an empty path.
    const std::string own = std::to_string(kProgramVersion.major) + "." + std::to_string(kProgramVersion.minor) + "." +
                            std::to_string(kProgramVersion.release) + "." + std::to_string(kProgramVersion.build);
    EXPECT_EQ(own, GetVersionString(""));
    EXPECT_EQ(own, GetVersionString(ExecutablePath()));
}

// Works on text alone, so no drive is mapped. The folder's form picks the delimiter: a drive
// letter or a leading double backslash gives a backslash, everything else a slash. A delimiter of
// either kind already at the end is kept and none is added. An empty folder gives "/a.pdf", a path
// from the root.
TEST(FileUtils, FolderAndNameJoinWithTheFoldersOwnDelimiter) {
    struct Case {
        const char *folder, *name, *joined;
    } cases[] = {
        {"/tmp/out", "a.pdf", "/tmp/out/a.pdf"},
        {"/tmp/out/", "a.pdf", "/tmp/out/a.pdf"},
        {"C:\\Dokumenty", "a.pdf", "C:\\Dokumenty\\a.pdf"},
        {"C:\\Dokumenty\\", "a.pdf", "C:\\Dokumenty\\a.pdf"},
        {"C:\\Dokumenty/", "a.pdf", "C:\\Dokumenty/a.pdf"},
        {"\\\\serwer\\udzial", "a.pdf", "\\\\serwer\\udzial\\a.pdf"},
        {"wzgledny", "a.pdf", "wzgledny/a.pdf"},
        {"", "a.pdf", "/a.pdf"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.joined, JoinFolderAndName(c.folder, c.name)) << c.folder;
    EXPECT_EQ("C:\\x\\", IncludeTrailingDelimiter("C:\\x"));
}

// The last delimiter of either kind decides, so "a/b\c.txt" gives "c.txt", and a path ending in
// one has an empty name.
TEST(FileUtils, FileNamePartAfterEitherDelimiter) {
    struct Case {
        const char *path, *name;
    } cases[] = {
        {"C:\\Dokumenty\\umowa.pdf", "umowa.pdf"},
        {"..\\..\\x.txt", "x.txt"},
        {"../../x.txt", "x.txt"},
        {"a/b\\c.txt", "c.txt"},
        {"plik.txt", "plik.txt"},
        {"folder\\", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.name, FileNamePart(c.path)) << c.path;
}

// The marker counts beside the program only, not in the folder the program is started from.
TEST_F(FileUtilsTest, DebugModeIsTheMarkerBesideTheExecutable) {
    const fs::path program_dir = dir_ / "program";
    const fs::path start_dir = dir_ / "sub";
    fs::create_directories(program_dir);
    const fs::path program = program_dir / "probe";
    // The probe looks beside its own executable, so it runs as a copy in a folder where this test
    // controls the marker.
    fs::copy_file(ORVIX_DEBUG_MODE_PROBE, program);
    struct Case {
        const char* name;
        bool beside_program;
        bool in_start_folder;
        const char* answer;
    };
    const Case kCases[] = {
        {"no marker", false, false, "quiet"},
        {"in the start folder only", false, true, "quiet"},
        {"beside the program", true, false, "debug"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left behind; removing a file that is not there is no
        // error.
        fs::remove(program_dir / "debug.txt");
        fs::remove(start_dir / "debug.txt");
        // An empty file is enough, as its presence alone is the marker.
        if (c.beside_program) std::ofstream(program_dir / "debug.txt") << "";
        if (c.in_start_folder) std::ofstream(start_dir / "debug.txt") << "";
        RunOptions options;
        // Started from a folder other than the program's own, so that the two places where a
        // marker can lie are told apart.
        options.working_dir = start_dir.string();
        options.timeout_ms = orvix::testing::kWaitMs;
        const ProcessResult run = RunProcess({program.string()}, options);
        ASSERT_TRUE(run.exited) << run.start_error;
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.output, std::string(c.answer) + "\n");
    }
}
