// The module store, the icon table and the icon script of a page, and which modules a page needs.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "dashboards/page/DashboardModules.h"
#include "tests/support/Files.h"
#include "tests/support/Program.h"
#include "tests/support/TempDir.h"

namespace orvix::dashboards {
namespace {

// The tests compare the module texts built into the program with files on disk, whose directories
// come from three macros. Asset lookup, the icon table and module selection are tested apart from
// one another, with no database. The icon tests build on the table: its order and unique codes are
// checked first, and the expected scripts are then put together from its own entries.
const std::filesystem::path kModules = ORVIX_DASH_MODULES;
const std::filesystem::path kLeafletDist = ORVIX_LEAFLET_DIST;
const std::filesystem::path kLeafletPublished = ORVIX_LEAFLET_PUBLISHED;

// The subresource-integrity value of a text, as the CDNs publish it for Leaflet's files.
std::string Sha256Integrity(const std::string& text) {
    orvix::test::TempDir dir("orvix-modules");
    std::string file = dir.Write("asset", text);
    std::string out;
    // Python reads the file in binary, so the hash covers the exact bytes, and it writes no line
    // end, so the output can be compared as it is. The check does not stop the function, because
    // GoogleTest's fatal checks need a void one. If the run fails, the caller's comparison fails
    // too.
    EXPECT_EQ(0, orvix::test::RunProgram({"/usr/bin/python3", "-c",
                                          "import base64,hashlib,sys;sys.stdout.write('sha256-'+base64.b64encode("
                                          "hashlib.sha256(open(sys.argv[1],'rb').read()).digest()).decode())",
                                          file},
                                         &out));
    return out;
}

TEST(DashboardModules, EveryFileNameGivesItsFileByteForByte) {
    const std::vector<std::string_view> names = {"cal.css",     "cal.js",     "chartx.css", "gauge.css", "heat.css",
                                                 "leaflet.css", "leaflet.js", "log.css",    "log.js",    "map.css",
                                                 "map.js",      "pv.css",     "table.css"};
    // The vectors are compared in order, so the list must stay sorted by name as well as complete.
    // A new module file has to be added here in its place.
    EXPECT_EQ(names, DashboardModuleFiles());
    for (std::string_view name : names) {
        SCOPED_TRACE(std::string(name));
        // The two Leaflet files come from a directory of their own, the others from the modules
        // folder.
        const std::filesystem::path file = name.starts_with("leaflet.") ? kLeafletDist / name : kModules / name;
        std::string text = DashboardModuleAsset(name);
        EXPECT_FALSE(text.empty());
        // Comparing inside EXPECT_TRUE keeps a failure short: EXPECT_EQ would print both files in
        // full.
        EXPECT_TRUE(text == orvix::test::ReadFile(file)) << "differs from " << file;
    }
}

TEST(DashboardModules, OtherNamesGiveEmptyText) {
    // A name has to match exactly: a capital letter, a blank at either end or a folder in front
    // makes it unknown. An unknown name gives an empty text and raises nothing, so the caller has
    // to check for that.
    for (const char* name : {"table.CSS", "Cal.js", "LEAFLET.JS", "", "cal", "cal.js ", " cal.js", "icons.txt",
                             "../modules/cal.js", "modules/cal.js", "leaflet.js.map", "leaflet-src.js"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ("", DashboardModuleAsset(name));
    }
}

TEST(DashboardModules, LeafletIsThePublishedRelease) {
    // The values the CDNs publish for leaflet@1.9.4's dist files.
    EXPECT_EQ("sha256-20nQCchB9co0qIjJZRGuk2/Z9VM+kNiyxNV1lvTlZBo=",
              Sha256Integrity(DashboardModuleAsset("leaflet.js")));
    // The published style sheet is checked against its hash first, so that the expected text below
    // grows out of a known original and not out of the asset under test.
    const std::string published = orvix::test::ReadFile(kLeafletPublished / "leaflet.css");
    EXPECT_EQ("sha256-p4NxAoJBhIIN+hmNHrzRCf9tD/miZyoHS5obTRR9BMY=", Sha256Integrity(published));
    // The page's style sheet is that file with the layer switch's two pictures in it, so that a page
    // saved as one file asks for nothing beside it.
    std::string expected = published;
    for (const char* name : {"layers.png", "layers-2x.png"}) {
        SCOPED_TRACE(name);
        std::string png = orvix::test::ReadFile(kLeafletPublished / "images" / name), base64;
        // The option -w0 turns off line wrapping, since a line break in the base64 text would end
        // up inside the url() of the style sheet.
        ASSERT_EQ(0, orvix::test::RunProgram({"/usr/bin/base64", "-w0", (kLeafletPublished / "images" / name).string()},
                                             &base64));
        ASSERT_GT(png.size(), 100u);
        // For layers.png the text url(images/layers.png) is replaced as a whole, closing bracket
        // included, by a data URL. The replacement takes the first occurrence and leaves later
        // ones alone.
        const std::string url = std::string("url(images/") + name + ")";
        const size_t at = expected.find(url);
        ASSERT_NE(std::string::npos, at);
        expected.replace(at, url.size(), "url(data:image/png;base64," + base64 + ")");
    }
    const std::string css = DashboardModuleAsset("leaflet.css");
    EXPECT_TRUE(css == expected);
    // Since the loop above replaces one occurrence per picture, this catches a second reference
    // that would still ask for a file beside the page.
    EXPECT_EQ(std::string::npos, css.find("url(images/layers"));
}

TEST(DashboardModules, IconTableShape) {
    auto table = DashboardIconTable();
    ASSERT_EQ(273u, table.size());
    // An entry is a member of a JavaScript object: a name of exactly three digits and a string in
    // double quotes. The pattern allows no double quote inside the drawing, because it would end
    // that string early.
    const std::regex entry(R"re(ico(\d{3}):"((<(path|circle|rect) [^<>"]*/>|<g transform='scale\(\.72\)'>|</g>)+)")re");
    std::set<std::string_view> drawings;
    // Starting at -1 lets code 0 be the first one. Each code must be greater than the one before,
    // which rules out duplicates and gives the icon script its order.
    int previous = -1;
    for (const DashboardIcon& icon : table) {
        std::string text(icon.entry);
        SCOPED_TRACE(text);
        std::smatch m;
        ASSERT_TRUE(std::regex_match(text, m, entry));
        EXPECT_EQ(icon.code, std::stoi(m[1].str()));
        EXPECT_GT(icon.code, previous);
        EXPECT_LE(icon.code, 999);
        previous = icon.code;
        // Seven characters are cut, as in "ico012:", so that the set holds the drawings without
        // their codes and its size shows whether two are alike.
        drawings.insert(icon.entry.substr(7));
    }
    EXPECT_EQ(table.size(), drawings.size()) << "two codes share a drawing";
    EXPECT_NE(std::string::npos, DashboardIcons("ico268").find("ico268:\""));
}

std::string Entry(int code) {
    // An unknown code adds a test failure and returns an empty text, so a wrong number in the case
    // table shows up by name instead of ending the program.
    for (const DashboardIcon& icon : DashboardIconTable())
        if (icon.code == code) return std::string(icon.entry);
    ADD_FAILURE() << "no icon " << code;
    return {};
}

TEST(DashboardModules, IconScriptHoldsExactlyTheNamedCodes) {
    struct Case {
        const char* name;
        std::string page;
        std::vector<int> codes;
    };
    // In "ico0120ico123" the match ico012 is taken, the search goes on at the 0 behind it and
    // finds ico123. In "icoico007" the first try fails and the search moves on far enough to find
    // ico007. The result follows the table and not the page, so 200 before 003 still gives 3, 200.
    const Case kCases[] = {
        {"nothing named", "<html>no icons here</html>", {}},
        {"empty page", "", {}},
        {"three digits", "{\"icon\":\"ico012\"}", {12}},
        {"two digits select nothing", "{\"icon\":\"ico12\"}", {}},
        {"four digits: the first three, the fourth skipped", "ico0123", {12}},
        {"match skips its six characters", "ico0120ico123", {12, 123}},
        {"upper case is not a name", "ICO012 Ico013", {}},
        {"at the very end", "x ico268", {268}},
        {"cut off at the end", "ico26", {}},
        {"overlapping prefix", "icoico007", {7}},
        {"table order, once each", "ico200 ico003 ico200 ico003", {3, 200}},
        {"codes the table lacks", "ico255 ico500 ico899", {}},
        {"highest code", "ico999", {999}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string expected = "var WQ_ICO = {";
        // The comma goes before every entry but the first, so a page that names no icon expects
        // "var WQ_ICO = {};".
        for (size_t i = 0; i < c.codes.size(); ++i) expected += (i ? "," : "") + Entry(c.codes[i]);
        expected += "};";
        EXPECT_EQ(expected, DashboardIcons(c.page));
    }
}

TEST(DashboardModules, SelectionFollowsTheTileKinds) {
    struct Case {
        const char* name;
        std::vector<std::string> kinds;
        bool log;
        std::vector<std::string> modules;
    };
    // The flag adds "log" whatever the tiles are. The result has a fixed order and no repeats:
    // nine kinds given in mixed order come out from cal to table, with leaflet ahead of map. The
    // kinds of the last case add nothing.
    const Case kCases[] = {
        {"only KPI tiles", {"kpi", "kpi"}, true, {"log"}},
        {"mock-up or log not always on", {"kpi"}, false, {}},
        {"pivot brings the heatmap styles", {"pivot"}, false, {"heat", "pv"}},
        {"map needs Leaflet", {"map"}, false, {"leaflet", "map"}},
        {"fixed order, each once",
         {"table", "map", "timeline", "chart", "list", "calendar", "gauge", "heatmap", "pivot"},
         true,
         {"cal", "chartx", "gauge", "heat", "leaflet", "log", "map", "pv", "table"}},
        {"kinds without modules", {"text", "html", "image", "file", "links", "form", "stacked"}, false, {}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.modules, DashboardModuleSelection(c.kinds, c.log));
    }
}

}  // namespace
}  // namespace orvix::dashboards
