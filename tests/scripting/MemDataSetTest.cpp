// TMemDataSet as scripts use it: the table's fields and records, the cursor, locating and
// bookmarks, the field accessors and the blob files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/script/Engine.h"
#include "tests/scripting/ScriptRun.h"
#include "tests/support/TempDir.h"

namespace orvix::scripting::memtable_test {

using orvix::scripting::test::RunScript;
using script::Engine;

struct Case {
    const char* name;
    std::string script;  // the body of the main block; T is a fresh table
    std::string expected;
};

const char* kDeclarations = "var T: TMemDataSet; i: Integer; v: Variant; ";

void RunTable(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine e;
        e.RegisterModules();
        EXPECT_EQ(c.expected, RunScript(e, std::string(kDeclarations) + " begin T := TMemDataSet.Create; " + c.script +
                                               " T.Free; end."));
    }
}

// Three records of ID, NAZWA and KWOTA, the cursor on the last.
const char* kFill =
    "T.AddField('ID', 3); T.AddField('NAZWA', 1, 20); T.AddField('KWOTA', 6); T.Active := True;"
    "T.Append; T.FieldAsInteger['ID'] := 1; T.FieldAsString['NAZWA'] := 'Alfa'; T.FieldAsFloat['KWOTA'] := 1.5; T.Post;"
    "T.Append; T.FieldValue['ID'] := 2; T.FieldValue['NAZWA'] := 'beta'; T.FieldValue['KWOTA'] := 2; T.Post;"
    "T.Append; T.FieldAsString['ID'] := '3'; T.FieldAsString['NAZWA'] := 'Beta Gamma'; "
    "T.FieldAsString['KWOTA'] := '3,25'; T.Post;";

std::string With(const char* tail) { return std::string(kFill) + tail; }

TEST(MemDataSet, DefinitionsDefaultsAndTypeNames) {
    RunTable({
        {"a fresh object",
         "WriteLn(T.RecordCount, ' ', T.FieldCount, ' ', T.Active, ' [', T.FieldNames(0), '] ', T.FieldTypes('X'), ' ',"
         " T.IsEmpty, ' ', T.Eof);",
         "0 0 FALSE [] 0 TRUE TRUE\n"},
        {"a text field of 250 whose size a second AddField keeps",
         "T.AddField('A', 1); T.AddField('a', 1, 40); T.Active := True; T.Append;"
         " T.FieldAsString['A'] := StringOfChar('x', 300); T.Post;"
         " WriteLn(T.FieldCount, ' ', Length(T.FieldAsString['A']), ' ', T.FieldTypes('a'), ' ', T.FieldNames(0));",
         "1 250 1 A\n"},
        {"the size counts for text only",
         "T.AddField('A', 1, 3); T.AddField('B', 3, 2); T.Active := True; T.Append;"
         " T.FieldAsString['A'] := 'abcdef'; T.FieldAsInteger['B'] := 123456; T.Post;"
         " WriteLn(T.FieldAsString['A'], ' ', T.FieldAsInteger['B']);",
         "abc 123456\n"},
        {"type names",
         "WriteLn(T.FieldTypeToInteger('ftdatetime'), ' ', T.FieldTypeToInteger('xyz'), ' ',"
         " T.FieldTypeToInteger('FTGUID'), ' ', T.FieldTypeToInteger('ftUnknown'), ' ', T.FieldCount);",
         "11 1 35 0 0\n"},
        {"FieldNames outside the fields",
         "T.AddField('A', 1); WriteLn('[', T.FieldNames(-1), '][', T.FieldNames(1), '][', T.FieldNames(0), ']');",
         "[][][A]\n"},
        {"Init and DeInit change nothing",
         (With("T.Init(); T.DeInit(); WriteLn(T.RecordCount, ' ', T.FieldCount, ' ', T.FieldAsString['NAZWA'], ' ', "
               "T.Active);")),
         "3 3 Beta Gamma TRUE\n"},
        {"ClearData keeps the fields", With("T.ClearData; WriteLn(T.RecordCount, ' ', T.FieldCount, ' ', T.Active);"),
         "0 3 TRUE\n"},
        {"ClearFields removes them",
         With("T.ClearFields; WriteLn(T.RecordCount, ' ', T.FieldCount, ' ', T.Active, ' ', T.FieldExists('ID'));"),
         "0 0 FALSE FALSE\n"},
        {"closing discards the records",
         With("T.Active := False; WriteLn(T.RecordCount); T.Active := True; WriteLn(T.RecordCount, T.IsEmpty);"),
         "0\n0TRUE\n"},
    });
}

