// Every routine of the engine's standard library that takes a file's name goes through the
// program's file name mapper: the routines are found by their declarations (a parameter named as a
// file, path or folder), and each must have a case below that writes or reads through a mapped
// drive and a mapped share, with nothing landing in the working folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "platform/script/Routines.h"
#include "platform/scriptclasses/StandardClasses.h"
#include "tests/platform/scriptclasses/ScriptRun.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/TempDir.h"

namespace {

using orvix::script::Engine;
namespace fs = std::filesystem;

// A routine's parameter that names a file or a folder.
bool IsPathParameter(const std::string& name) {
    static const std::regex kPath("a?(file|filename|fullfilename|filepath|path|dir|directory|folder)",
                                  std::regex::icase);
    return std::regex_match(name, kPath);
}

// What each routine does with the name `P`: a script writing there, or reading what the writing
// cases left there (and printing it). A reading case runs after every writing case.
struct PathCase {
    const char* script;
    bool reads;
};
const std::map<std::string, PathCase> kCases = {
    {"ForceDirectories", {"WriteLn(ForceDirectories(P + 'katalog\\pod'));", false}},
    // Works on the name's text alone: the script's own path comes back, not the mapped one.
    {"ChangeFileExt", {"WriteLn(ChangeFileExt(P + 'a.txt', '.csv'));", false}},
    {"TStrings.SaveToFile",
     {"L := TStringList.Create; L.Add('zażółć'); L.SaveToFile(P + 'lista.txt'); L.Free;", false}},
    {"TStrings.LoadFromFile",
     {"L := TStringList.Create; L.LoadFromFile(P + 'lista.txt'); Write(L.Text); L.Free;", true}},
    {"TMemoryStream.SaveToFile",
     {"M := TMemoryStream.Create; L := TStringList.Create; L.Add('strumień'); L.SaveToStream(M); "
      "M.SaveToFile(P + 'strumien.bin'); M.Free; L.Free;",
      false}},
    {"TMemoryStream.LoadFromFile",
     {"M := TMemoryStream.Create; M.LoadFromFile(P + 'strumien.bin'); WriteLn(M.Size); M.Free;", true}},
    {"TFileStream.Create",
     {"F := TFileStream.Create(P + 'plik.txt', fmCreate); L := TStringList.Create; L.Add('plik'); "
      "L.SaveToStream(F); F.Free; F := TFileStream.Create(P + 'plik.txt', fmOpenRead); WriteLn(F.Size); F.Free; "
      "L.Free;",
      false}},
    {"TIniFile.Create",
     {"I := TIniFile.Create(P + 'ustawienia.ini'); I.WriteString('Sekcja', 'Klucz', 'wartość'); I.Free; "
      "I := TIniFile.Create(P + 'ustawienia.ini'); WriteLn(I.ReadString('Sekcja', 'Klucz', '')); I.Free;",
      false}},
    {"TGraphic.SaveToFile",
     {"B := TBitmap.Create; B.Width := 3; B.Height := 2; B.SaveToFile(P + 'obraz.bmp'); B.Free;", false}},
    {"TGraphic.LoadFromFile",
     {"B := TBitmap.Create; B.LoadFromFile(P + 'obraz.bmp'); WriteLn(B.Width); B.Free;", true}},
    {"TPicture.SaveToFile",
     {"Pic := TPicture.Create; Pic.Bitmap.Width := 4; Pic.Bitmap.Height := 1; Pic.SaveToFile(P + 'obraz.png'); "
      "Pic.Free;",
      false}},
    {"TIBXSQLVAR.SaveToFile",
     {"DS := TIBDataSet.Create(nil); DS.SelectSQL.Text := 'select 1 from T where A = :A'; "
      "DS.ParamByName('A').AsString := 'parametr'; DS.ParamByName('A').SaveToFile(P + 'parametr.bin'); DS.Free;",
      false}},
    {"TIBXSQLVAR.LoadFromFile",
     {"DS := TIBDataSet.Create(nil); DS.SelectSQL.Text := 'select 1 from T where A = :A'; "
      "DS.ParamByName('A').LoadFromFile(P + 'parametr.bin'); WriteLn(DS.ParamByName('A').AsString); DS.Free;",
      true}},
    {"TPicture.LoadFromFile",
     {"Pic := TPicture.Create; Pic.LoadFromFile(P + 'obraz.png'); WriteLn(Pic.Bitmap.Width); Pic.Free;", true}},
    {"TMemIniFile.Create",
     {"MI := TMemIniFile.Create(P + 'pamiec.ini'); MI.WriteString('Sekcja', 'Klucz', 'w pamięci'); MI.UpdateFile; "
      "MI.Free; MI := TMemIniFile.Create(P + 'pamiec.ini'); WriteLn(MI.ReadString('Sekcja', 'Klucz', '')); MI.Free;",
      false}},
    // A blob field of a row the task's database gives.
    {"TBlobField.SaveToFile",
     {"D := TIBDatabase.Create(nil); D.LoginPrompt := False; T := TIBTransaction.Create(nil); "
      "T.DefaultDatabase := D; DS := TIBDataSet.Create(nil); DS.Database := D; DS.Transaction := T; "
      "DS.SelectSQL.Text := 'select cast(''bajty bloba'' as blob) B from RDB$DATABASE'; DS.Open; "
      "TBlobField(DS.Fields[0]).SaveToFile(P + 'blob.bin'); DS.Free; T.Free; D.Free;",
      false}},
    {"TBlobField.LoadFromFile",
     {"D := TIBDatabase.Create(nil); D.LoginPrompt := False; T := TIBTransaction.Create(nil); "
      "T.DefaultDatabase := D; DS := TIBDataSet.Create(nil); DS.Database := D; DS.Transaction := T; "
      "DS.SelectSQL.Text := 'select cast(null as blob) B from RDB$DATABASE'; "
      "DS.ModifySQL.Text := 'update RDB$DATABASE set RDB$DESCRIPTION = :B where 1 = 0'; DS.Open; DS.Edit; "
      "TBlobField(DS.Fields[0]).LoadFromFile(P + 'blob.bin'); WriteLn(DS.Fields[0].AsString); DS.Cancel; DS.Free; "
      "T.Free; D.Free;",
      true}},
};

// The files each root must hold once every case ran.
const char* const kWritten[] = {"katalog/pod", "lista.txt", "strumien.bin", "plik.txt",   "ustawienia.ini",
                                "obraz.bmp",   "obraz.png", "parametr.bin", "pamiec.ini", "blob.bin"};

std::string Program(const std::string& root, const char* body) {
    return "var L: TStringList; M: TMemoryStream; F: TFileStream; I: TIniFile; MI: TMemIniFile; B: TBitmap; "
           "Pic: TPicture; DS: TIBDataSet; D: TIBDatabase; T: TIBTransaction; P: String;\nbegin\nP := '" +
           root + "';\n" + body + "\nend.";
}

}  // namespace

