// data_export_view: formats and file names, the three layouts byte for byte, overwriting only a
// regular file, the default columns, the failures, and every layout read back by Debian's Python
// parsers (csv, json, xml.etree) for hostile values.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ai/data/tools/AIDataExport.h"
#include "ai/data/tools/AIDataTools.h"
#include "platform/rtl/Win1250.h"
#include "tests/ai/data/tools/DataToolsTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/Program.h"

namespace orvix::testing {
namespace {

namespace fs = std::filesystem;

class DataToolExport : public DataToolsSuite {
protected:
    TAIToolDataExportView export_tool{ToolTestViews()};

    ToolOutcome Export(const std::string& args, int operator_id = kAdmin) {
        return Run(export_tool, operator_id, args);
    }
    std::string File(const std::string& name) { return test::ReadFile(work_dir.path / name); }
};

TEST_F(DataToolExport, FormatsAndFileNames) {
    struct Case {
        const char* name;
        std::string args;  // after {"view":"firmy","columns":["ID"]
        bool bypass_schema;
        const char* filename;
        const char* format;
        const char* starts;
    };
    const Case kCases[] = {
        {"the default", "", false, "firmy.csv", "csv", "\"ID\"\r\n"},
        {"format in capitals", R"(,"format":"XML")", true, "firmy.xml", "xml", "<?xml version"},
        {"an unknown format", R"(,"format":"pdf")", true, "firmy.csv", "csv", "\"ID\"\r\n"},
        {"json without an extension", R"(,"format":"json","filename":"dane")", false, "dane.json", "json",
         "[\r\n  {\"ID\": "},
        {"the extension in capitals", R"(,"format":"json","filename":"dane.JSON")", false, "dane.JSON", "json", "["},
        {"another extension", R"(,"filename":" dane.txt ")", false, "dane.txt.csv", "csv", "\"ID\""},
        {"a blank name", R"(,"format":"xml","filename":"  ")", false, "firmy.xml", "xml", "<?xml"},
        {"a Polish name", R"(,"filename":"zażółć")", false, "zażółć.csv", "csv", "\"ID\""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string args = R"({"view":"firmy","columns":["ID"])" + c.args + "}";
        ToolOutcome o = c.bypass_schema ? Direct<TAIToolDataExportViewArgs>(export_tool, kAdmin, args) : Export(args);
        ASSERT_FALSE(o.is_error) << o.text;
        EXPECT_EQ(c.filename, o.Str("filename"));
        EXPECT_EQ(c.format, o.Str("format"));
        EXPECT_EQ(0u, File(c.filename).find(c.starts)) << File(c.filename);
        EXPECT_EQ("<none>", o.Json("path"));
    }
    // A name that the work-directory rule refuses fails the call with the rule's text.
    ToolOutcome o = Export(R"({"view":"firmy","filename":"../poza"})");
    EXPECT_TRUE(o.is_error);
    EXPECT_EQ(
        "Nazwa pliku nie może zawierać \"\\\" ani \"/\" - katalog roboczy jest płaski, bez podkatalogów, użyj "
        "samej nazwy pliku.",
        o.text);
    // The local client gets the full path.
    o = Run(export_tool, kAdmin, R"({"view":"firmy","columns":["ID"],"filename":"pelna"})", true);
    EXPECT_EQ(work_dir.path.string() + "/pelna.csv", o.Str("path"));
}

TEST_F(DataToolExport, TheThreeLayoutsByteForByte) {
    const std::string query = R"({"view":"firmy","columns":["ID","PELNANAZWA","NIP"],)"
                              R"("filters":[{"column":"ID","op":"in","values":["1","2"]}])";
    ToolOutcome o = Export(query + "}");
    ASSERT_FALSE(o.is_error) << o.text;
    EXPECT_EQ(R"({"filename":"firmy.csv","format":"csv","rowCount":2,"columnCount":3,"truncated":false,)"
              R"("columns":["ID","PELNANAZWA","NIP"]})",
              std::string(TlkJSON::AsString(o.Result())));
    // Windows-1250 bytes, every value quoted, an empty one as "".
    EXPECT_EQ(Utf8ToWin1250("\"ID\";\"PELNANAZWA\";\"NIP\"\r\n"
                            "\"1\";\"ALFA SPÓŁKA Z O.O.\";\"123-456-78-90\"\r\n"
                            "\"2\";\"Beta Handel\";\"\"\r\n"),
              File("firmy.csv"));

    ASSERT_FALSE(Export(query + R"(,"format":"json"})").is_error);
    EXPECT_EQ(
        "[\r\n"
        "  {\"ID\": 1, \"PELNANAZWA\": \"ALFA SPÓŁKA Z O.O.\", \"NIP\": \"123-456-78-90\"},\r\n"
        "  {\"ID\": 2, \"PELNANAZWA\": \"Beta Handel\", \"NIP\": null}\r\n"
        "]\r\n",
        File("firmy.json"));

    ASSERT_FALSE(Export(query + R"(,"format":"xml"})").is_error);
    EXPECT_EQ(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
        "<resultset view=\"firmy\" rows=\"2\">\r\n"
        "  <row>\r\n"
        "    <ID>1</ID>\r\n"
        "    <PELNANAZWA>ALFA SPÓŁKA Z O.O.</PELNANAZWA>\r\n"
        "    <NIP>123-456-78-90</NIP>\r\n"
        "  </row>\r\n"
        "  <row>\r\n"
        "    <ID>2</ID>\r\n"
        "    <PELNANAZWA>Beta Handel</PELNANAZWA>\r\n"
        "    <NIP></NIP>\r\n"
        "  </row>\r\n"
        "</resultset>\r\n",
        File("firmy.xml"));

    // No rows: the header line, an empty array, an empty result set.
    const std::string none = R"({"view":"firmy","columns":["ID"],"filters":[{"column":"ID","op":"eq","values":["0"]}])";
    ASSERT_FALSE(Export(none + R"(,"filename":"nic"})").is_error);
    EXPECT_EQ("\"ID\"\r\n", File("nic.csv"));
    ASSERT_FALSE(Export(none + R"(,"filename":"nic","format":"json"})").is_error);
    EXPECT_EQ("[\r\n]\r\n", File("nic.json"));
    ASSERT_FALSE(Export(none + R"(,"filename":"nic","format":"xml"})").is_error);
    EXPECT_EQ("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<resultset view=\"firmy\" rows=\"0\">\r\n</resultset>\r\n",
              File("nic.xml"));
}

TEST_F(DataToolExport, OverwritesARegularFileButNeverThroughALink) {
    work_dir.Write("firmy.csv", "stara zawartość, dłuższa niż nowy plik ... ... ... ... ... ... ... ... ... ...");
    ToolOutcome o = Export(R"({"view":"firmy","columns":["ID"],"filters":[{"column":"ID","op":"eq","values":["1"]}]})");
    ASSERT_FALSE(o.is_error) << o.text;
    EXPECT_EQ("\"ID\"\r\n\"1\"\r\n", File("firmy.csv"));

    test::TempDir outside("orvix-datatools-outside");
    const std::string target = outside.Write("cel.csv", "nie ruszaj");
    fs::create_symlink(target, work_dir.path / "na_zewnatrz.csv");
    const std::string inside = work_dir.Write("wewnatrz.txt", "też nie");
    fs::create_symlink(inside, work_dir.path / "link.csv");
    fs::create_directory(work_dir.path / "katalog.csv");
    struct Case {
        const char* name;
        const char* file;
        std::string error;
    };
    const Case kCases[] = {
        {"a link out of the directory", "na_zewnatrz", "Nazwa pliku wychodzi poza katalog roboczy."},
        {"a link inside it", "link",
         "Nie można zapisać pliku \"link.csv\": w katalogu roboczym jest pod tą nazwą dowiązanie symboliczne - podaj "
         "inną nazwę pliku."},
        {"a folder", "katalog",
         "Nie można zapisać pliku \"katalog.csv\": pod tą nazwą jest w katalogu roboczym katalog albo plik specjalny "
         "- podaj inną nazwę pliku."},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        o = Export(std::string(R"({"view":"firmy","columns":["ID"],"filename":")") + c.file + "\"}");
        EXPECT_TRUE(o.is_error);
        EXPECT_EQ(c.error, o.text);
    }
    EXPECT_EQ("nie ruszaj", test::ReadFile(target));
    EXPECT_EQ("też nie", test::ReadFile(inside));
    EXPECT_TRUE(fs::is_symlink(work_dir.path / "link.csv"));
}

TEST_F(DataToolExport, ColumnsRightsAndFailures) {
    const std::string selectable = R"(["ID","PELNANAZWA","SKROTNAZWY","MIASTO","NIP","PROWADZACY","IDMANAGERA",)"
                                   R"("DATAWPISU","UWAGI",)";
    // Without "columns": every selectable column the operator may use, in definition order.
    ToolOutcome o = Export(R"({"view":"kontrahenci"})", kOperatorA);
    ASSERT_FALSE(o.is_error) << o.text;
    EXPECT_EQ(selectable + R"("LINK"])", o.Json("columns"));
    o = Export(R"({"view":"kontrahenci","filename":"admin"})", kAdmin);
    EXPECT_EQ(selectable + R"("LICZBAFAKTUR","LINK"])", o.Json("columns"));
    EXPECT_EQ("4", o.Json("rowCount"));
    EXPECT_EQ("11", o.Json("columnCount"));
    // Aggregates without columns: one summary row, not truncated at limit 1.
    o = Export(R"({"view":"kontrahenci","aggregates":[{"func":"count"}],"limit":1})");
    ASSERT_FALSE(o.is_error) << o.text;
    EXPECT_EQ(R"(["COUNTROWS"])", o.Json("columns"));
    EXPECT_EQ("false", o.Json("truncated"));
    EXPECT_EQ("\"COUNTROWS\"\r\n\"4\"\r\n", File("kontrahenci.csv"));
    o = Export(R"({"view":"kontrahenci","columns":["ID"],"limit":2})");
    EXPECT_EQ("true", o.Json("truncated"));

    struct Case {
        const char* name;
        int operator_id;
        const char* args;
        std::string error;
    };
    const Case kCases[] = {
        {"no column for the operator", kOperatorA, R"({"view":"sejf"})",
         "Widok \"sejf\" nie ma ani jednej kolumny dostępnej dla tego operatora."},
        {"no export right", kOperatorA, R"({"view":"zalaczniki"})",
         "Brak uprawnienia do eksportu rejestru \"Załączniki\". Dane z tego widoku możesz przeglądać, ale nie wolno Ci "
         "zapisać ich do pliku."},
        {"a hidden view", kOperatorA, R"({"view":"fakhead"})", "Nieznany widok \"fakhead\"."},
        {"the compiler's text", kAdmin, R"({"view":"firmy","columns":["NIEMA"]})", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        o = Export(c.args, c.operator_id);
        EXPECT_TRUE(o.is_error);
        if (!c.error.empty()) {
            EXPECT_EQ(c.error, o.text);
        }
    }

    // An execution error: the hint, or the SQL when the operator's parameter shows it.
    const std::string failing = R"({"view":"firmy","columns":["ZLY"],"filename":"zly"})";
    o = Export(failing);
    ASSERT_TRUE(o.is_error);
    EXPECT_NE(std::string::npos, o.text.find("\r\n(Kod SQL zapytania jest ukryty")) << o.text;
    EXPECT_FALSE(fs::exists(work_dir.path / "zly.csv"));
    SetShowSQL(kAdmin, true);
    o = Export(failing);
    EXPECT_NE(std::string::npos, o.text.find("\r\nSQL: SELECT FIRST 5000")) << o.text;
    o = Export(R"({"view":"firmy","columns":["ID"],"limit":3})");
    EXPECT_EQ(0u, o.Str("sql").find("SELECT FIRST 3")) << o.Str("sql");
    SetShowSQL(kAdmin, false);
}

TEST_F(DataToolExport, AWriteFailureIsTheCallsError) {
    // The process may write no file beyond 64 bytes for the call: the export is larger.
    struct rlimit saved {};
    ASSERT_EQ(0, ::getrlimit(RLIMIT_FSIZE, &saved));
    auto previous = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 64;
    ASSERT_EQ(0, ::setrlimit(RLIMIT_FSIZE, &small));
    ToolOutcome o = Export(R"({"view":"kontrahenci","columns":["ID","PELNANAZWA","SKROTNAZWY"]})");
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, previous);
    EXPECT_TRUE(o.is_error);
    EXPECT_EQ("Nie można zapisać pliku \"kontrahenci.csv\": File too large", o.text);
    // A cut file would pass for the whole export.
    EXPECT_FALSE(fs::exists(work_dir.path / "kontrahenci.csv"));
}

// ---- the files read back by other parsers ----

// Python's reading of a file, as canonical JSON text of our writer.
std::string ReadBack(const std::string& kind, const fs::path& file) {
    std::string output;
    int code = test::RunProgram(
        {"/usr/bin/python3", test::SourcePath("tests/ai/data/tools/read_export.py"), kind, file.string()}, &output,
        30000, false);
    EXPECT_EQ(0, code) << output;
    auto tree = TlkJSON::ParseJsonUtf8(output);
    EXPECT_NE(nullptr, tree) << output;
    return tree ? std::string(TlkJSON::AsString(tree.get())) : output;
}

std::string Canonical(const std::string& json) {
    auto tree = TlkJSON::ParseJsonUtf8(json);
    EXPECT_NE(nullptr, tree) << json;
    return tree ? std::string(TlkJSON::AsString(tree.get())) : json;
}

class DataToolExportParsers : public DataToolExport {
protected:
    void SetUp() override {
        DataToolExport::SetUp();
        const std::string upsert =
            "UPDATE OR INSERT INTO KONTRAHENT (ID, PELNANAZWA, NIP, USUNIETY) VALUES (?, ?, ?, 0) "
            "MATCHING (ID)";
        Exec(upsert, {"900",
                      Utf8ToWin1250("Cudzysłów \"x\" i ; średnik\r\nnowa linia ]]> </PELNANAZWA> & &amp; ' <a> "
                                    "tab\tkoniec"),
                      std::string("\x01\x1f;\"", 4)});
        Exec(upsert, {"901", Utf8ToWin1250("ĄĘŁŃÓŚŹŻ ąęłńóśźż \\ /"), "1,5"});
    }
};

TEST_F(DataToolExportParsers, EveryLayoutReadsBackAsTheRowTexts) {
    const std::string query = R"({"view":"firmy","columns":["ID","PELNANAZWA","NIP"],"filename":"wrogie",)"
                              R"("filters":[{"column":"ID","op":"in","values":["900","901"]}])";
    // JSON escapes of the row texts.
    const std::string v900 =
        R"("Cudzysłów \"x\" i ; średnik\r\nnowa linia ]]> </PELNANAZWA> & &amp; ' <a> tab\tkoniec")";
    const std::string v901 = R"("ĄĘŁŃÓŚŹŻ ąęłńóśźż \\ /")";

    ASSERT_FALSE(Export(query + "}").is_error);
    EXPECT_EQ(Canonical(R"([["ID","PELNANAZWA","NIP"],["900",)" + v900 + R"(,"\u0001\u001f;\""],["901",)" + v901 +
                        R"(,"1,5"]])"),
              ReadBack("csv", work_dir.path / "wrogie.csv"));

