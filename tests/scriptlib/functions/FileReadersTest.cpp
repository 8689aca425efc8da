// Every library function and class member that reads a file a script names, given what is no file
// to read: a fifo nobody writes to, /dev/zero, a socket and a folder. Each answers with its error at
// once; each case runs in a child with a generous bound, as a reader that waits for a writer or reads
// without end never returns. Those that read a character device hear the task's stop while a terminal
// gives them a byte at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/rtl/ThreadStop.h"
#include "platform/script/Routines.h"
#include "tests/scriptlib/LibraryFixture.h"
#include "tests/support/AsAccount.h"
#include "tests/support/NonRegularFiles.h"
#include "tests/support/TricklingTerminal.h"
#include "tests/support/WaitUntil.h"

using namespace orvix;
namespace fs = std::filesystem;

namespace {

// The readers' statements name the file F; O is a file they may write.
constexpr const char* kVars =
    "var F, O, t, e, Odp: String; Ok: Boolean; L: TStringList; M: TMemoryStream; FS: TFileStream; I: TIniFile; MI: "
    "TMemIniFile; "
    "D: TMemDataSet; Bmp: TBitmap; Pic: TPicture; X: TJvSimpleXml; R: TRESTClient; MP: TMessageParser; "
    "A: TAIClient; H: THTTPS; DS: TIBDataSet;";

// The bound of one case: it only ends a case that would hang.
constexpr int kBoundMs = 60000;

// `statement` in a try block: what it writes, or the class of what it raised.
std::string Raising(const std::string& statement) {
    return "try " + statement + " except on E: Exception do WriteLn(E.ClassName); end;";
}

struct Reader {
    const char* name;  // as the routine list names it
    std::string body;
};

// One statement list per reader; each writes one line.
const Reader kReaders[] = {
    {"LoadStringFromFile", "WriteLn(Length(LoadStringFromFile(F)));"},
    {"WczytajZPliku",
     "Ok := WczytajZPliku(F, 'a', 'b', t, e); WriteLn(Ok, ' ', Copy(e, 1, Pos(' pliku', e) - 1), ': ', "
     "Copy(e, Pos(#13#10, e) + 2, 200));"},
    {"CopyFile", "WriteLn(CopyFile(F, O, False));"},
    {"WersjaProgramuStr", "WriteLn('[', WersjaProgramuStr(F), ']');"},
    {"LkJsonObjectFromFile", "WriteLn(Assigned(LkJsonObjectFromFile(F)));"},
    {"RozmiarPliku", "WriteLn(RozmiarPliku(F));"},
    {"CzyMogeOtworzycPlik", "WriteLn(CzyMogeOtworzycPlik(F));"},
    {"WyslijEmail4",
     "WriteLn(WyslijEmail4('127.0.0.1', '', '', 'N', 'n@example.com', 0, 'A', 'a@example.com', 'T', 'B', F, e));"},
    {"TStrings.LoadFromFile", "L := TStringList.Create; " + Raising("L.LoadFromFile(F); WriteLn(L.Count);")},
    {"TMemoryStream.LoadFromFile", "M := TMemoryStream.Create; " + Raising("M.LoadFromFile(F); WriteLn(M.Size);")},
    {"TFileStream.Create", Raising("FS := TFileStream.Create(F, fmOpenRead); WriteLn(FS.Size); FS.Free;")},
    {"TIniFile.Create", "I := TIniFile.Create(F); WriteLn(I.ReadString('A', 'B', 'brak'));"},
    {"TMemIniFile.Create", "MI := TMemIniFile.Create(F); WriteLn(MI.ReadString('A', 'B', 'brak'));"},
    {"TMemDataSet.LoadFromFile", "D := TMemDataSet.Create; " + Raising("WriteLn(D.LoadFromFile(F));")},
    {"TMemDataSet.LoadFromFileCSV", "D := TMemDataSet.Create; " + Raising("WriteLn(D.LoadFromFileCSV(F));")},
    {"TMemDataSet.FieldLoadFromFile", "D := TMemDataSet.Create; D.AddField('PLIK', 15); D.Active := True; D.Append; " +
                                          Raising("WriteLn(D.FieldLoadFromFile('PLIK', F));")},
    {"TGraphic.LoadFromFile", "Bmp := TBitmap.Create; " + Raising("Bmp.LoadFromFile(F); WriteLn(Bmp.Width);")},
    {"TPicture.LoadFromFile", "Pic := TPicture.Create; " + Raising("Pic.LoadFromFile(F); WriteLn(Pic.Bitmap.Width);")},
    {"TIBXSQLVAR.LoadFromFile",
     "DS := TIBDataSet.Create(nil); DS.SelectSQL.Text := 'select 1 from T where A = :A'; " +
         Raising("DS.ParamByName('A').LoadFromFile(F); WriteLn(Length(DS.ParamByName('A').AsString));")},
    {"TJvSimpleXml.LoadFromFile", "X := TJvSimpleXml.Create(nil); " + Raising("X.LoadFromFile(F); WriteLn('read');")},
    {"TJvSimpleXml.FileName", "X := TJvSimpleXml.Create(nil); " + Raising("X.FileName := F; WriteLn('read');")},
    {"TRESTClient.LoadRequestFromFile", "R := TRESTClient.Create; WriteLn(R.LoadRequestFromFile(F));"},
    {"TMessageParser.LoadMessage", "MP := TMessageParser.Create; WriteLn(MP.LoadMessage(F, ''));"},
    {"TAIClient.AddImage", "A := TAIClient.Create; " + Raising("A.AddImage(F); WriteLn('read');")},
    {"TAIClient.AddFile", "A := TAIClient.Create; " + Raising("A.AddFile(F); WriteLn('read');")},
    {"THTTPS.Setup (root certificate)",
     "H := THTTPS.Create; H.Setup(F, '', '', ''); WriteLn(H.Get('https://127.0.0.1:9/', Odp));"},
    {"THTTPS.Setup (client certificate)",
     "H := THTTPS.Create; H.Setup('', F, '', ''); WriteLn(H.Get('https://127.0.0.1:9/', Odp));"},
};

class FileReadersTest : public orvix::printouts::test::ScriptedLibrary {
protected:
    FileReadersTest() : ScriptedLibrary(kVars) {}
    std::string Script(const fs::path& file, const std::string& body) {
        return "F := '" + file.string() + "'; O := '" + (dir_.path / "kopia").string() + "'; " + body;
    }
};

TEST_F(FileReadersTest, WhatIsNoFileIsAnErrorAtOnce) {
    // Named as pictures, so that the picture loaders take them for one.
    const fs::path fifo = dir_.path / "kolejka.bmp", zero = dir_.path / "zera.bmp", socket = dir_.path / "gniazdo.bmp",
                   folder = dir_.path / "katalog.bmp";
    ASSERT_TRUE(orvix::test::MakeFifo(fifo));
    fs::create_symlink("/dev/zero", zero);
    orvix::test::BoundSocket bound(socket);
    ASSERT_TRUE(bound.Bound());
    fs::create_directories(folder);
    const std::array<fs::path, 4> targets = {fifo, zero, socket, folder};
    // What each reader writes for the fifo, /dev/zero, the socket and the folder.
    using Answers = std::array<std::string, 4>;
    const Answers kSame0 = {"0", "0", "0", "0"}, kFalse = {"FALSE", "FALSE", "FALSE", "FALSE"},
                  kOpenRead = {"EFOpenError", "EReadError", "EFOpenError", "EFOpenError"},
                  kOpen = {"EFOpenError", "EFOpenError", "EFOpenError", "EFOpenError"},
                  kException = {"Exception", "Exception", "Exception", "Exception"};
    const std::map<std::string, Answers> kExpected = {
        {"LoadStringFromFile", kSame0},
        {"WczytajZPliku",
         {"FALSE Podczas otwierania: Not a regular file but a fifo",
          "FALSE Podczas wczytywania: More than 16 MiB from a character device",
          "FALSE Podczas otwierania: Not a regular file but a socket", "FALSE Podczas otwierania: Is a directory"}},
        {"CopyFile", kFalse},
        {"WersjaProgramuStr", {"[]", "[]", "[]", "[]"}},
        {"LkJsonObjectFromFile", kFalse},
        {"RozmiarPliku", kSame0},
        {"CzyMogeOtworzycPlik", {"TRUE", "TRUE", "FALSE", "FALSE"}},
        {"WyslijEmail4", kFalse},
        {"TStrings.LoadFromFile", kOpenRead},
        {"TMemoryStream.LoadFromFile", kOpenRead},
        // A device opens as a stream of no size: nothing of it is read.
        {"TFileStream.Create", {"EFOpenError", "0", "EFOpenError", "EFOpenError"}},
        {"TIniFile.Create", {"brak", "brak", "brak", "brak"}},
        {"TMemIniFile.Create", {"brak", "brak", "brak", "brak"}},
        {"TMemDataSet.LoadFromFile", {"EFOpenError", "EFOpenError", "EMemTableError", "EMemTableError"}},
        {"TMemDataSet.LoadFromFileCSV", {"EFOpenError", "EFOpenError", "EMemTableError", "EMemTableError"}},
        {"TMemDataSet.FieldLoadFromFile", kOpen},
        {"TGraphic.LoadFromFile", kOpen},
        {"TPicture.LoadFromFile", kOpen},
        {"TIBXSQLVAR.LoadFromFile", kOpenRead},
        {"TJvSimpleXml.LoadFromFile", kOpenRead},
        {"TJvSimpleXml.FileName", kOpenRead},
        {"TRESTClient.LoadRequestFromFile", kFalse},
        {"TMessageParser.LoadMessage", kFalse},
        {"TAIClient.AddImage", kException},
        {"TAIClient.AddFile", kException},
        {"THTTPS.Setup (root certificate)", kFalse},
        {"THTTPS.Setup (client certificate)", kFalse},
    };
    for (const Reader& reader : kReaders) {
        const Answers& expected = kExpected.at(reader.name);
        for (size_t t = 0; t < targets.size(); ++t) {
            SCOPED_TRACE(std::string(reader.name) + " of " + targets[t].filename().string());
            std::string answer;
            const int code = orvix::test::RunInChild(
                orvix::test::BoundChildMemory, [&] { return Run(Script(targets[t], reader.body)); }, &answer, kBoundMs);
            ASSERT_EQ(0, code) << "the read did not end: " << answer;
            EXPECT_EQ(expected[t] + "\n", answer);
        }
    }
}

// A read of a terminal that never ends by itself: the task's stop ends it while it reads, with the
// reader's error; a reader that reads no device has refused it at once.
TEST_F(FileReadersTest, AReadOfATerminalEndsOnTheTasksStop) {
    struct Case {
        const char* reader;
        std::string expected;
    };
    const Case kCases[] = {
        {"LoadStringFromFile", "0"},
        {"WczytajZPliku", "FALSE Podczas wczytywania: Operation aborted"},
        {"TStrings.LoadFromFile", "EAbort"},
        {"TMemoryStream.LoadFromFile", "EAbort"},
        {"TMemDataSet.LoadFromFile", "EAbort"},
        {"TMemDataSet.FieldLoadFromFile", "EAbort"},
        {"TIBXSQLVAR.LoadFromFile", "EAbort"},
        {"TJvSimpleXml.LoadFromFile", "EAbort"},
        {"LkJsonObjectFromFile", "FALSE"},
        {"TRESTClient.LoadRequestFromFile", "FALSE"},
        {"TMessageParser.LoadMessage", "FALSE"},
        {"TAIClient.AddFile", "Exception"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.reader);
        const auto reader = std::find_if(std::begin(kReaders), std::end(kReaders),
                                         [&](const Reader& r) { return std::string(r.name) == c.reader; });
        ASSERT_NE(std::end(kReaders), reader);
        orvix::test::TricklingTerminal terminal;
        ASSERT_TRUE(terminal.Ready());
        std::atomic<bool> stop{false};
        auto run = std::async(std::launch::async, [&] {
            SetThreadStopFlag(&stop);
            std::string out = Run(Script(terminal.Path(), reader->body));
            SetThreadStopFlag(nullptr);
            return out;
        });
        // The reader takes the terminal's bytes as they come.
        const bool reading = orvix::testing::WaitUntil([&] {
            return terminal.Taken() >= 3 || run.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        });
        EXPECT_TRUE(reading && terminal.Taken() >= 3) << "the reader does not read the terminal";
        stop = true;
        if (run.wait_for(std::chrono::milliseconds(kBoundMs)) != std::future_status::ready) {
            ADD_FAILURE() << "the read did not end on the stop";
            terminal.Close();  // its hang-up ends the read
            run.wait();
            continue;
        }
        EXPECT_EQ(c.expected + "\n", run.get());
    }
}

// Every routine a script can call that takes a file's name is a reader of the table above, reads as
// one of them does, or reads no file's content: a reader added later without its case fails here.
TEST_F(FileReadersTest, EveryRoutineThatTakesAFileIsKnown) {
    static const std::regex kNamesAFile("file|path|dir|folder|zalacz|obrazk|cert", std::regex::icase);
    std::set<std::string> known;
    for (const Reader& r : kReaders) known.insert(std::string(r.name).substr(0, std::string(r.name).find(" (")));
    // The mail functions read their attachments and pictures as WyslijEmail4 does.
    // A blob field's LoadFromFile reads through the same reader as TStrings.LoadFromFile.
    const std::set<std::string> kReadAsAnother = {"WyslijEmail3", "WyslijEmail5", "TBlobField.LoadFromFile"};
    const std::set<std::string> kReadNothing = {
        // Texts of names.
        "ExtractFilePath", "ExtractFileDir", "ExtractFileDrive", "ExtractFileName", "ExtractFileExt", "ExpandFileName",
        "ChangeFileExt", "NormalizeFileName", "MatchesMask", "FormatujTrescZadaniaZKorespondencji",
        "TlkJSONbase.Exists", "TlkJSONbase.GetStringDef", "TlkJSONbase.GetIntDef", "TlkJSONbase.GetDoubleDef",
        "TlkJSONbase.GetBoolDef", "TAIToolRegisterContext.AddTool",
        // Folders, a file's size or its removal.
        "DeleteFile", "CreateDir", "RemoveDir", "ForceDirectories", "ForceCreateDir", "DropFolder",
        "CzyMogeUtworzycPlik", "RozmiarPlikuEx", "TSearchClass.FindFirst",
        // Writers.
        "SaveStringToFile", "ZapiszDokument", "ZapiszZalacznik", "ZapiszBlob", "PrintExecute", "TStrings.SaveToFile",
        "TMemoryStream.SaveToFile", "TIBXSQLVAR.SaveToFile", "TGraphic.SaveToFile", "TPicture.SaveToFile",
        "TMemDataSet.FieldSaveToFile", "TMemDataSet.SaveToFile", "TPOP3Checker.RetrieveMessage", "THTTPS.GetToFile",
        "TLeafletMap.Execute", "TLeafletMap2.Execute", "TLeafletMap2.SaveToFile", "TRequestObject.SaveBlobToFile",
        "TRESTClient.SaveResponseToFile", "THTMLBuilder.SaveToFile", "TBlobField.SaveToFile",
        // A program started, which reads its own files.
        "ShellExecute", "ShellExecuteWait",
        // What the service has no part in: the desktop's dialogs, scanner and HTTP server, the sending of
        // WyslijEmail2, a response's file (the service sends none).
        "WybierzPlik", "WybierzPliki", "WybierzKatalog", "PobierzZeSkanera", "HTTPServerStart", "HTTPServerServeFile",
        "HTTPRegisterEndpoint", "HTTPRegisterFromLibrary", "HTTPUnregisterEndpoint", "HTTPEndpointURL",
        "HTTPTestEndpoint", "WyslijEmail2", "TBinaryResponse.LoadFromFile"};
    std::vector<std::string> unknown;
    for (const script::RoutineParams& routine : script::DescribeRoutines(engine_)) {
        const bool names_a_file = std::any_of(routine.params.begin(), routine.params.end(),
                                              [](const std::string& p) { return std::regex_search(p, kNamesAFile); });
        const std::string name = routine.owner.empty() ? routine.name : routine.owner + "." + routine.name;
        if (names_a_file && !known.count(name) && !kReadAsAnother.count(name) && !kReadNothing.count(name))
            unknown.push_back(name);
    }
    std::string listed;
    for (const std::string& name : unknown) listed += "\n  " + name;
    EXPECT_TRUE(unknown.empty()) << "routines that take a file's name, in no list:" << listed;
}

}  // namespace
