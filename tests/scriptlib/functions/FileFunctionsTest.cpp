// The file, folder and registry functions of the library, called from scripts through the
// dispatcher over a real printout engine and an embedded database, on real files of a temporary
// folder and a temporary registry store.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/process/ChildProcess.h"
#include "platform/registry/Registry.h"
#include "platform/rtl/Win1250.h"
#include "service/helpers/FileUtils.h"
#include "tests/scriptlib/LibraryFixture.h"
#include "tests/support/Files.h"
#include "tests/support/WaitUntil.h"

using namespace orvix;
using namespace orvix::printouts;
namespace fs = std::filesystem;

namespace {

using FileCase = orvix::printouts::test::LibraryCase;

// Each test runs small scripts and compares what they print. The scripts share the variables
// declared here: s, t and e for text, b for a Boolean, i and n for integers, x for a Double. A
// script that needs another name has to have it added to this declaration.
class FileFunctionsTest : public orvix::printouts::test::ScriptedLibrary {
protected:
    FileFunctionsTest() : ScriptedLibrary("var s, t, e: String; b: Boolean; i, n: Integer; x: Double;") {}
    // Wraps the path in single quotes so that it can be pasted into a script as a string literal.
    // A quote inside the path is not doubled, so the path must not contain one.
    std::string P(const fs::path& path) const { return "'" + path.string() + "'"; }
};

TEST_F(FileFunctionsTest, PathTextsOnWindowsAndLinuxPaths) {
    // Passing an error code selects the overload of current_path that reports a failure through it
    // instead of throwing. The text in cwd is the base that the relative name in a case below must
    // be expanded from.
    std::error_code ec;
    const std::string cwd = fs::current_path(ec).string();
    // Scripts print '|' between results, so an empty part shows as two bars in a row: the Linux
    // path has no drive and no extension and ends in "||raport||". The C++ literals double each
    // backslash, so '\\\\serwer' reaches the script as two. '..' stops at a root, which for a
    // share is server plus folder, and 'C:x.txt' comes back unchanged. In the name to normalize,
    // seven characters between c and d, the tab included, become seven underscores; with True the
    // drive colon and the separators survive.
    const FileCase kCases[] = {
        {"Windows path",
         "s := 'C:\\Dane\\Faktury\\fv.2024.pdf'; WriteLn(ExtractFilePath(s), '|', ExtractFileDir(s), '|', "
         "ExtractFileDrive(s), '|', ExtractFileName(s), '|', ExtractFileExt(s));",
         "C:\\Dane\\Faktury\\|C:\\Dane\\Faktury|C:|fv.2024.pdf|.pdf\n"},
        {"Linux path",
         "s := '/srv/dane/raport'; WriteLn(ExtractFilePath(s), '|', ExtractFileDir(s), '|', ExtractFileDrive(s), '|', "
         "ExtractFileName(s), '|', ExtractFileExt(s), '|');",
         "/srv/dane/|/srv/dane||raport||\n"},
        {"network share",
         "s := '\\\\serwer\\udzial\\kat\\plik.txt'; WriteLn(ExtractFileDrive(s), '|', ExtractFileDir(s));",
         "\\\\serwer\\udzial|\\\\serwer\\udzial\\kat\n"},
        {"root folders keep their separator",
         "WriteLn(ExtractFileDir('C:\\plik.txt'), '|', ExtractFileDir('/plik.txt'), '|', ExtractFileDrive('plik'), "
         "'|');",
         "C:\\|/||\n"},
        {"mixed separators", "WriteLn(ExtractFileName('C:\\a/b\\c.d/e'), '|', ExtractFileExt('kat.x\\plik'));", "e|\n"},
        {"trailing backslashes",
         "WriteLn(IncludeTrailingBackslash('C:\\Dane'), '|', IncludeTrailingBackslash('/srv'), '|', "
         "IncludeTrailingBackslash('/srv/'), '|', ExcludeTrailingBackslash('C:\\Dane\\'), '|', "
         "ExcludeTrailingBackslash('/srv/'), '|', ExcludeTrailingBackslash('x'));",
         "C:\\Dane\\|/srv/|/srv/|C:\\Dane|/srv|x\n"},
        {"expanded from the current folder",
         "WriteLn(ExpandFileName('a/../b.txt'), '|', ExpandFileName('/x/./y'), '|', "
         "ExpandFileName('C:\\Dane\\a.txt'));",
         cwd + "/b.txt|/x/y|C:\\Dane\\a.txt\n"},
        {"Windows paths folded as Windows folds them",
         "WriteLn(ExpandFileName('C:\\Dane\\..\\x.txt'), '|', ExpandFileName('c:/Dane/./a//b\\..\\c.txt'), '|', "
         "ExpandFileName('C:\\..\\..\\x'), '|', ExpandFileName('\\\\serwer\\udzial\\kat\\..\\p.txt'), '|', "
         "ExpandFileName('\\\\serwer\\udzial\\..\\p.txt'), '|', ExpandFileName('C:\\Dane\\'), '|', "
         "ExpandFileName('C:\\Dane\\..'), '|', ExpandFileName('C:x.txt'));",
         "C:\\x.txt|c:\\Dane\\a\\c.txt|C:\\x|\\\\serwer\\udzial\\p.txt|\\\\serwer\\udzial\\p.txt|C:\\Dane\\|C:\\|"
         "C:x.txt\n"},
        {"names made safe",
         "WriteLn(NormalizeFileName('a/b:c*?\"<>|'#9'd'#1, False), ' ', NormalizeFileName('C:\\a/b*', True));",
         "a_b_c_______d_ C:\\a/b_\n"},
    };
    Check(kCases);
}

TEST_F(FileFunctionsTest, MasksWithSetsAndPolishLetters) {
    struct Case {
        const char* name;
        const char* mask;
        bool matches;
    };
    // Letter case is ignored, Polish letters included, and the mask must cover the whole name:
    // '*b' fails on 'abc' because c is left over. '[!0-9]' takes one character outside the range.
    // A set without its closing bracket still matches, so 'a[bc' accepts 'ab', and '*' accepts an
    // empty name.
    const Case kCases[] = {
        {"faktura.pdf", "*.PDF", true},
        {"faktura.pdf", "f?ktura.*", true},
        {"faktura.pdf", "*.txt", false},
        {"plik1.txt", "plik[0-9].txt", true},
        {"plikx.txt", "plik[0-9].txt", false},
        {"plikx.txt", "plik[!0-9].txt", true},
        {"plik5.txt", "plik[!0-9].txt", false},
        {"ŻÓŁW.TXT", "żółw.*", true},
        {"źdźbło", "[ŹŻ]*", true},
        {"abc", "a*c*", true},
        {"abc", "*b", false},
        {"", "*", true},
        {"ab", "a[bc", true},
    };
    for (const Case& c : kCases) {
        // Several rows share a name or a mask, so the trace shows both; a failure then points to
        // one row.
        SCOPED_TRACE(std::string(c.name) + " ~ " + c.mask);
        EXPECT_EQ(c.matches ? "TRUE\n" : "FALSE\n",
                  Run(std::string("WriteLn(MatchesMask('") + c.name + "', '" + c.mask + "'));"));
    }
}

TEST_F(FileFunctionsTest, SavingAndReadingText) {
    const fs::path file = dir_.path / "tekst.txt";
    const fs::path lines = dir_.path / "linie.txt";
    // The sample mixes CRLF, LF and a lone CR, has two empty lines, and ends without a line break.
    // Four lines with text remain after reading; they come back joined by CRLF with no break after
    // the last one, and 'ALA', 'ala' and 'Ala' are each replaced by 'Ola'.
    orvix::test::WriteFile(lines, std::string("Pierwsza ALA\r\n\r\ndruga ala\n\nTrzecia\rAla ma kota"));
    const fs::path folder = dir_.path / "katalog";
    fs::create_directories(folder);
    // The first case calls the save twice: the first call makes the file with 'ab', and the
    // second, with True, adds 'cd' straight after it, giving 'abcd'. When the open fails, the text
    // result is emptied (the 'x' put in s beforehand is gone), and e carries the message followed
    // by the system's error text on a new line.
    const FileCase kCases[] = {
        {"created, then appended without a line break",
         "WriteLn(SaveStringToFile(" + P(file) + ", 'ab'), SaveStringToFile(" + P(file) +
             ", 'cd', True), ' ', "
             "LoadStringFromFile(" +
             P(file) + "));",
         "TRUETRUE abcd\n"},
        {"created by an append", "WriteLn(SaveStringToFile(" + P(dir_.path / "nowy.txt") + ", 'x', True));", "TRUE\n"},
        {"a missing file reads empty", "WriteLn('[', LoadStringFromFile(" + P(dir_.path / "brak") + "), ']');", "[]\n"},
        {"lines without the empty ones, every line end, the pattern in any case",
         "b := WczytajZPliku(" + P(lines) + ", 'ALA', 'Ola', s, e); WriteLn(b, ' [', e, ']'); WriteLn(s);",
         "TRUE []\nPierwsza Ola\r\ndruga Ola\r\nTrzecia\r\nOla ma kota\n"},
        {"a file that cannot be opened",
         "s := 'x'; b := WczytajZPliku(" + P(dir_.path / "brak.txt") + ", '', '', s, e); WriteLn(b, ' [', s, '] ', e);",
         "FALSE [] Podczas otwierania pliku \"" + (dir_.path / "brak.txt").string() +
             "\" wystąpił błąd. Sprawdź czy plik nie jest używany przez inną aplikację.\r\nNo such file or "
             "directory\n"},
        // As the platform's open of a folder fails, so does this one.
        {"a folder cannot be opened", "b := WczytajZPliku(" + P(folder) + ", '', '', s, e); WriteLn(b, ' ', e);",
         "FALSE Podczas otwierania pliku \"" + folder.string() +
             "\" wystąpił błąd. Sprawdź czy plik nie jest używany przez inną aplikację.\r\nIs a directory\n"},
    };
    Check(kCases);
}

TEST_F(FileFunctionsTest, SizesOfLargeSparseFiles) {
    struct Case {
        const char* name;
        int64_t size;
        std::string small;  // RozmiarPliku
        std::string full;   // RozmiarPlikuEx
    };
    // Being 64 bits wide, the constant keeps products such as 6 * kGiB from overflowing a 32-bit
    // int.
    const int64_t kGiB = int64_t{1} << 30;
    // The short size is a signed 32-bit number. 3 GiB is 3221225472, and less 4294967296 that is
    // -1073741824. 4 GiB and 5 bytes leaves 5 in the low 32 bits. 6 GiB gives -1, not its low 32
    // bits, which would read as -2147483648. The full size is right in each row.
    const Case kCases[] = {
        {"3 GiB: negative as 32 bits, the directory's low 32 bits", 3 * kGiB, "-1073741824", "3221225472"},
        {"4 GiB and 5 bytes: the low 32 bits", 4 * kGiB + 5, "5", "4294967301"},
        {"6 GiB: more than 32 bits", 6 * kGiB, "-1", "6442450944"},
        {"small", 1000, "1000", "1000"},
        {"empty", 0, "0", "0"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir_.path / "rzadki.bin";
        // One file name serves all rows, so the previous file is removed first and each size grows
        // from an empty file.
        fs::remove(file);
        orvix::test::WriteFile(file, "");
        // Growing the file this way writes no data. Where the file system supports holes, a 6 GiB
        // file takes almost no disk space or time.
        fs::resize_file(file, static_cast<uintmax_t>(c.size));
        // The full size goes through x, a Double, which holds whole numbers of this magnitude
        // exactly, so FloatToStr prints every digit.
        EXPECT_EQ(c.small + " " + c.full + "\n", Run("x := RozmiarPlikuEx(" + P(file) + "); WriteLn(RozmiarPliku(" +
                                                     P(file) + "), ' ', FloatToStr(x));"));
    }
    // A missing file gives 0 from both functions, the same as an empty one; a script cannot tell
    // them apart by size.
    EXPECT_EQ("0 0\n", Run("x := RozmiarPlikuEx(" + P(dir_.path / "brak") + "); WriteLn(RozmiarPliku(" +
                           P(dir_.path / "brak") + "), ' ', FloatToStr(x));"));
}

TEST_F(FileFunctionsTest, FileAndFolderOperations) {
    const fs::path a = dir_.path / "a.txt", b = dir_.path / "b.txt", c = dir_.path / "c.txt";
    orvix::test::WriteFile(a, "A");
    orvix::test::WriteFile(b, "B");
    // The cases build on each other and must keep their order. The first leaves 'A' in b.txt and
    // creates c.txt, which the second renames to d.txt. The third leaves the folder x in place,
    // since RemoveDir refuses a folder that is not empty, and the delete case then uses x to show
    // that DeleteFile refuses folders. CreateDir on x/y fails while x is missing, whereas
    // ForceCreateDir makes the whole chain.
    const FileCase kCases[] = {
        {"copy refused over an existing file only when asked",
         "WriteLn(CopyFile(" + P(a) + ", " + P(b) + ", True), CopyFile(" + P(a) + ", " + P(c) +
             ", True), ' ', "
             "LoadStringFromFile(" +
             P(b) + "), LoadStringFromFile(" + P(c) + "), CopyFile(" + P(a) + ", " + P(b) + "), LoadStringFromFile(" +
             P(b) + "));",
         "FALSETRUE BATRUEA\n"},
        {"rename never replaces",
         "WriteLn(RenameFile(" + P(c) + ", " + P(b) + "), RenameFile(" + P(c) + ", " + P(dir_.path / "d.txt") +
             "), "
             "FileExists(" +
             P(dir_.path / "d.txt") + "), FileExists(" + P(c) + "));",
         "FALSETRUETRUEFALSE\n"},
        {"folders",
         "WriteLn(CreateDir(" + P(dir_.path / "k1") + "), CreateDir(" + P(dir_.path / "x/y") + "), ForceCreateDir(" +
             P(dir_.path / "x/y/z") + "), DirectoryExists(" + P(dir_.path / "x/y") + "), FileExists(" +
             P(dir_.path / "x") + "), RemoveDir(" + P(dir_.path / "x") + "), RemoveDir(" + P(dir_.path / "k1") + "));",
         "TRUEFALSETRUETRUEFALSEFALSETRUE\n"},
        {"delete",
         "WriteLn(DeleteFile(" + P(a) + "), DeleteFile(" + P(a) + "), DeleteFile(" + P(dir_.path / "x") + "));",
         "TRUEFALSEFALSE\n"},
        {"a file can be made in a folder that exists",
         "WriteLn(CzyMogeUtworzycPlik(" + P(dir_.path) + "), CzyMogeUtworzycPlik(" + P(dir_.path / "brak") + "));",
         "TRUEFALSE\n"},
        {"free space", "x := DiskFree(" + P(dir_.path) + "); WriteLn(x > 0);", "TRUE\n"},
    };
    Check(kCases);
    // The probe file of CzyMogeUtworzycPlik is gone again.
    for (const auto& entry : fs::directory_iterator(dir_.path))
        EXPECT_NE('~', entry.path().filename().string()[0]) << entry.path();
}

TEST_F(FileFunctionsTest, AFileAnotherProcessLocksCannotBeOpened) {
    const fs::path file = dir_.path / "zablokowany.txt";
    orvix::test::WriteFile(file, "x");
    // The starting point before the lock: an existing free file can be opened, a missing one
    // cannot.
    EXPECT_EQ("TRUE FALSE\n", Run("WriteLn(CzyMogeOtworzycPlik(" + P(file) + "), ' ', CzyMogeOtworzycPlik(" +
                                  P(dir_.path / "brak") + "));"));
    // The child takes an exclusive flock and sleeps far longer than the test needs, so the lock
    // lasts until the test kills it. Opening with 'r+' leaves the file's content alone.
    auto holder = ChildProcess::Spawn(
        {"/usr/bin/python3", "-c",
         "import fcntl, sys, time\nf = open(sys.argv[1], 'r+')\nfcntl.flock(f, fcntl.LOCK_EX)\ntime.sleep(600)\n",
         file.string()});
    // Spawning returns no proof that the interpreter has reached its flock call, so the test polls
    // until the lock is visible. Without this, the next check could run too early and see a free
    // file.
    EXPECT_TRUE(orvix::testing::WaitUntil([&] { return !IsFileUnlocked(file.string()); }));
    EXPECT_EQ("FALSE\n", Run("WriteLn(CzyMogeOtworzycPlik(" + P(file) + "));"));
    // The kernel releases a flock when the last descriptor holding it closes, here at the child's
    // death. The wait that follows has to come before the final check, or the lock might still be
    // held.
    holder->KillGroup(0);
    holder->Wait(orvix::testing::kWaitMs);
    EXPECT_EQ("TRUE\n", Run("WriteLn(CzyMogeOtworzycPlik(" + P(file) + "));"));
}

TEST_F(FileFunctionsTest, DropFolder) {
    // Read-only files and folders go; a link goes and what it points to stays.
    const fs::path root = dir_.path / "do_usuniecia";
    const fs::path outside = dir_.path / "poza";
    fs::create_directories(root / "tylko_odczyt");
    fs::create_directories(outside);
    orvix::test::WriteFile(root / "tylko_odczyt" / "plik.txt", "x");
    orvix::test::WriteFile(outside / "cel.txt", "zostaje");
    fs::create_symlink(outside, root / "link_do_katalogu");
    fs::create_symlink(outside / "cel.txt", root / "link_do_pliku");
    fs::permissions(root / "tylko_odczyt" / "plik.txt", fs::perms::owner_read);
    // Deleting an entry needs write permission on its folder, not on the file, so this is the
    // setting that makes a plain delete fail for an ordinary user. The permission has to be given
    // back before the folder can be emptied.
    fs::permissions(root / "tylko_odczyt", fs::perms::owner_read | fs::perms::owner_exec);
    // Dropping a folder that does not exist counts as success.
    EXPECT_EQ("TRUE TRUE\n",
              Run("WriteLn(DropFolder(" + P(root) + "), ' ', DropFolder(" + P(dir_.path / "brak") + "));"));
    EXPECT_FALSE(fs::exists(root));
    // The links pointed at this folder and this file; had the drop followed either one, the text
    // would be gone.
    EXPECT_EQ("zostaje", orvix::test::ReadFile(outside / "cel.txt"));

    // A file that cannot be deleted: the running result decides, in name order, what else goes.
    const fs::path probe = dir_.path / "probe";
    orvix::test::WriteFile(probe, "");
    // Setting the immutable flag takes root privileges as well as a file system that supports it.
    // The probe finds out first; if it fails, the rest of the test is skipped, while the checks
    // above have already run.
    if (std::system(("chattr +i '" + probe.string() + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "this file system keeps no immutable flag";
    // The flag comes off at once, because an immutable probe could not be deleted with the
    // temporary folder.
    std::system(("chattr -i '" + probe.string() + "'").c_str());
    struct Case {
        const char* name;
        std::vector<std::string> files;  // the first is made immutable
        std::vector<std::string> folders;
        std::vector<std::string> left;
    };
    // In the first row a_staly fails and turns the running result false, dropping b_kat turns it
    // true again, and so c_plik is deleted. In the second, a_kat goes first, b_staly then fails,
    // and c_plik is left because nothing resets the result before it. The answer is FALSE both
    // times, as the immutable file keeps its folder from going.
    const Case kCases[] = {
        {"a later folder dropped sets the running result again", {"a_staly", "c_plik"}, {"b_kat"}, {"a_staly"}},
        {"a file after the failure stays", {"b_staly", "c_plik"}, {"a_kat"}, {"b_staly", "c_plik"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir_.path / "porzadek";
        fs::create_directories(folder);
        for (const auto& name : c.folders) {
            fs::create_directories(folder / name);
            // A file inside makes the subfolder non-empty, so dropping it requires descending into
            // it.
            orvix::test::WriteFile(folder / name / "w_srodku.txt", "x");
        }
        for (const auto& name : c.files) orvix::test::WriteFile(folder / name, "x");
        const std::string immutable = (folder / c.files[0]).string();
        ASSERT_EQ(0, std::system(("chattr +i '" + immutable + "'").c_str()));
        // A non-fatal check on purpose: the lines after it must run even on a mismatch, since they
        // clear the flag.
        EXPECT_EQ("FALSE\n", Run("WriteLn(DropFolder(" + P(folder) + "));"));
        // The flag must be cleared before remove_all below, which would otherwise throw on the
        // immutable file.
        std::system(("chattr -i '" + immutable + "'").c_str());
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename().string());
        // A directory iterator gives entries in no fixed order, so the names are sorted before the
        // comparison; the expected lists are written sorted too.
        std::sort(left.begin(), left.end());
        EXPECT_EQ(c.left, left);
        fs::remove_all(folder);
    }
}

TEST_F(FileFunctionsTest, RegistryOnATemporaryStore) {
    // The default store is shared by the whole process, so its path is kept here and put back at
    // the end for the tests that follow.
    const fs::path saved = RegistryStore::Default().File();
    const fs::path store = dir_.path / "rejestr.txt";
    // The switch has to come before the first script, or the registry calls would go to the
    // default store instead of the temporary one.
    RegistryStore::SetDefaultPath(store);
    // With no key present, the ReadReg functions fall back to 0, an empty text and FALSE, while
    // the RegRead functions return the default passed in, here 'dom' and 7.
    EXPECT_EQ(
        "0 [] FALSE dom 7\n",
        Run("WriteLn(ReadRegInt('Brak', 'x'), ' [', ReadRegStr('Brak', 'x'), '] ', ReadRegBool('Brak', 'x'), ' ', "
            "RegReadStr('\\Brak', 'x', 'dom'), ' ', RegReadInt('\\Brak', 'x', 7, 1));"));
    // Reading alone must not bring the store file into being.
    EXPECT_FALSE(fs::exists(store));
    // The second case reads what the first wrote. ReadReg and WriteReg names are relative to the
    // application's settings key, as the full path read through RegReadInt shows, and a trailing
    // backslash names the same key. Floats print with a decimal comma. Roots 1, 2 and 3 are
    // separate, while 0 and 7 both reach the current user. The integer 5 reads as TRUE, but not as
    // a float, so 2.5 comes back.
    const FileCase kCases[] = {
        {"the application branch",
         "WriteRegInt('Okno', 'Szer', 640); WriteRegStr('Okno\\', 'Tytul', 'Zażółć'); WriteRegBool('Okno', 'Max', "
         "True); "
         "WriteRegFloat('Okno', 'Skala', 1.5); WriteLn(ReadRegInt('Okno', 'Szer'), ' ', ReadRegStr('Okno', 'Tytul'), ' "
         "', "
         "ReadRegBool('Okno', 'Max'), ' ', FloatToStr(ReadRegFloat('Okno', 'Skala')), ' ', "
         "RegReadInt('\\Software\\Duvant\\Orvix\\UserSettings\\Okno', 'Szer', 0, HKEY_CURRENT_USER));",
         "640 Zażółć TRUE 1,5 640\n"},
        {"a value of another type gives the default",
         "WriteLn(ReadRegInt('Okno', 'Tytul'), ' [', ReadRegStr('Okno', 'Szer'), '] ', "
         "RegReadInt('\\Software\\Duvant\\Orvix\\UserSettings\\Okno', 'Tytul', 9));",
         "0 [] 9\n"},
        {"roots by number; any other number is the current user",
         "RegWriteStr('\\K', 'v', 'cu', 0); RegWriteStr('\\K', 'v', 'lm', HKEY_LOCAL_MACHINE); "
         "RegWriteStr('\\K', 'v', 'cr', HKEY_CLASSES_ROOT); RegWriteStr('\\K', 'v', 'u', HKEY_USERS); "
         "WriteLn(RegReadStr('\\K', 'v'), ' ', RegReadStr('\\K', 'v', '', 1), ' ', RegReadStr('\\K', 'v', '', 2), ' ', "
         "RegReadStr('\\K', 'v', '', 3), ' ', RegReadStr('\\K', 'v', '', 7)); RegWriteInt('\\K', 'n', 5, 7); "
         "WriteLn(RegReadInt('\\K', 'n', 0, HKEY_CURRENT_USER), ' ', RegReadBool('\\K', 'n'), ' ', "
         "FloatToStr(RegReadFloat('\\K', 'n', 2.5)));",
         "cu lm cr u cu\n5 TRUE 2,5\n"},
    };
    Check(kCases);
    // The early reads looked for this key under both roots. By now the store has been written to,
    // so a key created by a mere read would show up here.
    EXPECT_FALSE(RegistryStore::Default().KeyExists(HKEY_CURRENT_USER, "\\Brak"));
    EXPECT_FALSE(RegistryStore::Default().KeyExists(HKEY_LOCAL_MACHINE, "\\Brak"));
    RegistryStore::SetDefaultPath(saved);
}

}  // namespace

namespace {

// A modem on the master side of a pseudo-terminal: "AT" answers OK, "AT+ERR" ERROR, "AT+CISZA"
// nothing; the script opens the slave side as its serial port.
class FakeModem {
public:
    // The slave side can be opened only after grantpt and unlockpt have succeeded on the master.
    // The failures are non-fatal checks, since a constructor cannot use the fatal ones.
    FakeModem() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(master_, 0);
        EXPECT_EQ(0, ::grantpt(master_));
        EXPECT_EQ(0, ::unlockpt(master_));
        // ptsname returns a pointer to a static buffer that a later call may overwrite; assigning
        // it to a string keeps a copy.
        device_ = ::ptsname(master_);
        // Held open, so that the line keeps its settings between the script's opens.
        slave_ = ::open(device_.c_str(), O_RDWR | O_NOCTTY);
        // The thread starts last because it uses the master descriptor straight away.
        thread_ = std::thread([this] { Serve(); });
    }
    ~FakeModem() {
        // The order matters: raise the flag, join, then close. Closing first would leave the
        // thread polling a closed descriptor, or one whose number had been reused.
        stop_ = true;
        thread_.join();
        ::close(slave_);
        ::close(master_);
    }
    const std::string& Device() const { return device_; }
    // Reads the settings through the slave descriptor held here, so a test can inspect what a
    // script's call set after that call has closed its own.
    termios Line() const {
        termios t{};
        ::tcgetattr(slave_, &t);
        return t;
    }

private:
    // Collects bytes up to a carriage return and compares the command exactly. One it does not
    // know gets no answer, which is how the silent case works.
    void Serve() {
        std::string command;
        while (!stop_) {
            pollfd p{master_, POLLIN, 0};
            // The 20 ms limit lets the loop notice the stop flag when no data arrives, so the
            // destructor's join is short. A timeout and a poll error are both handled by trying
            // again.
            if (::poll(&p, 1, 20) <= 0) continue;
            char c = 0;
            if (::read(master_, &c, 1) != 1) continue;
            if (c != '\r') {
                command += c;
                continue;
            }
            std::string answer;
            if (command == "AT") answer = "\r\nOK\r\n";
            if (command == "AT+ERR") answer = "\r\n+CME ERROR: 10\r\n";
            if (command == "ATI") answer = "\r\nModem testowy\r\nOK\r\n";
            if (!answer.empty()) {
                EXPECT_EQ(static_cast<ssize_t>(answer.size()), ::write(master_, answer.data(), answer.size()));
            }
            // Cleared after unanswered commands too; otherwise 'AT' sent after 'AT+CISZA' would be
            // seen as 'AT+CISZAAT' and get no reply.
            command.clear();
        }
    }

    int master_ = -1, slave_ = -1;
    std::string device_;
    // Atomic because the test's thread sets it while the serving thread reads it.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST_F(FileFunctionsTest, ATCommandOnAPseudoTerminal) {
    FakeModem modem;
    // Parity is left out on purpose: the cases add it, and the one without it shows that the
    // setting is required.
    const std::string port = "PORT=" + modem.Device() + ",BAUD=9600";
    const std::string bad_config =
        "(parametry) Nieprawidłowa konfiguracja (przykład: PORT=COM4,BAUD=9600,BITS=4,"
        "PARITY=N,STOP=0,SOFTFLOW=0,HARDFLOW=0,TIMEOUT=1000";
    // Builds a script that prints the reply and the error text, each in brackets, so '[][]' means
    // neither was given. The last argument decides whether port errors and timeouts are reported;
    // the script goes on to its WriteLn either way.
    auto call = [&](const std::string& command, const std::string& config, bool raise) {
        return "s := ATCommand('" + command + "', '" + config + "', e, " + (raise ? "True" : "False") +
               "); WriteLn('[', s, '][', e, ']');";
    };
    // A bad configuration or a blank command is reported even when raise is False, whereas a port
    // failure or a timeout then leaves both texts empty. 'COM' is rejected as configuration, but
    // 'COM7' passes that check and fails at the connecting stage. The baud rate must be plain
    // digits with no leading zero, so 12345 is well formed and fails later, when the line is set.
    // TIMEOUT=100 keeps the silent cases short.
    const FileCase kCases[] = {
        {"OK", call("AT", port + ",PARITY=N", false), "[\r\nOK\r\n][]\n"},
        {"a reply of several lines", call("ATI", port + ",PARITY=N", true), "[\r\nModem testowy\r\nOK\r\n][]\n"},
        {"an error result is a reply", call("AT+ERR", port + ",PARITY=O", false), "[\r\n+CME ERROR: 10\r\n][]\n"},
        {"silence without raising", call("AT+CISZA", port + ",PARITY=N,TIMEOUT=100", false), "[][]\n"},
        {"silence raising", call("AT+CISZA", port + ",PARITY=N,TIMEOUT=100", true), "[][(polecenie) Timeout]\n"},
        {"a short port", call("AT", "PORT=COM,BAUD=9600,PARITY=N", false), "[][" + bad_config + "]\n"},
        {"parity of two letters", call("AT", port + ",PARITY=NO", false), "[][" + bad_config + "]\n"},
        {"no parity", call("AT", port, false), "[][" + bad_config + "]\n"},
        {"no baud", call("AT", "PORT=" + modem.Device() + ",PARITY=N", false), "[][" + bad_config + "]\n"},
        {"a leading zero", call("AT", "PORT=" + modem.Device() + ",BAUD=09600,PARITY=N", false),
         "[][" + bad_config + "]\n"},
        {"a plus sign", call("AT", "PORT=" + modem.Device() + ",BAUD=+9600,PARITY=N", false),
         "[][" + bad_config + "]\n"},
        {"a letter after", call("AT", "PORT=" + modem.Device() + ",BAUD=9600x,PARITY=N", false),
         "[][" + bad_config + "]\n"},
        {"a blank command", call("  ", port + ",PARITY=N", false), "[][(parametry) Nieprawidłowa komenda AT]\n"},
        // The port's own errors: their stage and text when the script asks for errors, else nothing.
        {"a missing port", call("AT", "PORT=/dev/nie-ma-portu,BAUD=9600,PARITY=N", true),
         "[][(łączenie) /dev/nie-ma-portu: No such file or directory]\n"},
        {"a missing port without raising", call("AT", "PORT=/dev/nie-ma-portu,BAUD=9600,PARITY=N", false), "[][]\n"},
        {"a port name without a setting", call("AT", "PORT=COM7,BAUD=9600,PARITY=N", true),
         "[][(łączenie) COM7: brak ustawienia w sekcji [SERIAL]]\n"},
        {"a rate termios does not know", call("AT", "PORT=" + modem.Device() + ",BAUD=12345,PARITY=N", true),
         "[][(konfiguracja) unsupported baud rate 12345]\n"},
        {"a rate termios does not know, without raising",
         call("AT", "PORT=" + modem.Device() + ",BAUD=12345,PARITY=N", false), "[][]\n"},
    };
    Check(kCases);

    // The line as the last call left it (a pseudo-terminal keeps eight data bits and no parity
    // whatever it is asked: those are read back from the settings themselves below).
    EXPECT_EQ(
        "[\r\nOK\r\n][]\n",
        Run(call("AT", "PORT=" + modem.Device() + ",BAUD=19200,BITS=7,PARITY=m,STOP=1,SOFTFLOW=1,HARDFLOW=1", false)));
    // The settings outlive the script's own descriptor because the modem holds the slave open. The
    // call before this also shows that a lower-case parity letter is accepted.
    termios line = modem.Line();
    EXPECT_EQ(B19200, ::cfgetospeed(&line));
    // STOP=1 selects two stop bits, which is what CSTOPB means; STOP=0 further down clears it.
    EXPECT_NE(0u, line.c_cflag & CSTOPB);
    EXPECT_NE(0u, line.c_cflag & CRTSCTS);
    EXPECT_NE(0u, line.c_iflag & IXON);
    // Raw input is needed for the exchange: ICANON would hold back bytes until a line end, and
    // ECHO would send the modem's answer back to it as if it were a command.
    EXPECT_EQ(0u, line.c_lflag & (ICANON | ECHO));
    // This call names neither flow control setting, although the previous one switched both on.
    // The checks below expect them off, so an omitted setting goes back to its default and is not
    // inherited from the line.
    EXPECT_EQ("[\r\nOK\r\n][]\n", Run(call("AT", port + ",PARITY=S,BITS=5,STOP=0", false)));
    line = modem.Line();
    EXPECT_EQ(B9600, ::cfgetospeed(&line));
    EXPECT_EQ(0u, line.c_cflag & (CSTOPB | CRTSCTS));
    EXPECT_EQ(0u, line.c_iflag & IXON);
}

}  // namespace
