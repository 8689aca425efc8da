// Calendar, timeline, links, gauge, map, form, HTML and image tiles and notices as whole stored
// scripts make them (golden definitions, one tile a line), every registered member of their classes
// reached from a generated script, and hostile texts that must still give valid JSON.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "tests/dashboards/ContentTileScript.h"
#include "tests/support/Files.h"
#include "tests/support/Golden.h"
#include "tests/support/Program.h"
#include "tests/support/TempDir.h"

namespace orvix::dashboards {
namespace {

using script::Engine;

// The kind names the .pas script here and the golden .json file in the test below, so a new kind
// needs both files and its entry in the list.
std::string StoredScript(const std::string& kind) {
    return orvix::test::ReadFile(orvix::test::SourcePath("tests/dashboards/scripts/tiles/" + kind + ".pas"));
}

// Each stored script must run without error and without output, and the content tiles it made are
// then compared with the golden file of the same kind.
TEST(ContentTilesScripts, DefinitionsOfStoredScripts) {
    for (const char* kind : {"calendar", "timeline", "links", "gauge", "map", "form", "content"}) {
        SCOPED_TRACE(kind);
        // A fresh engine for each kind keeps the dashboards of one script out of the lines
        // compared for the next.
        Engine e;
        e.RegisterModules();
        const std::string script = StoredScript(kind);
        // An empty script stops the test here, before it could turn up as a puzzling difference
        // from the golden file.
        ASSERT_FALSE(script.empty());
        ASSERT_EQ("", test::RunScript(e, script));
        EXPECT_TRUE(
            orvix::test::MatchesGolden(std::string("dashboards/tiles/") + kind + ".json", test::ContentTileLines(e)));
    }
    // The notices go into the definition itself.
    Engine e;
    e.RegisterModules();
    ASSERT_EQ("", test::RunScript(e, StoredScript("notice")));
    // BuildDashboard gives the definition without a line end, so one is added to match the golden
    // file.
    EXPECT_TRUE(orvix::test::MatchesGolden("dashboards/tiles/notice.json", test::BuildDashboard(e) + "\n"));
}

// A valid argument for a parameter, by its name first and its type then.
std::string ArgumentFor(const std::string& name, const std::string& type, int n) {
    // These names need a value that the default for their type would not give: aOp is text, but
    // 'A' is no operator. The values are pieces of script source, so texts carry their own quotes.
    static const std::map<std::string, std::string> kByName = {
        {"aOp", "'>'"},          {"aColor", "dcOk"},
        {"aSeconds", "60"},      {"aKind", "0"},
        {"aPx", "12"},           {"aCount", "2"},
        {"aMinCount", "1"},      {"aFormat", "dfMoney"},
        {"aView", "cvWeek"},     {"aViews", "3"},
        {"aFrom", "8"},          {"aTo", "16"},
        {"aScale", "tsWeek"},    {"aStyle", "lsChips"},
        {"aShape", "gsBar"},     {"aMode", "nrDay"},
        {"aMin", "1"},           {"aMax", "5"},
        {"aPixels", "100"},      {"aSource", "'q'"},
        {"aVisible", "False"},   {"aColumnOrValue", "'P'"},
        {"aUrl", "'https://x'"}, {"aZoom", "10"},
        {"aCode", "'P1'"},       {"aCodes", "'ZAD'"},
        {"aEvents", "'ZAD'"},    {"aOpacity", "0.5"},
    };
    // Names and keys take the number of the member, for example 'n3' for the third, so calls
    // gathered in one script do not repeat them.
    if (name == "aName" || name == "aKey") return "'n" + std::to_string(n) + "'";
    // The name wins over the type, so a parameter listed above never falls through to the defaults
    // below.
    if (auto it = kByName.find(name); it != kByName.end()) return it->second;
    if (type == "String") return "'A'";
    if (type == "Integer") return "1";
    if (type == "Double") return "1.5";
    if (type == "Boolean") return "True";
    if (type == "TDateTime") return "45000.5";
    return "1";  // Variant
}

// test::CallOf takes the declaration apart and asks the lambda for each argument; n is bound here
// because the callback gets only the name and the type.
std::string CallOf(const std::string& declaration, int n) {
    return test::CallOf(declaration,
                        [n](const std::string& name, const std::string& type) { return ArgumentFor(name, type, n); });
}

// The expression that makes a fresh instance for a member of the class.
std::string InstanceFor(const std::string& cls, const std::string& member, int n) {
    const std::string id = std::to_string(n);
    // The field kind is chosen for the member to be called: SetMin and SetMax get kind 2,
    // SetNotPast kind 4, the option members kind 6. A new member that works only on some kinds
    // needs a line here.
    if (cls == "TDashboardFormField") {
        int kind = 0;  // text
        if (member == "SetMin" || member == "SetMax") kind = 2;
        if (member == "SetNotPast") kind = 4;
        if (member == "AddOption" || member == "SetOptionsFrom") kind = 6;
        return "D.AddForm('F" + id + "').AddField('f" + id + "', 'P', " + std::to_string(kind) + ")";
    }
    // The # stands for the number of the member: with n = 5 the calendar maker becomes
    // D.AddCalendar('K5', 'q').
    static const std::map<std::string, std::string> kMakers = {
        {"TDashboardCalendar", "D.AddCalendar('K#', 'q')"},
        {"TDashboardTimeline", "D.AddTimeline('O#', 'q')"},
        {"TDashboardLinks", "D.AddLinks('L#')"},
        {"TDashboardGauge", "D.AddGauge('G#', 'q')"},
        {"TDashboardMap", "D.AddMap('M#')"},
        {"TDashboardMapLayer", "D.AddMap('M#').AddLayer('W')"},
        {"TDashboardMapMarker", "D.AddMap('M#').AddMarker(1, 2)"},
        {"TDashboardMapShape", "D.AddMap('M#').AddLine"},
        {"TDashboardForm", "D.AddForm('F#')"},
        {"TDashboardHtml", "D.AddHtml('h#')"},
        {"TDashboardImage", "D.AddImage('i#')"},
        {"TDashboardFile", "D.AddFile('dokument:#')"},
        {"TDashboardNotice", "D.AddNotice('n#')"},
    };
    // A class added to the test's set without a maker here makes at() throw std::out_of_range.
    std::string maker = kMakers.at(cls);
    // Only the first # is replaced, and a maker without one would make replace() throw, so each
    // maker holds exactly one.
    maker.replace(maker.find('#'), 1, id);
    return maker;
}

// Every member registered for these classes, called once with valid arguments, reaches its
// operation: no call ends in the served-member error.
TEST(ContentTilesScripts, EveryRegisteredMemberReachesItsOperation) {
    // TDashboardFormField is made by its own branch of InstanceFor; the other thirteen classes
    // need an entry in kMakers.
    const std::set<std::string> classes = {
        "TDashboardCalendar", "TDashboardTimeline",  "TDashboardLinks",    "TDashboardGauge", "TDashboardMap",
        "TDashboardMapLayer", "TDashboardMapMarker", "TDashboardMapShape", "TDashboardForm",  "TDashboardFormField",
        "TDashboardHtml",     "TDashboardImage",     "TDashboardFile",     "TDashboardNotice"};
    // The members come from the golden declarations, not from the engine, so a new member is
    // called here once it stands in that file.
    std::ifstream in(orvix::test::SourcePath("tests/golden/dashboards/api_declarations.txt"));
    std::map<std::string, std::vector<std::string>> members;
    std::string line, cls;
    while (std::getline(in, line)) {
        // The class name runs from after "class " to the parenthesis: "class TDashboardMap(" gives
        // TDashboardMap. It holds for the member lines that follow, until the next class line.
        if (line.rfind("class ", 0) == 0) {
            cls = line.substr(6, line.find('(') - 6);
        } else if (classes.count(cls) && line.rfind("  ", 0) == 0) {
            members[cls].push_back(Trim(line));
        }
    }
    // A class that was renamed, or a file that could not be read, leaves fewer entries and fails
    // here instead of being skipped in silence.
    ASSERT_EQ(classes.size(), members.size());
    size_t calls = 0;
    for (const auto& [name, decls] : members) {
        SCOPED_TRACE(name);
        std::string body = "D.AddNotice('n');";  // the dashboard's own AddNotice
        int n = 0;
        for (const std::string& decl : decls) {
            ++n;
            // The first word is dropped and the rest cut at a parenthesis, blank or colon, so
            // "function SetTip(aText: String)" gives SetTip, which InstanceFor needs to pick a
            // suitable instance.
            const std::string rest = decl.substr(decl.find(' ') + 1);
            const std::string member = rest.substr(0, rest.find_first_of("( :"));
            // X gets a new instance before each call, so what one member sets cannot make the next
            // one fail.
            body += " X := " + InstanceFor(name, member, n) + "; X." + CallOf(decl, n) + ";";
            ++calls;
        }
        Engine e;
        e.RegisterModules();
        // X has the type of the class under test, and the source 'q' is there for the makers that
        // name it. All calls of a class share one script, so the first error hides the later ones;
        // the body is printed to find it.
        const std::string run = test::RunScript(
            e, "var D: TDashboard; X: " + name + "; begin D := Dashboard('X'); D.AddSourceFixed('q').AddRow(1, 'a'); " +
                   body + " end.");
        EXPECT_EQ("", run) << body;
    }
    // A lower bound, so that a parser that stops recognising member lines cannot pass with only a
    // few calls made.
    EXPECT_GT(calls, 300u);
}

// Quotes, backslashes, "</script>" and control characters in names, templates and captions.
TEST(ContentTilesScripts, HostileTextsGiveValidJson) {
    // This is a script expression and not a literal: the control characters are joined in by code,
    // so it can be pasted wherever a text argument goes.
    const std::string h = "'q\"u\\o' + #1 + #9 + '</script>' + #13#10 + 'ł'";
    Engine e;
    // D, CA, M, F and the source 'q' are used without being declared here, as RunContentScript
    // provides them. The form field keeps the plain key 'pole'; its caption and options get the
    // hostile text.
    ASSERT_EQ(
        "", test::RunContentScript(
                e, "D.SetSubtitle(" + h + "); D.AddNotice(" + h + ").SetTitle(" + h + ").SetIcon(" + h + ");" +
                       " CA := D.AddCalendar(" + h + ", 'q'); CA.SetStart(" + h + ").SetText(" + h +
                       ").AddView(cvDay, " + h + ").AddIcon(" + h + ", " + h + ", " + h + ", " + h + ");" +
                       " D.AddTimeline(" + h + ", 'q').SetStart(" + h + ").SetText(" + h + ");" + " D.AddLinks(" + h +
                       ").AddLink(" + h + ", " + h + ").SetOpen(" + h + ");" + " D.AddGauge(" + h + ", 'q').SetMax(" +
                       h + ").SetSub(" + h + ");" + " M := D.AddMap(" + h + "); M.SetTooltip(" + h + ").AddLayer(" + h +
                       ").AddMarker(1, 2, " + h + ").SetValue(" + h + ", " + h + ");" + " F := D.AddForm(" + h +
                       "); F.SetSaveScript(" + h + ").SetSubmit(" + h + ", " + h + "); F.AddField('pole', " + h +
                       ", ffSelect).AddOption(" + h + ", " + h + ").SetPlaceholder(" + h + ");" + " D.AddHtml(" + h +
                       "); D.AddImage(" + h + ", 6, " + h + ", " + h + ");"));
    const std::string json = test::BuildDashboard(e);
    // Checking the very start of the text shows a build that failed as its own message, before
    // Python could only report a parse error.
    ASSERT_EQ(0u, json.find("{\"title\":\"X\"")) << json;
    orvix::test::TempDir dir;
    const std::string path = (dir.path / "hostile.json").string();
    // The temporary stream is closed at the end of this statement, so the file is complete when
    // Python opens it. Binary mode leaves the bytes as built.
    std::ofstream(path, std::ios::binary) << json;
    std::string out;
    // Python's json module refuses raw control characters in strings. Titles and the notice text
    // are then compared with the subtitle, which got the same text, so a character lost on only
    // one of the ways shows too. HTML tiles are left out of the title check.
    EXPECT_EQ(0, orvix::test::RunProgram(
                     {"/usr/bin/python3", "-c",
                      "import json,sys; d=json.load(open(sys.argv[1], encoding='utf-8'));"
                      " items=d['tabs'][0]['sections'][0]['items'];"
                      " print(len(items), all(t['title'] == d['subtitle'] for t in items if 'title' in t and"
                      " t['type'] != 'html'), d['notices'][0]['text'] == d['subtitle'])",
                      path},
                     &out))
        << out << json;
    // Eight items: calendar, timeline, links, gauge, map, form, HTML and image. The notice is not
    // among them, as it stands in the definition's own list.
    EXPECT_EQ("8 True True\n", out);
}

}  // namespace
}  // namespace orvix::dashboards
