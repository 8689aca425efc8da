// The two map pages: pages compared whole with golden files, merging, symbols, layers, routes and
// record data; every script element of a page passes node's syntax check; hostile texts stay
// inside their strings; the classes from a script.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "platform/script/Engine.h"
#include "printouts/ScriptApi.h"
#include "printouts/maps/LeafletMap2.h"
#include "printouts/maps/RecordMapScript.h"
#include "tests/support/Files.h"
#include "tests/support/Golden.h"
#include "tests/support/Program.h"
#include "tests/support/TempDir.h"

namespace orvix::printouts {
namespace {

// Every inline script element of the page, each checked by `node --check`.
void ExpectScriptsParse(const std::string& page) {
    test::TempDir dir("orvix-maps");
    const std::regex script(R"(<script>\r\n([\s\S]*?)</script>)");
    int n = 0;
    for (std::sregex_iterator it(page.begin(), page.end(), script), end; it != end; ++it, ++n) {
        const std::string file = dir.Write("s" + std::to_string(n) + ".js", (*it)[1].str());
        std::string out;
        EXPECT_EQ(0, test::RunProgram({"/usr/bin/node", "--check", file}, &out)) << out << "\n" << (*it)[1].str();
    }
    EXPECT_GT(n, 0);
}

TLeafletMap2 RichRecordMap() {
    TLeafletMap2 m;
    m.Title = "Mapa zleceń"_w.data();
    m.Alert = "Uwaga: \"O'Brien\"\r\n</script>"_w.data();
    m.AddLayer("Auta");
    m.AddLayer("auta");
    m.AddLayer("Trasy", false);
    m.GetIcon(255, 0, "A-1", 1.0, 0);
    m.AddMarkerId(52.1, 21.0, 25, 7, "ico_0_255_0_100_A1", "Auta", "Kontrahent <b>O'Brien</b>"_w.data(), "p1");
    m.AddMarker(52.1, 21.0, "", "Auta", "drugi", "");
    MapMarker live;
    live.pos = {52.2, 21.1};
    live.id = "car-1";
    live.table_id = 30;
    live.record_id = 9;
    live.outer = 0x00FF00;
    live.symbol = "ABCDEFGHIJKLMNOPQRST";
    live.type = 1;
    live.tooltip = "$status$ </script><script>window.injected=1</script>";
    live.popup = "Popup $info$";
    live.status = "jedzie";
    live.heading = 90;
    live.speed = 12.5;
    m.AddMarkerEx(live);
    m.AddMarker(52.2, 21.1, "", "", "not merged into the live marker");
    m.AddCircleMarker(52.3, 21.2, 8, "Trasy", "c1");
    m.AddCircleMarker(52.3, 21.2, 8, "Trasy", "c2");
    m.AddRouteEx("route-1", 30, 9, 0x0000FF, "Trasy", "Trasa $id$");
    m.AddPolyline("Auta", "one point");
    m.AddPolylinePoint(10, 10);
    m.AddPolygone("Trasy", "poly");
    m.AddPolygonePoint(52.0, 20.9);
    m.AddPolygonePoint(52.05, 20.95);
    m.AddPolygonePoint(52.0, 21.0);
    m.AddExtraData(40, 3, "kod: 'X1'");
    m.AddButton("Odśwież"_w.data(), "#", "tip 'q'", "topright", "function(){ window.clicked = 1; }");
    m.AddButton("Link", "https://example.com/", "", "topleft", "");
    m.LiveUrl = "live.json";
    return m;
}

TEST(MapPages, PagesMatchGoldenFilesAndTheirScriptsParse) {
    TMapPageSettings defaults;
    TLeafletMap empty1;
    empty1.Settings = defaults;
    TLeafletMap2 empty2;
    empty2.Settings = defaults;
    TLeafletMap2 rich = RichRecordMap();
    rich.Settings = defaults;
    TLeafletMap page1;
    page1.Settings = defaults;
    page1.Key = "k'ey";
    page1.AddLayer("Klienci");
    page1.AddMarker(50, 19, "", "Klienci", "A", "pa");
    page1.AddMarker(50.0000005, 19, "L.mapquest.icons.marker()", "", "B", "");
    page1.AddMarker(50.00001, 19, "L.mapquest.icons.marker({primaryColor: '#FF0000'})", "nieznana", "C");
    page1.AddCircle(49, 18, 100, "KLIENCI", "krąg"_w.data());
    page1.AddRoute("Klienci", "color: '#00FF00'");
    page1.AddRoutePoint(51, 20);
    page1.AddRoutePoint(51.5, 20.5);
    page1.AddRoute();
    page1.AddRoutePoint(60, 25);
    page1.Mobile = true;
    struct Case {
        const char* golden;
        std::string page;
    };
    const Case kCases[] = {{"maps/empty_page1.html", empty1.GetHTML()},
                           {"maps/empty_page2.html", empty2.GetHTML()},
                           {"maps/page1.html", page1.GetHTML()},
                           {"maps/page2.html", rich.GetHTML()}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.golden);
        EXPECT_TRUE(test::MatchesGolden(c.golden, c.page));
        ExpectScriptsParse(c.page);
    }
    EXPECT_NE(std::string::npos, kCases[2].page.find("fitBounds([[60.000000,25.000000],[49.000000,18.000000]])"));
}

TEST(MapPages, MergesJoinTextsAndCountUpToTheirCaps) {
    TLeafletMap m1;
    TLeafletMap2 m2;
    for (int i = 0; i < 1500; ++i) {
        m1.AddMarker(1, 2, "", "", i < 2 ? "T" : "", i == 1 ? "P" : "");
        m2.AddMarker(1, 2);
    }
    EXPECT_EQ(1499, m1.MergedMarkersCount());
    ASSERT_EQ(1u, m1.markers().size());
    EXPECT_EQ("T<hr>T", m1.markers()[0].tooltip);
    EXPECT_EQ("P", m1.markers()[0].popup);
    EXPECT_NE(std::string::npos, m1.GetHTML().find("L.marker([1.000000,2.000000],{icon: "
                                                   "L.mapquest.icons.marker({symbol: '999'})}).addTo(map)"));
    EXPECT_NE(std::string::npos, m2.GetHTML().find("{icon: marker({symbol: '1500'})}"));
    m1.MergeMarkers = false;
    m1.Clear();
    m1.AddMarker(1, 2);
    m1.AddMarker(1, 2);
    EXPECT_EQ(2u, m1.markers().size());
    EXPECT_EQ(0, m1.MergedMarkersCount());
}

TEST(MapPages, CountSymbolRules) {
    struct Case {
        const char* icon;
        const char* expected;
    };
    const Case kCases[] = {
        {"", "L.mapquest.icons.marker({symbol: '7'})"},
        {"L.mapquest.icons.marker()", "L.mapquest.icons.marker({symbol: '7'})"},
        {"L.mapquest.icons.flag", "L.mapquest.icons.flag"},
        {"L.mapquest.icons.marker({primaryColor: '#fff'})",
         "L.mapquest.icons.marker({primaryColor: '#fff', symbol: '7'})"},
        {"L.mapquest.icons.marker({ })", "L.mapquest.icons.marker({ symbol: '7'})"},
        {"myIcon", "myIcon"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.icon);
        EXPECT_EQ(c.expected, CountSymbolIcon(c.icon, "7", "L.mapquest.icons", "L.mapquest.icons.marker"));
    }
}

TEST(MapPages, RecordMapRules) {
    TLeafletMap2 m;
    EXPECT_EQ("ico_0_255_0_100_A1", m.GetIcon(255, 0, "A-1", 1.0, 0));
    EXPECT_EQ("marker({primaryColor: '#FF0000',size: 1.00,type: 0,symbol: 'A-1'})", m.GetMarker(255, 0, "A-1"));
    EXPECT_EQ("marker({size: 1.50,type: 2,symbol: '0123456789ABCDE...'})",
              m.GetMarker(0, 0, "0123456789ABCDEFGHIJ", 1.5, 2));
    MapMarker a;
    a.pos = {5, 5};
    a.id = "a";
    MapMarker b = a;
    b.id = "b";
    m.AddMarkerEx(a);
    m.AddMarkerEx(b);
    m.AddMarker(5, 5, "", "", "plain");
    EXPECT_EQ(3u, m.markers().size());
    EXPECT_EQ(0, m.MergedMarkersCount());
    m.MergeMarkersCheckLayer = true;
    m.AddMarker(6, 6, "", "A");
    m.AddMarker(6, 6, "", "B");
    m.AddMarker(6, 6, "", "A");
    EXPECT_EQ(5u, m.markers().size());
    EXPECT_EQ(1, m.MergedMarkersCount());
    m.AddRouteEx("empty-route");
    m.AddExtraData(12, 34, "a: 1");
    m.LiveUrl = "  ";
    const std::string page = m.GetHTML();
    EXPECT_NE(std::string::npos, page.find("Lvpolyline([], {id: 'empty-route', t: -1, r: -1}).addTo(map);"));
    EXPECT_NE(std::string::npos, page.find("data[12][34] = {id:34, pos:[0.000000,0.000000], extra:{a: 1}};"));
    EXPECT_EQ(std::string::npos, page.find("smoothMove"));
    EXPECT_EQ(std::string::npos, page.find("fetchLive"));
    m.LiveUrl = "http://127.0.0.1/live";
    const std::string live = m.GetHTML();
    EXPECT_NE(std::string::npos, live.find("var _mvDur = 500;"));
    EXPECT_NE(std::string::npos, live.find("fetchLive();\r\n"));
    EXPECT_EQ(std::string::npos, live.find("setInterval(fetchLive"));
    m.LiveIntervalMs = 2000;
    EXPECT_NE(std::string::npos, m.GetHTML().find("setInterval(fetchLive, 2000);\r\nfetchLive();"));
}

TEST(MapPages, SaveToFileWritesTheTemporaryMapForABlankName) {
    test::TempDir dir("orvix-maps");
    setenv("TMPDIR", dir.path.c_str(), 1);
    TLeafletMap2 m;
    const AnsiString used = m.SaveToFile("  ");
    unsetenv("TMPDIR");
    EXPECT_EQ((dir.path / "map.html").string(), used);
    EXPECT_EQ(m.GetHTML(), test::ReadFile(used));
    TLeafletMap m1;
    EXPECT_THROW(m1.Execute((dir.path / "no" / "x.html").string()), Exception);
}

// The three classes made, used and freed by a script as a task's script makes them.
TEST(MapPages, ScriptCreatesUsesAndFreesThePageClasses) {
    test::TempDir dir("orvix-maps");
    script::Engine e;
    RegisterScriptApi(e);
    std::string out;
    e.SetOutput([&](std::string_view s) { out += s; });
    const std::string folder = dir.path.string() + "/";
    ASSERT_TRUE(
        e.Compile("var h: THTMLBuilder; m: TLeafletMap; m2: TLeafletMap2; begin\n"
                  "h := THTMLBuilder.Create; h.Charset := 'iso8859-2'; h.P('a<b'); h.DivOpen; h.Div_('x');"
                  " h.DivClose; h.H(7, 'h');\n"
                  "WriteLn(h.Charset, ' ', h.SaveToFile('" +
                  folder +
                  "b.html'));\n"
                  "m := TLeafletMap.Create; m.AddMarker(1, 2); m.AddMarker(1, 2); m.Key := 'k';"
                  " WriteLn(m.MergedMarkersCount); m.Execute('" +
                  folder +
                  "m1.html');\n"
                  "m2 := TLeafletMap2.Create; WriteLn(m2.GetIcon(255, 0, 'A-1'));"
                  " m2.AddMarkerEx(1, 2, 'id1', 3, 4); WriteLn(m2.SaveToFile('" +
                  folder +
                  "m2.html'));\n"
                  "h.Free; m.Free; m2.Free; end."))
        << e.error().message;
    ASSERT_TRUE(e.Execute()) << e.error().message;
    EXPECT_EQ("ISO-8859-2 TRUE\n1\nico_0_255_0_100_A1\n" + folder + "m2.html\n", out);
    EXPECT_EQ(0u, e.LiveObjects());
    EXPECT_NE(std::string::npos, test::ReadFile(dir.path / "b.html").find("\r\n  <p>a&lt;b</p>\r\n"));
    EXPECT_NE(std::string::npos, test::ReadFile(dir.path / "m1.html").find("L.mapquest.key = 'k';"));
    EXPECT_NE(std::string::npos, test::ReadFile(dir.path / "m2.html").find("Lvmarker([1.000000,2.000000]"));
}

}  // namespace
}  // namespace orvix::printouts