    ASSERT_FALSE(Export(query + R"(,"format":"json"})").is_error);
    EXPECT_EQ(Canonical(R"([[["ID",{"number":"900"}],["PELNANAZWA",)" + v900 + R"(],["NIP","\u0001\u001f;\""]],)" +
                        R"([["ID",{"number":"901"}],["PELNANAZWA",)" + v901 + R"(],["NIP","1,5"]]])"),
              ReadBack("json", work_dir.path / "wrogie.json"));

    // XML keeps tab, line feed and carriage return and drops the other control characters.
    ASSERT_FALSE(Export(query + R"(,"format":"xml"})").is_error);
    EXPECT_EQ(Canonical(R"({"root":"resultset","attributes":{"view":"firmy","rows":"2"},"rows":[)"
                        R"([["ID","900"],["PELNANAZWA",)" +
                        v900 + R"(],["NIP",";\""]],[["ID","901"],["PELNANAZWA",)" + v901 + R"(],["NIP","1,5"]]]})"),
              ReadBack("xml", work_dir.path / "wrogie.xml"));

    // A decimal comma becomes a JSON number; a text in an integer column stays a text, so the file
    // still reads; the Boolean kind is true or false.
    ASSERT_FALSE(Export(R"({"view":"typy","format":"json","columns":["ID","PRZECINEK","TEKSTINT","PRAWDA","FALSZ"],)"
                        R"("filters":[{"column":"ID","op":"eq","values":["1"]}]})")
                     .is_error);
    EXPECT_EQ(
        "[\r\n  {\"ID\": 1, \"PRZECINEK\": 1.5, \"TEKSTINT\": \"abc\", \"PRAWDA\": true, \"FALSZ\": false}\r\n]\r\n",
        File("typy.json"));
    EXPECT_EQ(Canonical(R"([[["ID",{"number":"1"}],["PRZECINEK",{"number":"1.5"}],["TEKSTINT","abc"],)"
                        R"(["PRAWDA",true],["FALSZ",false]]])"),
              ReadBack("json", work_dir.path / "typy.json"));
}