TEST(ScriptPathMapping, EveryRoutineTakingAFileNameMapsItsDriveAndShare) {
    orvix::test::TempDir dir("orvix-pathmap");
    const fs::path drive = dir.path / "x", share = dir.path / "udzial", work = dir.path / "praca";
    for (const fs::path& p : {drive, share, work}) fs::create_directories(p);
    // A mapper of the program's kind: a drive and a share, every other Windows path unmapped.
    orvix::scriptclasses::SetFileNameMapper([&](std::string_view name) -> std::string {
        std::string n(name);
        for (char& ch : n)
            if (ch == '\\') ch = '/';
        if (n.rfind("X:/", 0) == 0 || n.rfind("x:/", 0) == 0) return (drive / n.substr(3)).string();
        if (n.rfind("//serwer/udzial/", 0) == 0) return (share / n.substr(16)).string();
        if (n.size() >= 2 && n[1] == ':') return std::string();
        return n;
    });
    struct Restore {
        fs::path cwd = fs::current_path();
        ~Restore() {
            orvix::scriptclasses::SetFileNameMapper(nullptr);
            fs::current_path(cwd);
        }
    } restore;
    fs::current_path(work);

    orvix::testing::TempDatabase database("pathmap");
    Engine e;
    e.RegisterModules();
    orvix::scriptclasses::SetDatabaseHost(e, {database.Path(), "SYSDBA", "", "", 1});
    std::set<std::string> listed;
    for (const orvix::script::RoutineParams& r : orvix::script::DescribeRoutines(e))
        for (const std::string& p : r.params)
            if (IsPathParameter(p)) listed.insert(r.owner.empty() ? r.name : r.owner + "." + r.name);
    for (const std::string& name : listed) EXPECT_TRUE(kCases.count(name)) << "no mapped case for " << name;
    for (const auto& [name, c] : kCases) EXPECT_TRUE(listed.count(name)) << "no such routine: " << name;

    const std::map<std::string, std::string> want_read = {
        {"TStrings.LoadFromFile", "zażółć\r\n"},   {"TMemoryStream.LoadFromFile", "10\n"},
        {"TGraphic.LoadFromFile", "3\n"},          {"TPicture.LoadFromFile", "4\n"},
        {"TIBXSQLVAR.LoadFromFile", "parametr\n"}, {"TBlobField.LoadFromFile", "bajty bloba\n"}};
    for (const char* root : {"X:\\raporty\\", "\\\\serwer\\udzial\\raporty\\"}) {
        SCOPED_TRACE(root);
        const fs::path local = (root[0] == 'X' ? drive : share) / "raporty";
        fs::create_directories(local);
        for (bool reads : {false, true})
            for (const auto& [name, c] : kCases) {
                if (c.reads != reads) continue;
                SCOPED_TRACE(name);
                const std::string out = orvix::scriptclasses::run::RunScript(e, Program(root, c.script));
                EXPECT_EQ(std::string::npos, out.find("RUN:")) << out;
                EXPECT_EQ(std::string::npos, out.find("COMPILE:")) << out;
                if (name == "ChangeFileExt") {
                    EXPECT_EQ(std::string(root) + "a.csv\n", out);
                }
                if (want_read.count(name)) {
                    EXPECT_EQ(want_read.at(name), out);
                }
            }
        for (const char* file : kWritten) EXPECT_TRUE(fs::exists(local / file)) << file;
    }
    // Nothing of it in the working folder.
    EXPECT_TRUE(fs::is_empty(work));

    // A drive no mapping covers: the write fails as a missing drive does, and nothing is made here.
    const std::string out = orvix::scriptclasses::run::RunScript(
        e, Program("Q:\\nie\\", "L := TStringList.Create; L.Add('x'); L.SaveToFile(P + 'a.txt');"));
    EXPECT_EQ("RUN: EFCreateError: Cannot create file \"Q:\\nie\\a.txt\". The system cannot find the path specified",
              out);
    EXPECT_TRUE(fs::is_empty(work));
}