TEST(MemDataSet, CursorEditingAndTheStateErrors) {
    RunTable({
        {"walking forward and back",
         With("T.First; while not T.Eof do begin Write(T.FieldAsString['NAZWA'], '|'); T.Next; end; WriteLn;"
              " T.Last; WriteLn(T.Eof, ' ', T.FieldAsInteger['ID']); T.Prior; WriteLn(T.FieldAsInteger['ID']);"
              " T.Prior; T.Prior; WriteLn(T.FieldAsInteger['ID']);"),
         "Alfa|beta|Beta Gamma|\nTRUE 3\n2\n1\n"},
        {"edit, post and delete",
         With("T.First; T.Edit; T.FieldAsString['NAZWA'] := 'Zmieniona'; T.Post; T.First;"
              " WriteLn(T.FieldAsString['NAZWA']); T.Delete; WriteLn(T.RecordCount, ' ', T.FieldAsInteger['ID']);"
              " T.Last; T.Delete; WriteLn(T.RecordCount, ' ', T.FieldAsInteger['ID']); T.Delete;"
              " WriteLn(T.RecordCount, ' ', T.IsEmpty, ' ', VarIsNull(T.FieldValue['ID']));"),
         "Zmieniona\n2 2\n1 2\n0 TRUE TRUE\n"},
        {"moving posts the edited record",
         With("T.First; T.Edit; T.FieldAsInteger['ID'] := 10; T.Next; T.First; WriteLn(T.FieldAsInteger['ID']);"),
         "10\n"},
        {"posting without edit state", With("try T.Post; except WriteLn(ExceptionMessage); end;"),
         "Tabela nie jest w trybie edycji ani dopisywania rekordu.\n"},
        {"writing without edit state",
         With("try T.FieldAsString['NAZWA'] := 'x'; except WriteLn(ExceptionMessage); end;"
              " WriteLn(T.FieldAsString['NAZWA']);"),
         "Tabela nie jest w trybie edycji ani dopisywania rekordu.\nBeta Gamma\n"},
        {"adding a field to an open table",
         With("try T.AddField('NOWE', 1); except WriteLn(ExceptionMessage); end; WriteLn(T.FieldCount);"),
         "Nie można zmienić definicji pól otwartej tabeli.\n3\n"},
        {"opening without fields", "try T.Active := True; except WriteLn(ExceptionMessage); end; WriteLn(T.Active);",
         "Nie można otworzyć tabeli bez pól.\nFALSE\n"},
        {"moving on a closed table", "T.AddField('A', 1); try T.First; except WriteLn(ExceptionMessage); end;",
         "Nie można wykonać tej operacji na zamkniętej tabeli.\n"},
        {"a bad type code", "try T.AddField('A', 36); except WriteLn(ExceptionMessage); end; WriteLn(T.FieldCount);",
         "Nieznany typ pola: 36.\n0\n"},
        {"a text that is no integer",
         With("T.Edit; try T.FieldAsString['ID'] := 'abc'; except WriteLn(ExceptionMessage); end;"),
         "'abc' is not a valid integer value\n"},
    });
}