// Column names no view of the tests can give (the database refuses them as aliases) go through the
// layouts themselves.
TEST(DataToolExportLayouts, ElementNamesAndControlCharacters) {
    EXPECT_EQ("_1KOL", AIDataXmlElementName("1KOL"));
    EXPECT_EQ("KOLUMNA", AIDataXmlElementName(""));
    EXPECT_EQ("_a_b_", AIDataXmlElementName("_a b-"));
    EXPECT_EQ("____", AIDataXmlElementName(Utf8ToWin1250("żółć")));
    EXPECT_EQ("Ab9", AIDataXmlElementName("Ab9"));

    const std::vector<TAIDataOutColumn> columns = {
        {"1KOL", ft::kString}, {"KWOTA", ft::kFloat}, {"\"Q\"", ft::kString}};
    std::vector<TStringList> rows(2);
    rows[0].Add("1KOL=" + std::string("a\x01\x02\x08\t\n\r\x0c\x1f z", 11));
    rows[0].Add("KWOTA=-0,5");
    rows[0].Add("\"Q\"=\\\"");
    rows[1].Add("KWOTA=1E5");
    test::TempDir dir("orvix-datatools-layouts");
    dir.Write("w.csv", AIDataExportText(TAIDataExportFormat::kCsv, "v", columns, rows));
    dir.Write("w.json", AIDataExportText(TAIDataExportFormat::kJson, "v", columns, rows));
    dir.Write("w.xml", AIDataExportText(TAIDataExportFormat::kXml, "v\"<&>", columns, rows));
    EXPECT_EQ(
        Canonical(R"([["1KOL","KWOTA","\"Q\""],["a\u0001\u0002\b\t\n\r\f\u001f z","-0,5","\\\""],["","1E5",""]])"),
        ReadBack("csv", dir.path / "w.csv"));
    EXPECT_EQ(Canonical(R"([[["1KOL","a\u0001\u0002\b\t\n\r\f\u001f z"],["KWOTA",{"number":"-0.5"}],["\"Q\"","\\\""]],)"
                        R"([["1KOL",null],["KWOTA",{"number":"1E5"}],["\"Q\"",null]]])"),
              ReadBack("json", dir.path / "w.json"));
    EXPECT_EQ(Canonical(R"({"root":"resultset","attributes":{"view":"v\"<&>","rows":"2"},"rows":[)"
                        R"([["_1KOL","a\t\n\r z"],["KWOTA","-0,5"],["_Q_","\\\""]],)"
                        R"([["_1KOL",""],["KWOTA","1E5"],["_Q_",""]]]})"),
              ReadBack("xml", dir.path / "w.xml"));
}

}  // namespace
}  // namespace orvix::testing
