// TMemDataSet's CSV and HTML texts and files: exports compared whole with golden files, the CSV
// reader's cases, random tables through a round trip, and the file operations on real files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/rtl/Win1250.h"
#include "platform/script/Engine.h"
#include "scripting/MemDataSet.h"
#include "tests/scripting/ScriptRun.h"
#include "tests/support/Golden.h"
#include "tests/support/TempDir.h"

namespace orvix::scripting::memtable_text_test {

using script::Engine;

// Runs the body of a script (UTF-8 source) on a fresh table T and gives its output bytes as the
// script wrote them (Windows-1250, or UTF-8 where the script asked for it).
std::string RunOnTable(const std::string& body) {
    Engine e;
    e.RegisterModules();
    return test::RunScriptBytes(e,
                                "var T, U: TMemDataSet; s: String; i: Integer; begin T := TMemDataSet.Create;"
                                " U := TMemDataSet.Create; " +
                                    body + " T.Free; U.Free; end.");
}

std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

const char* kMixed =
    "T.AddField('ID', 3); T.AddField('NAZWA', 1); T.AddField('KWOTA', 6); T.AddField('DATA', 9);"
    " T.AddField('GODZ', 10); T.AddField('CHWILA', 11); T.AddField('OPIS', 16); T.Active := True;"
    " T.Append; T.FieldAsInteger['ID'] := 1; T.FieldAsString['NAZWA'] := 'Firma \"Alfa\"; sp. z o.o.';"
    " T.FieldAsFloat['KWOTA'] := 1234.5; T.FieldValue['DATA'] := EncodeDate(2025, 12, 24);"
    " T.FieldValue['GODZ'] := EncodeTime(8, 5, 9, 0); T.FieldValue['CHWILA'] := EncodeDate(2026, 1, 2) + "
    "EncodeTime(13, 14, 15, 0);"
    " T.FieldAsString['OPIS'] := 'wiersz 1'#13#10'wiersz 2 <b>&</b>'; T.Post;"
    " T.Append; T.FieldAsInteger['ID'] := 2; T.FieldAsString['NAZWA'] := 'Zażółć'; T.Post;";

TEST(MemDataSetText, CsvExportsMatchTheirGoldenTexts) {
    struct Case {
        const char* golden;
        std::string body;
    };
    const std::vector<Case> cases = {
        {"memdataset/example.csv",
         "T.AddField('A', 1); T.AddField('B', 6); T.Active := True; T.Append; T.FieldAsString['A'] := 'x y';"
         " T.FieldAsFloat['B'] := 2.5; T.Post; Write(T.ToCSV);"},
        {"memdataset/unquoted.csv",
         "T.AddField('A', 1); T.AddField('N', 3); T.AddField('Z', 1); T.Active := True; T.CSVQuoteStrings := False;"
         " T.Append; T.FieldAsString['A'] := 'x y'; T.FieldAsInteger['N'] := 12; T.FieldAsString['Z'] := 'a;b'; T.Post;"
         " T.Append; T.FieldAsString['A'] := 'q\"t'; T.FieldAsInteger['N'] := -3; T.FieldAsString['Z'] := 'bez'; "
         "T.Post;"
         " Write(T.ToCSV);"},
        // Nulls of numbers and dates format as 0, a CR LF pair in a value becomes LF, the float a point.
        {"memdataset/mixed.csv", std::string(kMixed) + " Write(T.ToCSV);"},
        {"memdataset/mixed_patterns.csv",
         std::string(kMixed) +
             " T.CSVSeparator := ','; T.CSVQuote := ''''; T.CSVDateFormat := 'dd/mm/yy'; T.CSVTimeFormat := 'hh.nn';"
             " T.CSVFloatFormat := '#,##0.00'; T.CSVCRLFReplacement := ''; T.CSVExportHeaders := False;"
             " T.Headers['NAZWA'] := 'Nazwa firmy'; Write(T.ToCSV('KWOTA NAZWA,CHWILA'));"},
        {"memdataset/headers_only_utf8.csv",
         "T.AddField('A', 1); T.AddField('B', 3); T.Active := True; T.Headers['a'] := 'Zażółć gęślą';"
         " Write(T.ToCSV('', True));"},
        // Commas, blanks, quotes and repeats; unknown names dropped.
        {"memdataset/selection.csv",
         "T.AddField('A', 1); T.AddField('B C', 1); T.AddField('D,E', 1); T.Active := True; T.Append;"
         " T.FieldAsString['A'] := '1'; T.FieldAsString['B C'] := '2'; T.FieldAsString['D,E'] := '3'; T.Post;"
         " Write(T.ToCSV(' \"D,E\" A,,BRAK \"B C\" a '));"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        EXPECT_TRUE(orvix::test::MatchesGolden(c.golden, RunOnTable(c.body)));
    }
    EXPECT_EQ("[][]", RunOnTable("Write('[', T.ToCSV, ']'); T.AddField('A', 1); Write('[', T.ToCSV, ']');"));
}

TEST(MemDataSetText, HtmlPagesMatchTheirGoldenTexts) {
    EXPECT_TRUE(orvix::test::MatchesGolden(
        "memdataset/all_options.html",
        RunOnTable(
            std::string(kMixed) +
            " T.HTMLInternalCSS := 'td {color: red}'; T.HTMLExternalCSS := 'style.css'; T.HTMLInternalJS := 'var x = "
            "1;';"
            " T.HTMLExternalJS := 'app.js'; T.HTMLPrefix := '<h1>Lista</h1>'; T.HTMLSufix := '<p>Koniec</p>';"
            " T.HTMLDateFormat := 'dd.mm.yyyy'; T.HTMLFloatFormat := '0.00'; T.Headers['NAZWA'] := '<i>Nazwa</i>';"
            " Write(T.ToHTML);")));
    EXPECT_TRUE(orvix::test::MatchesGolden(
        "memdataset/empty_1250.html", RunOnTable("T.AddField('A', 1); T.AddField('B', 1); T.Active := True; T.HTMLUTF8 "
                                                 ":= False; T.HTMLExportHeaders := False;"
                                                 " T.HTMLEmpty := 'Brak <b>danych</b>'; Write(T.ToHTML('A B A'));")));
    EXPECT_EQ("[]", RunOnTable("T.AddField('A', 1); Write('[', T.ToHTML, ']');"));
}

TEST(MemDataSetText, FromCsvCases) {
    struct Case {
        const char* name;
        std::string body;
        std::string expected;
    };
    const std::string dump =
        " Write(i, ':', T.FieldCount, ':'); for i := 0 to T.FieldCount - 1 do Write(T.FieldNames(i), ','); WriteLn;"
        " T.First; while not T.Eof do begin for i := 0 to T.FieldCount - 1 do"
        " Write('<', T.FieldAsString[T.FieldNames(i)], '>'); WriteLn; T.Next; end;";
    const std::vector<Case> cases = {
        {"a rebuild from ToCSV",
         "U.AddField('A', 1); U.AddField('B', 6); U.Active := True; U.Append; U.FieldAsString['A'] := 'x y';"
         " U.FieldAsFloat['B'] := 2.5; U.Post; s := U.ToCSV; i := T.FromCSV(s);" +
             dump + " WriteLn(T.ToCSV = s);",
         "1:2:A,B,\n<x y><2.500000>\nTRUE\n"},
        {"a blank line ends the input", "i := T.FromCSV('A;B'#13#10'1;2'#13#10#13#10'3;4'#13#10);" + dump,
         "1:2:A,B,\n<1><2>\n"},
        {"ids from 0", "i := T.FromCSV('A'#13#10'a'#13#10'b'#13#10'c', 0, True);" + dump,
         "3:2:ID,A,\n<0><a>\n<1><b>\n<2><c>\n"},
        {"a table with fields reads the header as data",
         "T.AddField('A', 1); T.AddField('N', 3); i := T.FromCSV('A;N'#13#10'x;5');" + dump +
             " T.ClearData; i := T.FromCSV('A;N'#13#10'x;5', 1);" + dump,
         "2:2:A,N,\n<A><0>\n<x><5>\n1:2:A,N,\n<x><5>\n"},
        {"typed fields and a bad date",
         "T.AddField('D', 9); T.AddField('F', 6); T.AddField('C', 7); T.AddField('G', 10); T.AddField('B', 5);"
         " T.AddField('DT', 11); T.CSVDateFormat := 'yyyy-mm-dd'; T.CSVDateSeparator := '-';"
         " i := T.FromCSV('2025-12-24;1 234,5;2.25;12:30:00;1;2026-01-02 03:04:05'#13#10'nie-data;x;;;0;');" +
             dump +
             " T.Last; WriteLn(FloatToStr(T.FieldAsFloat['D']), ' ', VarIsNull(T.FieldValue['C']), ' ', "
             "VarIsNull(T.FieldValue['G']));",
         "2:6:D,F,C,G,B,DT,\n<24.12.2025><1234,5><2,25><12:30:00><True><02.01.2026 03:04:05>\n"
         "<30.12.1899><0><0><00:00:00><False><>\n0 FALSE FALSE\n"},
        {"FIELD names for blank and repeated labels", "i := T.FromCSV(' A ;; a ;B;'#13#10'1;2;3;4;5;6');" + dump,
         "1:4:A,FIELD1,FIELD2,B,\n<1><2><3><4>\n"},
        {"quotes doubled, unclosed and blanks",
         "i := T.FromCSV('A;B;C'#13#10'  \"x\"\"y\" ; b c ;\"nie zamknięty; dalej'#13#10'\"\";;z');" + dump,
         "2:3:A,B,C,\n<x\"y><b c ><nie zamknięty; dalej>\n<><><z>\n"},
        {"the position of an error",
         "T.AddField('A', 1); T.AddField('N', 25); try T.FromCSV('A;N'#13#10'a;1'#13#10'b;abc', 1);"
         " except WriteLn(ExceptionMessage); end; WriteLn(T.RecordCount);",
         "[2,1] 'abc' is not a valid integer value\n1\n"},
        {"blank input", "try T.FromCSV('  '#13#10); except WriteLn(ExceptionMessage); end;", "Brak danych w pliku!\n"},
        {"an empty date separator stops the import",
         "T.CSVDateSeparator := ''; try T.FromCSV('A'#13#10'1'); except WriteLn(ExceptionMessage); end;",
         "[-1,-1] Pusty separator daty CSV.\n"},
        {"UTF-8 input", "i := T.FromCSV(#$C5#$BC#$C3#$B3#$C5#$82#$C4#$87#13#10'x', 0, False, True);" + dump,
         "1:1:żółć,\n<x>\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, Win1250ToUtf8(RunOnTable(c.body)));
    }
}

TEST(MemDataSetText, TheLineParserNeverReadsPastTheEnd) {
    struct Case {
        std::string line;
        std::vector<std::string> values;
    };
    const std::vector<Case> cases = {
        {"a;b;", {"a", "b"}},
        {"a;;b", {"a", "", "b"}},
        {";", {""}},
        {"\"", {""}},
        {"\"a\"\"", {"a\""}},
        {"  x  ;\t y", {"x  ", "y"}},
        {std::string("a\0b;c", 5), {"a"}},
        {"\"a\"b;c", {"a", "b", "c"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(c.values, MemDataSet::ParseCSVLine(c.line, '"', ';'));
    }
}

// Random text tables out and back in give the same text. CR comes only in CR LF pairs: the export
// turns a pair into LF in one pass, so a lone CR before a pair would leave a line break behind.
TEST(MemDataSetText, RandomTablesSurviveARoundTrip) {
    const std::vector<std::string> alphabet = {"a",  "b",    " ",    ";",    "\"",   "'",  ",",   ".",
                                               "\t", "\xB9", "\xEA", "\x9C", "\x8C", "\n", "\r\n"};
    for (unsigned seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        MemDataSet out;
        const int columns = 1 + static_cast<int>(rng() % 5);
        for (int c = 0; c < columns; ++c) out.table.AddField("K" + std::to_string(c), ftString, 1024);
        out.table.Open();
        const int rows = static_cast<int>(rng() % 8);
        for (int r = 0; r < rows; ++r) {
            out.table.Append();
            for (int c = 0; c < columns; ++c) {
                std::string value;
                const size_t length = rng() % 12;
                for (size_t k = 0; k < length; ++k) value += alphabet[rng() % alphabet.size()];
                out.table.SetAsString(c, value);
            }
            out.table.Post();
        }
        const std::string csv = out.ToCSV("", false);
        MemDataSet in;
        EXPECT_EQ(rows, in.FromCSV(csv, 0, false, false));
        EXPECT_EQ(csv, in.ToCSV("", false));
    }
}

TEST(MemDataSetText, FilesAreWrittenAndRead) {
    orvix::test::TempDir dir;
    const std::string page = (dir.path / "strona.html").string();
    const std::string none = (dir.path / "brak.csv").string();
    const std::string csv = (dir.path / "dane.csv").string();
    const std::string fill =
        "T.AddField('A', 1); T.AddField('B', 3); T.Active := True; T.Append; T.FieldAsString['A'] := 'Łódź';"
        " T.FieldAsInteger['B'] := 7; T.Post;";
    EXPECT_EQ("FALSE TRUE TRUE\n", RunOnTable(fill + " WriteLn(T.SaveToFile('" + none + "', 2), ' ', T.SaveToFile('" +
                                              page + "', 1), ' ', T.SaveToFile('" + csv + "'));"));
    EXPECT_FALSE(std::filesystem::exists(none));
    const std::string html = ReadFile(page);
    EXPECT_NE(std::string::npos, html.find("<meta charset=\"utf-8\">"));
    EXPECT_NE(std::string::npos, html.find("<td>Łódź</td><td>7</td>"));
    EXPECT_EQ(Utf8ToWin1250("\"A\";\"B\";\r\n\"Łódź\";\"7\";\r\n"), ReadFile(csv));

    // Back in through LoadFromFile, with the current settings.
    EXPECT_EQ("TRUE 1 Łódź\n", Win1250ToUtf8(RunOnTable("WriteLn(T.LoadFromFile('" + csv +
                                                        "'), ' ', T.RecordCount, ' ',"
                                                        " T.FieldAsString['A']);")));
    EXPECT_EQ("FALSE 0\n", RunOnTable("WriteLn(T.LoadFromFile('" + csv + "', 1), ' ', T.FieldCount);"));
    EXPECT_EQ("Plik \"" + none + "\" nie istnieje!\n",
              Win1250ToUtf8(RunOnTable("try T.LoadFromFile('" + none +
                                       "'); except WriteLn(ExceptionMessage); end;"
                                       " try T.LoadFromFileCSV('" +
                                       none + "'); except end;")));

    // A file another process holds locked: the child takes the lock, says so, and keeps it until
    // the parent writes back.
    int ready[2], release[2];
    ASSERT_EQ(0, ::pipe(ready));
    ASSERT_EQ(0, ::pipe(release));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = ::open(csv.c_str(), O_RDONLY | O_CLOEXEC);
        char done = (fd >= 0 && ::flock(fd, LOCK_EX) == 0) ? 'y' : 'n';
        if (::write(ready[1], &done, 1) != 1) ::_exit(1);
        if (::read(release[0], &done, 1) != 1) ::_exit(1);
        ::_exit(0);
    }
    char taken = 0;
    ASSERT_EQ(1, ::read(ready[0], &taken, 1));
    const std::string locked =
        Win1250ToUtf8(RunOnTable("try T.LoadFromFile('" + csv + "'); except WriteLn(ExceptionMessage); end;"));
    ASSERT_EQ(1, ::write(release[1], "x", 1));
    int status = 0;
    ::waitpid(child, &status, 0);
    for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
    ASSERT_EQ('y', taken);
    EXPECT_EQ("Nie można uzyskać dostępu do pliku \"" + csv + "\"!\n", locked);
}

TEST(MemDataSetText, LoadFromFileCsvInOtherCodePages) {
    orvix::test::TempDir dir;
    const std::string utf8 = dir.Write("utf8.csv", "Imię|Miasto\nZofia|'Łódź|Kraków'\nJan|Kęty\n");
    const std::string bad = dir.Write("zly.csv", "A|B\n\xC5\x28|x\n");
    EXPECT_EQ("2 | ' 3 Łódź|Kraków Kęty 1,0\n",
              Win1250ToUtf8(
                  RunOnTable("i := T.LoadFromFileCSV('" + utf8 +
                             "', #10, '|', '''', True, 65001);"
                             " T.First; s := T.FieldAsString['Miasto']; T.Last;"
                             " WriteLn(i, ' ', T.CSVSeparator, ' ', T.CSVQuote, ' ', T.FieldCount, ' ', s, ' ',"
                             " T.FieldAsString['Miasto'], ' ', T.FieldAsString['ID'], ',', T.FieldValue['ID'] - 1);")));
    EXPECT_EQ("W czasie konwersji (65001 -> 1250) wystąpił błąd!\n0\n",
              Win1250ToUtf8(RunOnTable("try T.LoadFromFileCSV('" + bad +
                                       "', #10, '|', '\"', False, 65001);"
                                       " except WriteLn(ExceptionMessage); end; WriteLn(T.FieldCount);")));
}

TEST(MemDataSetText, SaveToFileOverAnUndeletableFileAnswersFalse) {
    orvix::test::TempDir dir;
    const std::string target = dir.Write("staly.csv", "keep");
    if (std::system(("chattr +i '" + target + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "chattr +i is not available on this file system";
    const std::string out =
        RunOnTable("T.AddField('A', 1); T.Active := True; WriteLn(T.SaveToFile('" + target + "'));");
    ASSERT_EQ(0, std::system(("chattr -i '" + target + "'").c_str()));
    EXPECT_EQ("FALSE\n", out);
    EXPECT_EQ("keep", ReadFile(target));
}

}  // namespace orvix::scripting::memtable_text_test
