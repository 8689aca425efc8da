// The data tiles as whole stored scripts make them (golden definitions, one tile a line), every
// registered member of their classes reached from a generated script, and hostile texts in their
// names, templates and captions that must still give valid JSON.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "tests/dashboards/TileScript.h"
#include "tests/support/Files.h"
#include "tests/support/Golden.h"
#include "tests/support/Program.h"
#include "tests/support/TempDir.h"

namespace orvix::dashboards {
namespace {

using script::Engine;

// Runs stored and generated scripts in script engines and judges the tiles they leave behind. One
// test compares seven stored scripts with golden files, one builds a script from the engine's own
// class description and calls each member it finds, and one puts a single awkward string into many
// text setters and lets Python parse the result. In each, modules are registered before the script
// runs, and tiles are read from the same engine afterwards. A member newly registered on a listed
// class is picked up without an edit here, as long as ArgumentFor gives it valid arguments.
TEST(DataTilesScripts, DefinitionsOfStoredScripts) {
    for (const char* kind : {"chart", "list", "table", "text", "stacked", "heatmap", "pivot"}) {
        SCOPED_TRACE(kind);
        // A new engine for each kind keeps the dashboards of one script out of the next
        // comparison.
        Engine e;
        e.RegisterModules();
        const std::string script = orvix::test::ReadFile(
            orvix::test::SourcePath(std::string("tests/dashboards/scripts/tiles/") + kind + ".pas"));
        ASSERT_FALSE(script.empty());
        // An empty result means the script ran without an error. ASSERT leaves the whole test, so
        // the kinds after a failing script are not tried, while a golden mismatch below lets the
        // loop go on.
        ASSERT_EQ("", test::RunScript(e, script));
        EXPECT_TRUE(orvix::test::MatchesGolden(std::string("dashboards/tiles/") + kind + ".json", test::TileLines(e)));
    }
}

// A valid argument for a parameter, by its name first and its type then.
std::string ArgumentFor(const std::string& name, const std::string& type) {
    // The values are script source, so texts carry their own quotes. A name belongs here when the
    // default of its type would not do: aOp is a text, and without its entry it would get 'A',
    // which is no comparison operator.
    static const std::map<std::string, std::string> kByName = {
        {"aOp", "'>'"},          {"aColor", "dcOk"},
        {"aSeconds", "60"},      {"aKind", "0"},
        {"aAggregate", "agSum"}, {"aPx", "12"},
        {"aCount", "2"},         {"aMinCount", "1"},
        {"aFormat", "dfMoney"},  {"aColumnOrValue", "'PLAN'"},
        {"aKey", "'k'"},         {"aName", "'kotwica'"},
        {"aPixels", "100"},      {"aTemplate", "'{A}'"},
        {"aCode", "'P1'"},       {"aCodes", "'ZAD'"},
    };
    if (auto it = kByName.find(name); it != kByName.end()) return it->second;
    if (type == "String") return "'A'";
    if (type == "Integer") return "1";
    if (type == "Double") return "1.5";
    if (type == "Boolean") return "True";
    // A type that is not tested above ends here too and gets the literal 1.
    return "1";  // Variant
}

// The result is script text such as SetMail(True), the form that the exception for two kinds below
// compares with.
std::string CallOf(const std::string& declaration) { return test::CallOf(declaration, ArgumentFor); }

// Every member each of these classes registers, called once on a fresh element with valid
// arguments, runs its operation: no served-member error and no other error is left.
TEST(DataTilesScripts, EveryRegisteredMemberReachesItsOperation) {
    // Each expression must end in an object of the class in its key, because it is assigned to a
    // variable of that type. The chart gets a series 'A' since 'A' is also the default text
    // argument, and SetSeriesFormat refuses a series that was not added.
    const std::map<std::string, std::string> kMakers = {
        {"TDashboardChart", "D.AddChart('W', 'q').AddSeries('A')"},
        {"TDashboardList", "D.AddList('L', 'q')"},
        {"TDashboardListField", "D.AddList('L', 'q').AddField('A', lfDue)"},
        {"TDashboardColumn", "D.AddTable('T', 'q').AddColumn('A').SetKind(lfDue)"},
        {"TDashboardTable", "D.AddTable('T', 'q')"},
        {"TDashboardText", "D.AddText('t')"},
        {"TDashboardStacked", "D.AddStacked('S', 'q')"},
        {"TDashboardHeatmap", "D.AddHeatmap('M', 'q')"},
        {"TDashboardPivot", "D.AddPivot('P', 'q')"},
        {"TDashboardPivotValue", "D.AddPivot('P', 'q').AddValue('A')"},
    };
    Engine probe;
    probe.RegisterModules();
    std::string cls, vars, body;
    int calls = 0;
    for (const std::string& line : probe.DescribeClasses()) {
        if (line.rfind("class ", 0) == 0) {
            // For "class TDashboardList(" the bracket is at 20, so 14 characters from position 6
            // are the name. The name stays in cls for the member lines that follow.
            cls = line.substr(6, line.find('(') - 6);
            continue;
        }
        auto maker = kMakers.find(cls);
        if (maker == kMakers.end() || line.rfind("  ", 0) != 0) continue;
        std::string call = CallOf(Trim(line));
        // These kinds have no e-mail version: only SetMail(False) is valid for them.
        if ((cls == "TDashboardHeatmap" || cls == "TDashboardPivot") && call == "SetMail(True)")
            call = "SetMail(False)";
        const std::string var = "O" + IntToStr(++calls);
        vars += var + ": " + cls + "; ";
        // Each call has its own try block and a new dashboard, so a member that raises prints its
        // class, name and message and the calls after it still run.
        body += "try D := Dashboard('X'); D.AddSourceFixed('q'); " + var + " := " + maker->second + "; " + var + "." +
                call + "; except WriteLn('" + cls + "." + call.substr(0, call.find('(')) +
                ": ', ExceptionMessage); end;\n";
    }
    EXPECT_EQ(10u + 0, kMakers.size());
    // Guards against an empty success: if the description changed its line format, no calls would
    // be generated and the script would pass without testing anything.
    EXPECT_GT(calls, 250);
    Engine e;
    e.RegisterModules();
    const std::string text = "var D: TDashboard; " + vars + "\nbegin\n" + body + "end.";
    EXPECT_EQ("", test::RunScript(e, text)) << text;
}

// Quotes, backslashes, control characters, Polish letters and a closing script tag in every text of
// the data tiles: the definition, converted to UTF-8, is valid JSON to a strict parser.
TEST(DataTilesScripts, HostileTextsGiveValidJson) {
    // Series B is there to take the right axis, because a goal and a forecast need the first
    // series on the left one. The later SetSeriesFrom('', '') empties the pair set before it,
    // since series kinds and axes are refused together with series taken from data.
    const std::string script =
        std::string(test::kTileDecl) +
        "Z: String; begin Z := 'a\"b\\c' + #9 + #1 + #13#10 + 'ąę</script>' + #31 + '\"';"
        " D := Dashboard(Z); D.AddSourceFixed('q').AddRow(Z, Z);"
        " C := D.AddChart(Z, 'q'); C.SetCategory(Z).AddSeries(Z, Z).AddSeries('B').SetSeriesFormat(Z, dfMoney)"
        ".SetSeriesFrom(Z, Z).SetCompareCaption(Z).SetCenterText(Z).SetGoal(Z, Z).SetForecast(Z, Z)"
        ".SetSeriesColor(Z, dcOk).SetSeriesKind(Z, ckLine).SetSeriesAxis('B', caRight).SetSeriesLine(Z, slDashed);"
        " C.SetSeriesFrom('', '');"
        " L := D.AddList(Z, 'q'); L.SetLabel(Z).SetSub(Z); F := L.AddField(Z, lfDue); F.SetDone(Z).SetLink(Z, Z)"
        ".AddColorRule('>', 1, dcOk, Z).SetColorFrom(Z).SetStack(Z).SetPrevious(Z);"
        " T := D.AddTable(Z, 'q'); T.AddRowRule(Z, '=', Z, dcOk, Z).SetRowDetail(Z); T.AddColumn(Z, Z).SetLink(Z, Z);"
        " D.AddText(Z, 0, 'q');"
        " B := D.AddStacked(Z, 'q'); B.SetLabel(Z).SetValue(Z).SetSub(Z).SetNote(Z).SetColorRange(Z, Z);"
        " H := D.AddHeatmap(Z, 'q'); H.SetRow(Z).SetColumn(Z).SetRowOrder(Z).SetColumnOrder(Z).SetValue(Z)"
        ".SetUnit(Z).SetCellCaption(Z).SetCellTip(Z).SetColorRange(Z, Z).SetColorColumn(Z).AddColorRule('<', 1, dcOk, "
        "Z)"
        ".SetTotals(ptRight).SetTotalValue(Z, agSum, Z).AddTotalColorRule('>', 1, dcOk, Z).SetNorm(Z, Z)"
        ".SetNormColorElse(dcOk, Z);"
        " P := D.AddPivot(Z, 'q'); P.SetRow(Z).SetColumn(Z).SetEmpty(Z); V := P.AddValue(Z, agSum, Z);"
        " V.SetUnit(Z).SetEmpty(Z).SetColorColumn(Z).AddColorRule('=', 1, dcOk, Z).SetColorElse(dcOk, Z); end.";
    Engine e;
    e.RegisterModules();
    ASSERT_EQ("", test::RunScript(e, script));
    const std::string json = test::BuildFirst(e);
    ASSERT_EQ('{', json.front()) << json;
    orvix::test::TempDir dir;
    const std::string path = (dir.path / "hostile.json").string();
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before Python opens it.
    std::ofstream(path, std::ios::binary) << json;
    std::string out;
    EXPECT_EQ(
        0, orvix::test::RunProgram({"/usr/bin/python3", "-c",
                                    "import json,sys; d=json.load(open(sys.argv[1], encoding='utf-8'));"
                                    " items=d['tabs'][0]['sections'][0]['items'];"
                                    " print(len(items), all(i.get('title', d['title']) == d['title'] for i in items),"
                                    " items[0]['series'][0]['format'], items[3]['text'] == d['title'])",
                                    path},
                                   &out))
        << out << json;
    // Seven tiles: chart, list, table, text, stacked, heatmap and pivot. Titles and the text of
    // item 3 are compared with the dashboard's title, which was set from the same string; a tile
    // without a title passes.
    EXPECT_EQ("7 True money True\n", out);
}

}  // namespace
}  // namespace orvix::dashboards