TEST(MemDataSet, FieldConversionsAndMissingFields) {
    RunTable({
        {"missing fields read empty, 0, 0.0 and Null and ignore writes",
         With("T.Edit; T.FieldAsString['BRAK'] := 'x'; T.FieldAsInteger['BRAK'] := 1; T.FieldAsFloat['BRAK'] := 1;"
              " T.FieldValue['BRAK'] := 1; T.Post;"
              " WriteLn('[', T.FieldAsString['BRAK'], '] ', T.FieldAsInteger['BRAK'], ' ', "
              "FloatToStr(T.FieldAsFloat['BRAK']), ' ',"
              " VarIsNull(T.FieldValue['BRAK']), ' ', T.FieldCount);"),
         "[] 0 0 TRUE 3\n"},
        {"numbers through text and back",
         With("T.Last; WriteLn(T.FieldAsString['KWOTA'], ' ', T.FieldAsInteger['KWOTA'], ' ', "
              "FloatToStr(T.FieldAsFloat['KWOTA']));"
              " T.First; WriteLn(T.FieldAsString['ID'], ' ', FloatToStr(T.FieldAsFloat['ID']), ' ', "
              "FloatToStr(T.FieldValue['KWOTA'] + 1));"),
         "3,25 3 3,25\n1 1 2,5\n"},
        {"letter case of field names",
         With("T.First; WriteLn(T.FieldAsString['nazwa'], ' ', T.FieldExists('Kwota'), ' ', T.FieldTypes('kwota'));"),
         "Alfa TRUE 6\n"},
        {"dates, times, Booleans and nulls",
         "T.AddField('D', 9); T.AddField('G', 10); T.AddField('DT', 11); T.AddField('B', 5); T.AddField('S', 1);"
         " T.Active := True; T.Append; T.FieldAsString['D'] := '24.12.2025'; T.FieldAsString['G'] := '13:45:10';"
         " T.FieldValue['DT'] := EncodeDate(2025, 1, 2) + EncodeTime(3, 4, 5, 0); T.FieldAsString['B'] := 'true';"
         " T.FieldAsString['S'] := ''; T.Post;"
         " WriteLn(T.FieldAsString['D'], '|', T.FieldAsString['G'], '|', T.FieldAsString['DT'], '|',"
         " T.FieldAsString['B'], '|', T.FieldAsInteger['B'], '|', VarIsNull(T.FieldValue['S']), '|', "
         "T.FieldAsString['S'], '|');"
         " T.Edit; T.FieldValue['D'] := Null; T.FieldValue['B'] := False; T.Post;"
         " WriteLn(VarIsNull(T.FieldValue['D']), ' ', T.FieldAsInteger['D'], ' ', T.FieldAsString['B']);",
         "24.12.2025|13:45:10|02.01.2025 03:04:05|True|1|FALSE||\nTRUE 0 False\n"},
    });
}

TEST(MemDataSet, LocateAndBookmarks) {
    RunTable({
        {"one field, exact",
         With("WriteLn(T.Locate('NAZWA', 'beta'), ' ', T.FieldAsInteger['ID'], ' ', T.Locate('NAZWA', 'BETA'), ' ',"
              " T.FieldAsInteger['ID']);"),
         "TRUE 2 FALSE 2\n"},
        {"case-insensitive, prefix and both",
         With("WriteLn(T.Locate('NAZWA', 'BETA', True), ' ', T.FieldAsInteger['ID']);"
              " WriteLn(T.Locate('NAZWA', 'Beta', False, True), ' ', T.FieldAsInteger['ID']);"
              " WriteLn(T.Locate('NAZWA', 'bet', True, True), ' ', T.FieldAsInteger['ID']);"
              " WriteLn(T.Locate('NAZWA', 'bet', False, False), ' ', T.FieldAsInteger['ID']);"),
         "TRUE 2\nTRUE 3\nTRUE 2\nFALSE 2\n"},
        {"several fields with an array",
         With("WriteLn(T.Locate('NAZWA;ID', VarArrayOf(['Beta Gamma', 3])), ' ', T.FieldAsInteger['ID']);"
              " WriteLn(T.Locate('nazwa ; KWOTA', VarArrayOf(['alfa', '1,5']), True), ' ', T.FieldAsInteger['ID']);"
              " WriteLn(T.Locate('NAZWA;ID', VarArrayOf(['Alfa', 2])), ' ', T.FieldAsInteger['ID']);"
              " WriteLn(T.Locate('ID', VarArrayOf([2])), ' ', T.FieldAsInteger['ID']);"),
         "TRUE 3\nTRUE 1\nFALSE 1\nTRUE 2\n"},
        {"an unknown field", With("try T.Locate('BRAK', 1); except WriteLn(ExceptionMessage); end;"),
         "Pole \"BRAK\" nie istnieje.\n"},
        {"a bookmark by ID",
         With("T.First; T.Next; T.SetBookmark; T.Last; WriteLn(T.GotoBookmark, ' ', T.FieldAsString['NAZWA']);"
              " T.Locate('ID', 2); T.Delete; WriteLn(T.GotoBookmark, ' ', T.FieldAsInteger['ID']);"),
         "TRUE beta\nFALSE 3\n"},
        {"without SetBookmark the bookmark is -1",
         With("WriteLn(T.GotoBookmark); T.First; T.Edit; T.FieldAsInteger['ID'] := -1; T.Post; T.Last;"
              " WriteLn(T.GotoBookmark, ' ', T.FieldAsString['NAZWA']);"),
         "FALSE\nTRUE Alfa\n"},
        {"SetBookmark without ID",
         "T.AddField('A', 1); T.Active := True; try T.SetBookmark; except WriteLn(ExceptionMessage); end;",
         "Brak pola ID!\n"},
    });
}

