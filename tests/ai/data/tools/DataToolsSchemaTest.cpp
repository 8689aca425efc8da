// The five data tools as the model meets them: identity, descriptions and argument schemas
// (golden file), the schema's refusals at every nesting level, and the tools' own clamps for
// what a caller without the schema passes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ai/data/tools/AIDataTools.h"
#include "platform/rtl/Win1250.h"
#include "tests/ai/data/tools/DataToolsTestSupport.h"
#include "tests/support/Golden.h"

namespace orvix::testing {
namespace {

std::vector<std::unique_ptr<TAITool>> AllTools() {
    std::vector<std::unique_ptr<TAITool>> tools;
    tools.push_back(std::make_unique<TAIToolDataListViews>(ToolTestViews()));
    tools.push_back(std::make_unique<TAIToolDataDescribeView>(ToolTestViews()));
    tools.push_back(std::make_unique<TAIToolDataQueryView>(ToolTestViews()));
    tools.push_back(std::make_unique<TAIToolDataSaveColumn>(ToolTestViews()));
    tools.push_back(std::make_unique<TAIToolDataExportView>(ToolTestViews()));
    return tools;
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

TEST(DataToolSchemas, DescriptionsAndSchemasAsTheModelReadsThem) {
    std::string out;
    for (const auto& tool : AllTools()) {
        SCOPED_TRACE(tool->Code());
        const std::string description = Win1250ToUtf8(tool->GetDescription());
        // Lines are separated by CR LF, never by a bare LF, and the text ends with its last line.
        EXPECT_EQ(std::string::npos, Replace(description, "\r\n", "").find_first_of("\r\n"));
        EXPECT_NE("\r\n", description.substr(description.size() - 2));
        AnsiString errors;
        EXPECT_TRUE(TJSONSchema::ValidateSchema(tool->ArgsSchema(), errors)) << errors;
        auto schema = TlkJSON::ParseJsonUtf8(Win1250ToUtf8(tool->ArgsSchema()));
        ASSERT_NE(nullptr, schema);
        out += "== " + std::string(tool->Code()) + " ==\n";
        out += "caption: " + Win1250ToUtf8(tool->Name()) + "\n";
        out += "risk " + std::to_string(tool->RiskLevel()) + ", operator " +
               (tool->RequiresOperatorContext() ? "yes" : "no") + ", work directory " +
               (tool->RequiresWorkDir() ? "yes" : "no") + ", user interface " + (tool->RequiresUI() ? "yes" : "no") +
               "\n";
        out += "description (<CR LF> ends a line):\n" + Replace(description, "\r\n", "<CR LF>\n") + "\n";
        out +=
            "schema:\n" + Replace(Replace(TlkJSON::AsFormattedString(schema.get()), "\r\n", "\n"), "\t", "  ") + "\n\n";
    }
    EXPECT_TRUE(test::MatchesGolden("ai/data_tools.txt", out));
}

struct Refusal {
    const char* name;
    int tool;  // index into AllTools()
    const char* args;
    const char* message;  // part of the schema's text (UTF-8)
};

// Without an operator a call the schema admits ends at the tool's own first check, so each case
// shows whether the schema let it through.
TEST(DataToolSchemas, TheSchemaRefusesBeforeTheToolRuns) {
    const Refusal kCases[] = {
        {"list: a property", 0, R"({"view":"kontrahenci"})", "niedozwolone dodatkowe pole"},
        {"describe: an unknown view", 1, R"({"view":"nosuch"})", "(enum)"},
        {"describe: a property", 1, R"({"view":"kontrahenci","x":1})", "niedozwolone dodatkowe pole"},
        {"query: limit 0", 2, R"({"view":"kontrahenci","limit":0})", "minimum"},
        {"query: limit 50000", 2, R"({"view":"kontrahenci","limit":50000})", "maximum"},
        {"query: a property", 2, R"({"view":"kontrahenci","rows":5})", "\"rows\": niedozwolone dodatkowe pole"},
        {"query: in a condition", 2,
         R"({"view":"kontrahenci","filters":[{"column":"ID","op":"eq","values":["1"],"x":1}]})", "filters[0].x"},
        {"query: in an and group", 2,
         R"({"view":"kontrahenci","filters":[{"and":[{"column":"ID","op":"eq","values":["1"],"x":1}]}]})",
         "filters[0].and[0].x"},
        {"query: in an or group", 2,
         R"({"view":"kontrahenci","filters":[{"or":[{"column":"ID","op":"eq","values":["1"],"x":1}]}]})",
         "filters[0].or[0].x"},
        {"query: in a relation's condition", 2,
         R"({"view":"kontrahenci","filters":[{"column":"ID","op":"exists","view":"fakdetail","on":"IDKONTRAHENTA",)"
         R"("filters":[{"column":"ID","op":"eq","values":["1"],"x":1}]}]})",
         "filters[0].filters[0].x"},
        {"query: a relation to an unknown view", 2,
         R"({"view":"kontrahenci","filters":[{"column":"ID","op":"exists","view":"nosuch","on":"ID"}]})", "(enum)"},
        {"query: a condition without values", 2,
         R"({"view":"kontrahenci","filters":[{"column":"ID","op":"eq","values":[]}]})", "minItems"},
        {"query: in an aggregate", 2, R"({"view":"kontrahenci","aggregates":[{"func":"count","x":1}]})",
         "aggregates[0].x"},
        {"query: eleven aggregates", 2,
         R"({"view":"kontrahenci","aggregates":[{"func":"count"},{"func":"count"},{"func":"count"},{"func":"count"},)"
         R"({"func":"count"},{"func":"count"},{"func":"count"},{"func":"count"},{"func":"count"},{"func":"count"},)"
         R"({"func":"count"}]})",
         "maxItems"},
        {"query: an alias of 32", 2,
         R"({"view":"kontrahenci","aggregates":[{"func":"count","alias":"A234567890123456789012345678901X"}]})",
         "maxLength"},
        {"query: in a having", 2,
         R"({"view":"kontrahenci","aggregates":[{"func":"count","alias":"N"}],"having":[{"alias":"N","op":"gt",)"
         R"("values":["1"],"x":1}]})",
         "having[0].x"},
        {"query: contains in a having", 2,
         R"({"view":"kontrahenci","aggregates":[{"func":"count","alias":"N"}],"having":[{"alias":"N",)"
         R"("op":"contains","values":["1"]}]})",
         "(enum)"},
        {"query: in a sort", 2, R"({"view":"kontrahenci","sort":[{"column":"ID","x":1}]})", "sort[0].x"},
        {"query: a direction", 2, R"({"view":"kontrahenci","sort":[{"column":"ID","direction":"up"}]})", "(enum)"},
        {"save: 51 ids", 3,
         R"({"view":"zalaczniki","column":"PLIK","ids":[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,)"
         R"(23,24,25,26,27,28,29,30,31,32,33,34,35,36,37,38,39,40,41,42,43,44,45,46,47,48,49,50,51]})",
         "maxItems"},
        {"save: no ids", 3, R"({"view":"zalaczniki","column":"PLIK","ids":[]})", "minItems"},
        {"save: a property", 3, R"({"view":"zalaczniki","column":"PLIK","ids":[1],"x":1})", "niedozwolone"},
        {"export: limit 0", 4, R"({"view":"kontrahenci","limit":0})", "minimum"},
        {"export: limit 90000", 4, R"({"view":"kontrahenci","limit":90000})", "maximum"},
        {"export: offset -1", 4, R"({"view":"kontrahenci","offset":-1})", "minimum"},
        {"export: format pdf", 4, R"({"view":"kontrahenci","format":"pdf"})", "(enum)"},
        {"export: in a condition", 4,
         R"({"view":"kontrahenci","filters":[{"column":"ID","op":"eq","values":["1"],"x":1}]})", "filters[0].x"},
    };
    auto tools = AllTools();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        AnsiString text, image;
        bool is_error = false;
        tools[c.tool]->SetCallContext(-1, -1, false, false, "/tmp");
        tools[c.tool]->RunTool(c.args, text, image, is_error);
        EXPECT_TRUE(is_error);
        EXPECT_NE(std::string::npos, Win1250ToUtf8(text).find(c.message)) << Win1250ToUtf8(text);
    }
    // What the schema admits reaches the tool, which wants an operator.
    const std::pair<int, const char*> kAdmitted[] = {
        {0, "{}"},
        {1, R"({"view":"kontrahenci"})"},
        {2, R"({"view":"kontrahenci","limit":10000,"offset":-1,"filters":[{"column":"ID","op":"exists","view":)"
            R"("fakdetail","on":"IDKONTRAHENTA","filters":[{"column":"ID","op":"eq","values":["1"]}]},{"or":[{)"
            R"("column":"ID","op":"in","values":["1","2"]}]}],"aggregates":[{"func":"list","column":"NIP",)"
            R"("distinct":true,"alias":"L"}],"having":[{"alias":"L","op":"ne","values":["x"]}],"sort":[{"alias":"L",)"
            R"("direction":"desc"}]})"},
        {3, R"({"view":"zalaczniki","column":"PLIK","ids":[1,2],"filenames":["a","b"]})"},
        {4, R"({"view":"kontrahenci","format":"xml","limit":50000,"offset":0,"filename":"a"})"},
    };
    for (const auto& [index, args] : kAdmitted) {
        SCOPED_TRACE(args);
        AnsiString text, image;
        bool is_error = false;
        tools[index]->SetCallContext(-1, -1, false, false, "/tmp");
        tools[index]->RunTool(args, text, image, is_error);
        EXPECT_TRUE(is_error);
        EXPECT_EQ("To narzędzie wymaga kontekstu operatora.", Win1250ToUtf8(text));
    }
}

class DataToolClamps : public DataToolsSuite {};

// The SQL the tool ran shows the limit and offset it used.
TEST_F(DataToolClamps, LimitsAndOffsetsOutsideTheSchemaAreClamped) {
    SetShowSQL(kAdmin, true);
    struct Case {
        const char* name;
        bool export_tool;
        const char* args;
        const char* head;  // how the SQL starts
    };
    const Case kCases[] = {
        {"query: limit 0", false, R"({"view":"firmy","columns":["ID"],"limit":0})", "SELECT FIRST 100\r\n  KH.ID"},
        {"query: limit 50000", false, R"({"view":"firmy","columns":["ID"],"limit":50000})",
         "SELECT FIRST 10000\r\n  KH.ID"},
        {"query: no limit", false, R"({"view":"firmy","columns":["ID"]})", "SELECT FIRST 100\r\n  KH.ID"},
        {"query: offset -1", false, R"({"view":"firmy","columns":["ID"],"limit":5,"offset":-1})",
         "SELECT FIRST 5\r\n  KH.ID"},
        {"query: offset 2", false, R"({"view":"firmy","columns":["ID"],"limit":5,"offset":2})",
         "SELECT FIRST 5 SKIP 2\r\n  KH.ID"},
        {"export: limit 0", true, R"({"view":"firmy","columns":["ID"],"limit":0})", "SELECT FIRST 5000\r\n  KH.ID"},
        {"export: no limit", true, R"({"view":"firmy","columns":["ID"]})", "SELECT FIRST 5000\r\n  KH.ID"},
        {"export: limit 90000", true, R"({"view":"firmy","columns":["ID"],"limit":90000})",
         "SELECT FIRST 50000\r\n  KH.ID"},
        {"export: offset -1", true, R"({"view":"firmy","columns":["ID"],"limit":5,"offset":-1})",
         "SELECT FIRST 5\r\n  KH.ID"},
    };
    TAIToolDataQueryView query(ToolTestViews());
    TAIToolDataExportView export_tool(ToolTestViews());
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ToolOutcome o = c.export_tool ? Direct<TAIToolDataExportViewArgs>(export_tool, kAdmin, c.args)
                                      : Direct<TAIToolDataQueryViewArgs>(query, kAdmin, c.args);
        ASSERT_FALSE(o.is_error) << o.text;
        EXPECT_EQ(0u, o.Str("sql").find(c.head)) << o.Str("sql");
    }
    SetShowSQL(kAdmin, false);
}

}  // namespace
}  // namespace orvix::testing
