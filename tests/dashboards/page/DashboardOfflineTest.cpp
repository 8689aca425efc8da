// The offline page on a Firebird test database: the static data of every filter combination, the
// page around it, module choice, refresh tables, output files and hostile database values.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

#include "dashboards/model/DashboardDefU.h"
#include "dashboards/model/DashboardVerU.h"
#include "dashboards/page/DashboardAssets.h"
#include "dashboards/page/DashboardModules.h"
#include "dashboards/page/DashboardOffline.h"
#include "json/uLkJSON.h"
#include "platform/db/Database.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "platform/script/Engine.h"
#include "platform/text/Escape.h"
#include "tests/dashboards/DashScript.h"
#include "tests/dashboards/OfflineTestSupport.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/Golden.h"
#include "tests/support/TempDir.h"

namespace orvix::dashboards {
namespace {

using namespace offline_test;
using testing::ExecSql;

class DashboardOffline : public SalesDatabaseTest {
protected:
    static void SetUpTestSuite() { OpenSales("offline"); }
};

// Firebird's message for the unknown column of the failing source as the page's JSON carries it
// (its lines joined by CR LF).
const char* const kSqlErrorText =
    R"(Dynamic SQL Error\r\nSQL error code = -206\r\nColumn unknown\r\nNIE_MA\r\nAt line 1, column 8)";

// Timing values differ from run to run: masked before a page meets its golden file.
std::string MaskTimings(const std::string& page) {
    std::string out = std::regex_replace(page, std::regex("\"start\":\"[^\"]*\""), "\"start\":\"T\"");
    // The captured key is written back and its number becomes 0, so "ms":12 turns into "ms":0. The
    // keys stay visible to the golden comparison, and a timing that goes missing is still noticed.
    out = std::regex_replace(out, std::regex("\"(ms|o)\":[0-9]+"), "\"$1\":0");
    return std::regex_replace(out, std::regex("dur=[0-9]+"), "dur=0");
}

TEST_F(DashboardOffline, GoldenPagesInEachLogMode) {
    struct Case {
        const char* name;
        int log_mode;
        const char* golden;
    };
    // With the log off the page holds no timings and is compared as it is. With the log always on,
    // the timings are masked first, since they would make two builds of the same page differ.
    const Case kCases[] = {
        {"log off: byte-exact", 2, "dashboards/offline/sales_disabled.html"},
        {"log always: timings masked", 0, "dashboards/offline/sales_always.html"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        auto d = SalesDashboard(c.log_mode);
        const std::string page = BuildOfflineHtml(*d, "", false, TestAssets());
        EXPECT_TRUE(orvix::test::MatchesGolden(c.golden, c.log_mode == 0 ? MaskTimings(page) : page));
        // A golden file can be renewed with a broken page, so the two embedded JSON texts are
        // parsed as well.
        EXPECT_NE(nullptr, TlkJSON::ParseJsonUtf8(StaticJsonOf(page))) << StaticJsonOf(page);
        EXPECT_NE(nullptr, TlkJSON::ParseJsonUtf8(DefinitionOf(page)));
        // Values left over from this build would carry over into the next use of the same
        // dashboard.
        EXPECT_FALSE(d->offline_build);
        EXPECT_EQ(nullptr, d->selected_tabs);
    }
}

TEST_F(DashboardOffline, LogModesDecideBuildTimingsAndTheLogModule) {
    struct Case {
        int log_mode;
        bool logged;
    };
    // Offline, modes 1 and 2 give the same result, and mode 0 alone brings the log. The build
    // timings, the timings of each run and the log's script and style must come or stay away
    // together: a log module without data, or data without the module, would be of no use.
    for (const Case c : {Case{0, true}, Case{1, false}, Case{2, false}}) {
        SCOPED_TRACE(c.log_mode);
        auto d = SalesDashboard(c.log_mode);
        const std::string page = BuildOfflineHtml(*d, "", false, TestAssets());
        const std::string data = StaticJsonOf(page);
        EXPECT_EQ(c.logged, data.find("\"build\":{\"start\":") != std::string::npos) << data;
        EXPECT_EQ(c.logged, data.find("\"m\":{\"o\":") != std::string::npos);
        EXPECT_EQ(c.logged, page.find("/*log.js*/") != std::string::npos);
        EXPECT_EQ(c.logged, page.find("/*log.css*/") != std::string::npos);
    }
}

TEST_F(DashboardOffline, RunsOncePerSignatureAndEntryPerSource) {
    // Two tiles on one source, a filter the SQL ignores (with offline values), and a filter the
    // SQL uses with two values besides its default: three runs, not twelve.
    TDashboard d("runs", "Przebiegi");
    d.now = EncodeDate(2026, 3, 15);
    d.SetLog(0);
    d.AddSourceSQL("s", "SELECT COUNT(*) AS N FROM OFF_SP WHERE REGION = :REGION");
    TDashboardFilter* region = d.AddFilter(3, "REGION", "Region");
    region->SetDefault(Variant(Utf8ToWin1250("Północ")));
    region->AddOfflineValues(Utf8ToWin1250("Południe, Zachód"));
    TDashboardFilter* ignored = d.AddFilter(3, "WIDOK", "Widok");
    // REGION has its default and two offline values, three in all; WIDOK has a, b, c and its empty
    // default, four in all. That makes twelve combinations, but the SQL names :REGION alone, so
    // just three of them differ for the source.
    ignored->AddOfflineValues("a,b,c");
    d.AddKpi("A", "s", 3, "", "")->value_column = "N";
    d.AddKpi("B", "s", 3, "", "")->value_column = "N";
    const std::string data = StaticJsonOf(BuildOfflineHtml(d, "", false, TestAssets()));
    EXPECT_NE(std::string::npos, data.find("\"runs\":3")) << data;
    // Both tiles read source s, yet it is stored once, with REGION as its one key. The three sets
    // under it are told apart by that parameter.
    EXPECT_EQ(1u, Count(data, "\"S\":{\"keys\":[\"REGION\"]"));
    EXPECT_EQ(3u, Count(data, "{\"p\":{\"REGION\":"));
    // The list of varying values also names WIDOK, which no source uses, and it leaves out the
    // default Północ, because it holds the added offline values alone.
    EXPECT_NE(std::string::npos,
              data.find("\"vary\":{\"REGION\":[\"Południe\",\"Zachód\"],\"WIDOK\":[\"a\",\"b\",\"c\"]}"))
        << data;
    EXPECT_NE(std::string::npos, data.find("{\"p\":{\"REGION\":\"Południe\"},\"m\":{\"o\":")) << data;
}

TEST_F(DashboardOffline, EmptyPagesSourcesKindsAndTexts) {
    TDashboard d("pusty", "");
    d.SetLog(2);
    d.AddKpi("Stała", "", 3, "", "")->SetFixedValue(Variant(5));
    std::string page = BuildOfflineHtml(d, "", false, TestAssets());
    std::string data = StaticJsonOf(page);
    // A page with nothing but a fixed value still carries both objects, empty, so a reader of the
    // data finds the same shape as on other pages.
    EXPECT_NE(std::string::npos, data.find(",\"vary\":{},\"src\":{}}")) << data;
    // An empty title is replaced by the word Pulpit in the page's title element.
    EXPECT_NE(std::string::npos, page.find("<title>Pulpit</title>"));
    // The last part of the signature is the length of the definition in Windows-1250. DefinitionOf
    // returns UTF-8, where the ł of "Stała" takes two bytes instead of one, so the text is
    // converted back before it is measured. The 0 and the question mark appear as long as neither
    // a dashboard version nor a program version is known.
    EXPECT_NE(std::string::npos,
              data.find("\"sig\":\"122.0.?." + std::to_string(Utf8ToWin1250(DefinitionOf(page)).size()) + "\""))
        << data;

    TDashboard s("zrodla", Utf8ToWin1250("A<B & \"C\""));
    s.SetLog(2);
    s.AddSourceFS("skrypt", "Result := 1;");
    s.AddKpi("Skrypt", "skrypt", 3, "", "")->value_column = "N";
    // An HTML parser ends a script element at this tag in upper or lower case, even inside a
    // JavaScript string. The page writes it as <\/script, which JavaScript reads as the same
    // characters apart from the case.
    s.added_js.push_back("var x = '</SCRIPT >';");
    s.added_css.push_back(".a{color:red}");
    Hooks().app_version = [] { return std::string("3.14.2.871"); };
    s.SetVersion(7);
    page = BuildOfflineHtml(s, "", false, TestAssets());
    data = StaticJsonOf(page);
    EXPECT_NE(std::string::npos,
              data.find("\"SKRYPT\":{\"keys\":[],\"sets\":[{\"p\":{},\"e\":\"Źródło skryptowe (AddSourceFS) nie działa "
                        "w tej wersji programu poza oknem pulpitu.\"}]}"))
        << data;
    // The script source is the only one on the page and it failed, so no set may carry data next
    // to its error text.
    EXPECT_EQ(std::string::npos, data.find("\"d\":"));
    EXPECT_NE(std::string::npos, page.find("<title>A&lt;B &amp; &quot;C&quot;</title>")) << page.substr(0, 400);
    EXPECT_NE(std::string::npos, page.find("<script>\nvar x = '<\\/script >';\r\n</script>\n"));
    EXPECT_NE(std::string::npos, page.find("<style>\n.a{color:red}\r\n</style>\n"));
    EXPECT_NE(std::string::npos,
              data.find("\"sig\":\"122.7.871." + std::to_string(Utf8ToWin1250(DefinitionOf(page)).size()) + "\""));
    EXPECT_NE(std::string::npos, page.find("\"stateKey\":\"pulpit_zrodla_-1_s\""));
}

// An SQL source that fails gives its set the database's message in "e" and no data; the other
// sources of the page are not disturbed.
TEST_F(DashboardOffline, SqlErrorTextGoesIntoItsSet) {
    TDashboard d("bledy", Utf8ToWin1250("Błędy"));
    d.SetLog(2);
    d.AddSourceSQL("zepsute", "SELECT NIE_MA FROM OFF_SP");
    d.AddSourceSQL("dobre", "SELECT COUNT(*) AS N FROM OFF_SP");
    d.AddTile(kTileTable, "Zepsute", "zepsute", 6);
    d.AddTile(kTileTable, "Dobre", "dobre", 6);
    const std::string data = StaticJsonOf(BuildOfflineHtml(d, "", false, TestAssets()));
    std::smatch m;
    // The group takes either a plain character or a backslash with the one after it, so an escaped
    // quote in the message does not end it early. The closing brackets right behind it prove that
    // the set has no "d". The match points into data, which is why the JSON is kept in a named
    // string.
    ASSERT_TRUE(std::regex_search(
        data, m, std::regex(R"re("ZEPSUTE":\{"keys":\[\],"sets":\[\{"p":\{\},"e":"((?:[^"\\]|\\.)*)"\}\]\})re")))
        << data;
    EXPECT_EQ(kSqlErrorText, m[1].str());
    // The second source must have its data although the first one failed before it, so a failed
    // statement may not end the build.
    EXPECT_NE(std::string::npos, data.find("\"DOBRE\":{\"keys\":[],\"sets\":[{\"p\":{},\"d\":{")) << data;
}

TEST_F(DashboardOffline, MapsSparksAndModuleChoice) {
    TDashboard d("mapy", "Mapy");
    d.SetLog(1);
    d.AddSourceSQL("punkty", "SELECT ID, 52.1 AS LAT, 21.0 AS LNG FROM OFF_SP WHERE ROK = :ROK");
    d.AddSourceSQL("trend", "SELECT MIESIAC, SUM(KWOTA) AS KWOTA FROM OFF_SP GROUP BY MIESIAC");
    // The default is a number, but the parameters of a set are stored as text, hence "ROK":"2026"
    // with quotes in the expected data.
    d.AddFilter(3, "ROK", "Rok")->SetDefault(Variant(2026));
    auto* map = static_cast<TDashboardMap*>(d.AddMap("Mapa", "", 6));
    // The tile itself has no source; the build has to find this one through the layer. The second
    // map has no layers at all and must add neither a source nor an error.
    map->AddLayer("Punkty", "punkty");
    d.AddMap("Pusta", "", 6);
    auto* kpi = d.AddKpi("Kpi", "", 3, "", "");
    kpi->SetFixedValue(Variant(1));
    // The KPI shows a fixed value, so its small chart is the only thing that brings the source
    // trend into the page. A search limited to the tiles' own sources would miss it.
    kpi->spark_source = "trend";
    kpi->spark_column = "KWOTA";
    const std::string page = BuildOfflineHtml(d, "", false, TestAssets());
    const std::string data = StaticJsonOf(page);
    EXPECT_NE(std::string::npos, data.find("\"PUNKTY\":{\"keys\":[\"ROK\"],\"sets\":[{\"p\":{\"ROK\":\"2026\"},\"d\":"))
        << data;
    EXPECT_NE(std::string::npos, data.find("\"TREND\":{\"keys\":[],\"sets\":[{\"p\":{},\"d\":{\"columns\""));
    for (const char* asset : {"/*leaflet.css*/", "/*map.css*/", "/*leaflet.js*/", "/*map.js*/"})
        EXPECT_NE(std::string::npos, page.find(asset)) << asset;

    struct Case {
        const char* name;
        std::function<void(TDashboard&)> add;
        int log_mode;
        bool mockup;
        std::vector<std::string> modules;
    };
    const Case kCases[] = {
        {"pivot brings pv and heat",
         [](TDashboard& x) { x.AddTile(kTilePivot, "P", "s", 6); },
         2,
         false,
         {"heat", "pv"}},
        {"only KPI tiles with the log always: log alone",
         [](TDashboard& x) { x.AddKpi("K", "s", 3, "", ""); },
         0,
         false,
         {"log"}},
        {"no log in a mock-up", [](TDashboard& x) { x.AddKpi("K", "s", 3, "", ""); }, 0, true, {}},
        {"every kind once, in the fixed order",
         [](TDashboard& x) {
             // The kinds are given in another order than the expected modules, to show that the
             // result does not follow the tiles. Timeline and list tiles bring no module of their
             // own name.
             for (int kind :
                  {kTileTable, kTileGauge, kTileChart, kTileTimeline, kTileList, kTileHeatmap, kTileCalendar})
                 x.AddTile(kind, "T", "s", 3);
             x.AddMap("M", "", 3);
         },
         2,
         false,
         {"cal", "chartx", "gauge", "heat", "leaflet", "map", "table"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TDashboard x("m", "M");
        x.SetLog(c.log_mode);
        c.add(x);
        // The dashboard has no source called s, which does not matter here: modules are chosen by
        // tile kind, log mode and the mock-up flag, before any data is looked at.
        EXPECT_EQ(c.modules, ChoosePageModules(x, c.mockup));
    }
}

TEST_F(DashboardOffline, RefreshTablesFromEventCodes) {
    TDashboard d("odsw", "Odświeżanie");
    d.SetLog(2);
    d.AddSourceSQL("s", "SELECT 1 AS N FROM RDB$DATABASE")->SetRefreshOnEvents("zadanie");
    // No tile uses this source, so its name is absent from the list passed to BuildRefreshTables
    // and its event word has no say in the result.
    d.AddSourceSQL("nieuzywane", "SELECT 1 AS N FROM RDB$DATABASE")->SetRefreshOnEvents("KONTAKT");
    // Words are found whatever their case, and a quoted phrase counts as one word. One that is not
    // known is passed over without an error.
    d.SetRefreshOnEvents("Zamowienie \"NIEZNANE SLOWO\"");
    d.AddKpi("K", "s", 3, "", "")->value_column = "N";
    // The words of the dashboard and those of the used sources end up in one list, in ascending
    // order and without repeats. Sources are named in upper case here, the form they also have as
    // keys in the page's data.
    EXPECT_EQ("46,51,52", BuildRefreshTables(d, {"S"}));
    const std::string page = BuildOfflineHtml(d, "", false, TestAssets());
    EXPECT_NE(std::string::npos, page.find("<meta name=\"orvix-refresh-tables\" content=\"46,51,52\">\n"));

    TDashboard none("brak", "Brak");
    EXPECT_EQ("", BuildRefreshTables(none, {}));
}

TEST_F(DashboardOffline, FailuresLeaveTheDashboardClean) {
    struct Case {
        const char* name;
        std::function<void(TDashboard&)> add;
        const char* tabs;
        const char* message;
    };
    // The first case hides the missing source in spark_source, so the check has to cover more than
    // a tile's main source. In the second the dashboard has just its default tab, so 2 is one too
    // many.
    const Case kCases[] = {
        {"a tile names a source the dashboard lacks",
         [](TDashboard& d) {
             auto* kpi = d.AddKpi("K", "", 3, "", "");
             kpi->SetFixedValue(Variant(1));
             kpi->spark_source = "brak";
         },
         "", "OfflineHtml: nie ma źródła „brak” (AddSourceSQL / AddSourceFS / AddSourceFixed)."},
        {"tab beyond the count", [](TDashboard& d) { d.AddKpi("K", "", 3, "", "")->SetFixedValue(Variant(1)); }, "2",
         "Pulpit: nie ma zakładki nr 2 (zakładek: 1)."},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TDashboard d("f", "F");
        c.add(d);
        EXPECT_EQ(c.message, Raised([&] { BuildOfflineHtml(d, c.tabs, false, TestAssets()); }));
        // Both marks are checked after the exception, because code that resets them only at the
        // end of a successful build would pass the other tests and fail here.
        EXPECT_FALSE(d.offline_build);
        EXPECT_EQ(nullptr, d.selected_tabs);
    }
}

TEST_F(DashboardOffline, SelectedTabsOnlyAndHiddenBars) {
    TDashboard d("zakladki", "Zakładki");
    d.SetLog(2);
    d.AddSourceSQL("a", "SELECT 1 AS N FROM RDB$DATABASE");
    d.AddSourceSQL("b", "SELECT 2 AS N FROM RDB$DATABASE");
    d.AddSourceSQL("c", "SELECT 3 AS N FROM RDB$DATABASE");
    // Each tile has a source of its own, so the names in the data show exactly which tiles were
    // computed: A is on the tab not asked for, B is wanted, and C is switched off for offline
    // pages.
    d.AddTab("Pierwsza", "")->AddKpi("A", "a", 3, "", "")->value_column = "N";
    TDashboardTab* second = d.AddTab("Druga", "");
    second->AddKpi("B", "b", 3, "", "")->value_column = "N";
    second->AddKpi("C", "c", 3, "", "")->SetOffline(false);
    // The tab is asked for in lower case and still found. The choice affects both halves of the
    // page: the other tab's source is not run, and its title is missing from the definition.
    const std::string page = BuildOfflineHtml(d, "druga", false, TestAssets());
    const std::string data = StaticJsonOf(page);
    EXPECT_EQ(std::string::npos, data.find("\"A\":")) << data;
    EXPECT_NE(std::string::npos, data.find("\"B\":"));
    EXPECT_EQ(std::string::npos, data.find("\"C\":")) << "a tile hidden offline is not computed";
    const std::string definition = DefinitionOf(page);
    EXPECT_EQ(std::string::npos, definition.find("\"Pierwsza\""));
    EXPECT_NE(std::string::npos, definition.find("\"Druga\""));
}

TEST_F(DashboardOffline, HostileValuesStayInsideTheirElements) {
    // Three kinds of text are stored: one that opens a comment and a script, one that closes a
    // script, and one with a quote and a backslash. Each could break either the HTML around the
    // data or the JSON itself.
    ExecSql(*db_, "CREATE TABLE OFF_ZLE (ID INTEGER, TEKST VARCHAR(60))");
    ExecSql(*db_, "INSERT INTO OFF_ZLE VALUES (1, '<!--<script>')");
    ExecSql(*db_, "INSERT INTO OFF_ZLE VALUES (2, '</script><b>x</b>')");
    ExecSql(*db_, "INSERT INTO OFF_ZLE VALUES (3, 'cudzy\"sl\\ash')");
    auto d = HostileDashboard();
    const std::string page = BuildOfflineHtml(*d, "", false, TestAssets());
    // Only the page's own four script elements end (icons, runtime, data, boot); every hostile text
    // stays inside its JSON.
    EXPECT_EQ(4u, Count(AnsiLowerCase(page), "</script")) << page;
    // After "<!--<script" an HTML parser no longer takes the next closing tag as the end of the
    // script element, so the rest of the page could be swallowed. That is why the opening bracket
    // may not appear in plain form.
    EXPECT_EQ(std::string::npos, page.find("<!--<"));
    EXPECT_EQ(0u, Count(StaticJsonOf(page), "</"));
    // The escapes have to be valid JSON too, otherwise the page would hold together as HTML but
    // fail to read its data.
    auto data = TlkJSON::ParseJsonUtf8(StaticJsonOf(page));
    ASSERT_NE(nullptr, data) << StaticJsonOf(page);
    EXPECT_NE(nullptr, TlkJSON::ParseJsonUtf8(DefinitionOf(page)));
    const std::string text = StaticJsonOf(page);
    EXPECT_NE(std::string::npos, text.find("\"\\u003c!--<script>\"")) << text;
    EXPECT_NE(std::string::npos, text.find("\"<\\/script><b>x<\\/b>\""));
    // Filter names and offline values go through the same escaping as data: a quote becomes \" and
    // a backslash becomes two, in the key as well as in the list.
    EXPECT_NE(std::string::npos, text.find("\"vary\":{\"k\\\"ey\\\\\":[\"a\\\"b\",\"c\\\\d\"]}")) << text;
}

TEST_F(DashboardOffline, SavedFilesGoToThePrivateFolderOrTheGivenPath) {
    orvix::test::TempDir tmp;
    // TMPDIR is redirected before the first save, because the private folder is worked out from it
    // and would otherwise be made in the real temporary directory.
    ScopedTmpDir scoped(tmp.path.string());
    const std::string private_dir = tmp.path.string() + "/orvix-" + std::to_string(::geteuid()) + "/";
    auto d = SalesDashboard(2);
    const std::string bare = SaveOfflineHtml(*d, "pulpit.html", "", TestAssets());
    EXPECT_EQ(private_dir + "pulpit.html", bare);
    const std::string full = (tmp.path / "inny.html").string();
    // The blanks round the path are cut before it is judged to be a full path, and the returned
    // name is the one really written.
    EXPECT_EQ(full, SaveOfflineHtml(*d, " " + full + " ", "", TestAssets()));
    const std::string saved = ReadFile(full);
    EXPECT_EQ(0u, saved.find("<!DOCTYPE html>"));
    // The two files come from two builds. They can be compared byte for byte because log mode 2
    // puts no timings into the page.
    EXPECT_EQ(saved, ReadFile(bare));
    const std::string named = SaveOfflineHtml(*d, "", "", TestAssets());
    EXPECT_EQ(private_dir + "Pulpit Sprzedaż _regiony_ 2026-03-15 101500.html", Win1250ToUtf8(named));

    // A failing build writes nothing.
    const std::string missing = (tmp.path / "nie.html").string();
    EXPECT_EQ("Pulpit: nie ma zakładki nr 9 (zakładek: 1).",
              Raised([&] { SaveOfflineHtml(*d, missing, "9", TestAssets()); }));
    // The bad tab number is noticed during the build, and the file is not created before the build
    // has succeeded, so no empty or partial page is left behind.
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_EQ(
        "Pulpit: obraz (SavePng) wymaga przeglądarki – ta wersja programu jej nie ma (zostają MailHtml i "
        "OfflineHtml).",
        Raised([&] { SavePng(*d, (tmp.path / "x.png").string(), "", 0, 0); }));
    EXPECT_FALSE(std::filesystem::exists(tmp.path / "x.png"));
}

}  // namespace
}  // namespace orvix::dashboards

namespace orvix::dashboards {
namespace {

using namespace offline_test;

// Scripts reach the page through the dashboard's members, with the program's own runtime.
TEST_F(DashboardOffline, ScriptMembers) {
    orvix::test::TempDir tmp;
    ScopedTmpDir scoped(tmp.path.string());
    const std::string saved = (tmp.path / "z_skryptu.html").string();
    script::Engine e;
    e.RegisterModules();
    // The title is searched up to "Sprzeda", so the check does not depend on how the next letter
    // is encoded. SaveOfflineHtml must return the very path it was given. The mock-up settings
    // alone do not turn IsMockup on, and MockupHtml marks its page but leaves the dashboard as it
    // was. The script catches the SavePng error itself, so the message is printed without the RUN:
    // mark.
    const std::string out =
        test::RunScript(e,
                        "var D: TDashboard; P: String; begin D := Dashboard('Sprzedaż'); D.SetLog(lmDisabled); "
                        "D.AddSourceFixed('s').AddRow(1, 'Jeden'); D.AddKpi('K', 's').SetValue('ID'); "
                        "P := D.OfflineHtml; WriteLn(Copy(P, 1, 15), ' ', Pos('<title>Sprzeda', P) > 0, ' ', "
                        "Pos('\"wq-static\"', P) > 0, ' ', Pos('WQ.boot(', P) > 0, ' ', D.IsMockup); "
                        "WriteLn(D.SaveOfflineHtml('" +
                            saved + "') = '" + saved +
                            "'); "
                            "WriteLn(D.SetMockupKeep(' a , b ').SetMockupNumbers.IsMockup); "
                            "P := D.MockupHtml('1'); WriteLn(Pos('\"mockup\":true', P) > 0, ' ', D.IsMockup); "
                            "try D.SavePng; except WriteLn(ExceptionMessage); end; "
                            "end.");
    EXPECT_EQ(
        "<!DOCTYPE html> TRUE TRUE TRUE FALSE\nTRUE\nFALSE\nTRUE FALSE\n"
        "Pulpit: obraz (SavePng) wymaga przeglądarki – ta wersja programu jej nie ma (zostają MailHtml i "
        "OfflineHtml).\n",
        out);
    const std::string page = ReadFile(saved);
    // The start of the runtime goes through the same escaping as in the page before it is searched
    // for, because the embedded copy may differ from the plain text.
    EXPECT_NE(std::string::npos, page.find(ScriptEndEscaped(DashboardJs().substr(0, 200), kScriptEndRules)))
        << "the runtime is embedded";
    EXPECT_NE(std::string::npos, page.find("<title>Sprzedaż</title>")) << "the file is UTF-8";
}

TEST(DashboardVersion, TheProgramsVersionIsTheApplicationVersion) {
    EXPECT_TRUE(std::regex_match(ReadAppFileVersion(), std::regex("[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+")))
        << ReadAppFileVersion();
    // This call has to come before the checks below, since it is what makes the file version known
    // to the dashboard code. The dashboard made afterwards then carries the full version, all four
    // numbers.
    InitDashboardVersion();
    EXPECT_EQ(ReadAppFileVersion(), AppFileVersionText());
    TDashboard d("v", "V");
    d.SetVersion(3);
    EXPECT_EQ(ReadAppFileVersion(), d.app_version);
    // The hooks are shared by the whole process; putting them back keeps the real version number
    // out of tests that expect a question mark or a version of their own.
    Hooks() = DashboardHooks();
}

}  // namespace
}  // namespace orvix::dashboards