// A Currency crosses into a currency or BCD field and back as Delphi holds it, ten-thousandths in 64
// bits: a sum that a double would have drifted stays exact, a double stored in such a field reads
// back rounded half to even, and one too large for a Currency reads back as the double it is.
TEST(MemDataSet, CurrencyAndBcdFieldsGiveCurrencies) {
    Engine e;
    e.RegisterModules();
    EXPECT_EQ("6 TRUE 1 5 FALSE\n1234,5678 6 1234.5678\n6 0,0002 0,0004\n5 1E20\n",
              RunScript(e,
                        "var T: TMemDataSet; i: Integer; c, d: Currency; x: Double; v: Variant;"
                        " begin T := TMemDataSet.Create; T.AddField('C', 7); T.AddField('B', 8);"
                        " T.AddField('F', 6); T.Active := True; T.Append;"
                        " c := 0; x := 0; for i := 1 to 10 do begin c := c + 0.1; x := x + 0.1; end;"
                        " T.FieldValue['C'] := c; T.FieldValue['F'] := x; T.Post;"
                        " d := T.FieldValue['C']; v := T.FieldValue['F'];"
                        " WriteLn(VarType(T.FieldValue['C']), ' ', d = 1, ' ', T.FieldValue['C'], ' ', VarType(v),"
                        " ' ', v = 1);"
                        " T.Edit; d := 1234.5678; T.FieldValue['C'] := d; T.Post;"
                        " v := T.FieldValue['C']; d := v; WriteLn(v, ' ', VarType(v), ' ', d:0:4);"
                        " T.Edit; T.FieldAsFloat['B'] := 0.00025; T.FieldAsFloat['C'] := 0.00035; T.Post;"
                        " WriteLn(VarType(T.FieldValue['B']), ' ', T.FieldValue['B'], ' ', T.FieldValue['C']);"
                        " T.Edit; T.FieldAsFloat['C'] := 1E20; T.Post;"
                        " WriteLn(VarType(T.FieldValue['C']), ' ', T.FieldValue['C']);"
                        " T.Free; end."));
}

std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(MemDataSet, BlobsToAndFromFiles) {
    orvix::test::TempDir dir;
    std::string binary("PK\x03\x04\0\xff\r\n end", 12);
    const std::string source = dir.Write("zrodlo.bin", binary);
    const std::string target = dir.Write("cel.bin", "old content that is longer than the new one");
    Engine e;
    e.RegisterModules();
    const std::string script = std::string(kDeclarations) +
                               "begin T := TMemDataSet.Create; T.AddField('ID', 3); T.AddField('PLIK', 15);"
                               " T.Active := True; T.Append;"
                               " WriteLn(T.FieldLoadFromFile('PLIK', '" +
                               source + "'), T.FieldLoadFromFile('BRAK', '" + source +
                               "')); T.Post;"
                               " WriteLn(T.FieldSaveToFile('PLIK', '" +
                               target + "'), T.FieldSaveToFile('BRAK', '" + target +
                               "'));"
                               " T.Edit; try T.FieldLoadFromFile('PLIK', '" +
                               (dir.path / "brak.bin").string() +
                               "'); except WriteLn(ExceptionMessage); end; T.Post; T.Free; end.";
    EXPECT_EQ("TRUEFALSE\nTRUEFALSE\nNie można otworzyć pliku \"" + (dir.path / "brak.bin").string() + "\".\n",
              RunScript(e, script));
    EXPECT_EQ(binary, ReadFile(target));
}

TEST(MemDataSet, FieldSaveToFileOverAnUndeletableFileAnswersFalse) {
    orvix::test::TempDir dir;
    const std::string target = dir.Write("staly.txt", "keep");
    if (std::system(("chattr +i '" + target + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "chattr +i is not available on this file system";
    Engine e;
    e.RegisterModules();
    const std::string out = RunScript(e, std::string(kDeclarations) +
                                             "begin T := TMemDataSet.Create; T.AddField('A', 1); T.Active := True;"
                                             " T.Append; T.FieldAsString['A'] := 'nowe'; T.Post;"
                                             " WriteLn(T.FieldSaveToFile('A', '" +
                                             target + "')); T.Free; end.");
    ASSERT_EQ(0, std::system(("chattr -i '" + target + "'").c_str()));
    EXPECT_EQ("FALSE\n", out);
    EXPECT_EQ("keep", ReadFile(target));
}

}  // namespace orvix::scripting::memtable_test
