// The two map pages: pages compared whole with golden files, merging, symbols, layers, routes and
// record data; every script element of a page passes node's syntax check; hostile texts stay
// inside their strings; the classes from a script.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "platform/script/Engine.h"
#include "printouts/maps/LeafletMap2.h"
#include "printouts/maps/RecordMapScript.h"
#include "tests/support/Chromium.h"
#include "tests/support/Files.h"
#include "tests/support/Golden.h"
#include "tests/support/Program.h"
#include "tests/support/Spawned.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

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

// Leaflet 1.9.4 as published, unpacked into `dir`/package; npm checks the tarball against the
// registry's integrity, and the test checks that npm named the published one.
void UnpackLeaflet(const std::filesystem::path& dir) {
    std::string out;
    ASSERT_EQ(0,
              test::RunProgram({"/usr/bin/npm", "pack", "leaflet@1.9.4", "--json", "--pack-destination", dir.string()},
                               &out, 120000, false))
        << out;
    EXPECT_NE(
        std::string::npos,
        out.find("sha512-nxS1ynzJOmOlHp+iL3FyWqK89GtNL8U8rvlMOsQdTTssxZwCXh8N2NB3GDQOL+YR3XnWyZAxwQixURb+FA74PA=="))
        << out;
    ASSERT_EQ(0, test::RunProgram({"/usr/bin/tar", "-xzf", (dir / "leaflet-1.9.4.tgz").string(), "-C", dir.string()}));
}

std::string Sha256Integrity(const std::filesystem::path& file) {
    std::string out;
    EXPECT_EQ(0, test::RunProgram({"/usr/bin/python3", "-c",
                                   "import base64,hashlib,sys;sys.stdout.write('sha256-'+base64.b64encode("
                                   "hashlib.sha256(open(sys.argv[1],'rb').read()).digest()).decode())",
                                   file.string()},
                                  &out));
    return out;
}

// The first script of the head: errors, rejected promises and alerts of the page, collected.
// Headless virtual time draws no frames while nothing repaints, so the animations' frames are
// driven by timers, which virtual time runs in order.
constexpr const char* kCollector =
    "<script>window.bledyStrony=[];window.alerty=[];"
    "window.requestAnimationFrame=function(f){return setTimeout(function(){f(performance.now());},16);};"
    "window.cancelAnimationFrame=function(id){clearTimeout(id);};"
    "window.onerror=function(m){window.bledyStrony.push(String(m));};"
    "window.addEventListener('unhandledrejection',function(e){window.bledyStrony.push('odrzucone: '+e.reason);});"
    "window.alert=function(t){window.alerty.push(String(t));};</script>";

// Runs after the page's own onload: waits for the live feed, then reads the map, clicks a button,
// selects a record and writes "name=value" lines into <pre id="wynik">.
constexpr const char* kMapDriver = R"JS(
<script>
window.addEventListener('load', function () {
  var wynik = [];
  function zapisz(nazwa, wartosc) {
    wynik.push(nazwa + '=' + String(wartosc).replace(/\r/g, '\\r').replace(/\n/g, '\\n'));
  }
  function wszystkie(s) { return Array.prototype.slice.call(document.querySelectorAll(s)); }
  function koniec() {
    zapisz('wstrzykniete', [typeof window.injected, typeof window.injected2, typeof window.injected3].join(','));
    zapisz('bledy', window.bledyStrony.join('|'));
    var pre = document.createElement('pre');
    pre.id = 'wynik';
    pre.textContent = '\n' + wynik.join('\n') + '\n';
    document.body.appendChild(pre);
  }
  function wybrany(zoom) {
    try {
      // The popup may pan the map a little to fit; the record stays in view at the same zoom.
      zapisz('widok', map.getBounds().contains([52.1, 21.0]) + ',' + (map.getZoom() === zoom));
      zapisz('popupWybrany', document.querySelector('.leaflet-popup-content').textContent);
    } catch (e) { zapisz('wyjatek', e); }
    koniec();
  }
  function odczyt() {
    try {
      var auto = byId['car-1'];
      zapisz('znaczniki', wszystkie('.leaflet-marker-icon').length);
      zapisz('warstwy', wszystkie('.leaflet-control-layers-overlays label').map(function (l) {
        return l.textContent.trim(); }).join('|'));
      zapisz('alert', window.alerty.join('|'));
      zapisz('autoPozycja', auto.getLatLng().lat.toFixed(6) + ',' + auto.getLatLng().lng.toFixed(6));
      zapisz('autoDymek', auto.getTooltip().getContent());
      zapisz('autoPopup', auto.getPopup().getContent());
      auto.openPopup();
      zapisz('autoPopupTekst', document.querySelector('.leaflet-popup-content').textContent);
      auto.closePopup();
      var ikona = auto.getElement().querySelector('svg');
      zapisz('autoIkona', ikona.getAttribute('height') + ',' + ikona.querySelector('text').textContent);
      zapisz('trasa', byIdR['route-1'].getLatLngs().length);
      zapisz('szablon', byId['car-2'].getTooltip().getContent());
      var przyciski = wszystkie('.leaflet-bar a[title]').map(function (a) { return a.title; });
      zapisz('przyciski', przyciski.join('|'));
      document.querySelector('.leaflet-bar a[title="tip \'q\'"]').click();
      zapisz('akcja', window.clicked);
      // The flight ends with the map's only zoomend (the popup's own pan changes no zoom). Polled:
      // the animation frames run while timers are pending; the bound only ends a page that would
      // hang.
      var zoom = map.getZoom();
      var wyladowal = false;
      map.once('zoomend', function () { wyladowal = true; });
      onSelect(25, 7);
      var kroki = 0;
      (function lot() {
        if (wyladowal || ++kroki > 80) wybrany(zoom);
        else setTimeout(lot, 100);
      })();
    } catch (e) { zapisz('wyjatek', e); koniec(); }
  }
  // The live feed has answered once the car has jumped; the bound only ends a page that would hang.
  var proby = 0;
  (function czekaj() {
    var auto = window.byId && byId['car-1'];
    if ((auto && auto.getLatLng().lat > 52.25) || ++proby > 40) odczyt();
    else setTimeout(czekaj, 50);
  })();
});
</script>
)JS";

TEST(MapPages, RecordMapPageWorksInChromium) {
    test::TempDir root("orvix-maps-web");
    UnpackLeaflet(root.path);
    const auto dist = root.path / "package" / "dist";
    // The page's integrity values are those of the published files; Chromium checks them again.
    EXPECT_EQ(kLeafletJsIntegrity, Sha256Integrity(dist / "leaflet.js"));
    EXPECT_EQ(kLeafletCssIntegrity, Sha256Integrity(dist / "leaflet.css"));

    TLeafletMap2 m = RichRecordMap();
    m.Settings.leaflet_js = "/package/dist/leaflet.js";
    m.Settings.leaflet_css = "/package/dist/leaflet.css";
    m.Settings.tile_url = "/tiles/{z}/{x}/{y}.png";
    const std::string hostile = "O'Brien \"x\"\r\n</script><script>window.injected2=1</script>";
    m.AddLayer(hostile);
    m.AddMarker(51.9, 20.8, "", hostile, "na wrogiej warstwie");
    m.AddButton("B", "#", hostile, "topleft", "");
    // A template naming a value the feed does not have; the value given is text.
    MapMarker second;
    second.pos = {51.8, 20.7};
    second.id = "car-2";
    second.status = "<b>&";
    second.tooltip = "a $nieznane$ b $status$";
    m.AddMarkerEx(second);
    std::string page = m.GetHTML();
    const std::string meta = "<meta charset=\"utf-8\">";
    ASSERT_NE(std::string::npos, page.find(meta));
    page.insert(page.find(meta) + meta.size(), kCollector);
    page.insert(page.rfind("</body>"), kMapDriver);
    root.Write("page2.html", page);
    // A jump of 0.1 degree moves the car at once; the unknown id changes nothing; the popup's value
    // is text.
    root.Write("live.json", R"({"markers":[{"id":"car-1","lat":52.3,"lng":21.1,"status":"stoi","info":"<img src=x )"
                            R"(onerror=window.injected3=1>"},{"id":"nieznany","lat":1,"lng":1}],)"
                            R"("routes":[{"id":"route-1","points":[{"lat":52,"lng":21},{"lat":52.1,"lng":21.1}]}]})");

    const auto ready = root.path / "port";
    test::SpawnedProgram server({"/usr/bin/python3", test::SourcePath("tests/printouts/maps/map_server.py"),
                                 root.path.string(), ready.string()},
                                root.path / "server.log");
    ASSERT_TRUE(testing::WaitUntil([&] { return std::filesystem::exists(ready); })) << server.Output();
    const std::string url = "http://127.0.0.1:" + test::ReadFile(ready) + "/page2.html";
    std::map<std::string, std::string> results = test::DriverResults(
        test::ChromiumRun({"--dump-dom", "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"}, url, 10000));
    ASSERT_FALSE(results.empty()) << "the driver wrote no results";
    const std::map<std::string, std::string> expected = {
        {"bledy", ""},
        {"wyjatek", ""},
        {"wstrzykniete", "undefined,undefined,undefined"},
        // The merged record marker, the two live cars, the plain marker beside the first, the one on
        // the hostile layer.
        {"znaczniki", "5"},
        // Layer names are mark-up (as tooltips are): the string arrives whole, and the script
        // element the parser makes of it is inert text.
        {"warstwy", "Auta|Trasy|O'Brien \"x\"\\nwindow.injected2=1"},
        {"alert", "Uwaga: \"O'Brien\"\\r\\n</script>"},
        {"autoPozycja", "52.300000,21.100000"},
        {"autoDymek", "stoi </script><script>window.injected=1</script>"},
        {"autoPopup", "Popup &lt;img src=x onerror=window.injected3=1&gt;"},
        {"autoPopupTekst", "Popup <img src=x onerror=window.injected3=1>"},
        {"autoIkona", "30,ABCDEFGHIJKLMNO..."},
        {"trasa", "2"},
        {"szablon", "a  b &lt;b&gt;&amp;"},
        // The zoom control, then the buttons by corner: the link without a tooltip, the hostile
        // tooltip kept literally, the action button.
        {"przyciski", "Zoom in|Zoom out||O'Brien \"x\"\\r\\n</script><script>window.injected2=1</script>|tip 'q'"},
        {"akcja", "1"},
        {"widok", "true,true"},
        {"popupWybrany", "p1"},
    };
    for (const auto& [name, value] : expected) {
        SCOPED_TRACE(name);
        EXPECT_EQ(value, results[name]);
    }
    // Interval 0: the feed is fetched once; tiles asked for are refused, nothing leaves the machine.
    const std::string log = server.Output();
    size_t fetches = 0;
    for (size_t at = 0; (at = log.find("GET /live.json\n", at)) != std::string::npos; ++at) ++fetches;
    EXPECT_EQ(1u, fetches) << log;
}

// The three classes made, used and freed by a script as a task's script makes them.
TEST(MapPages, ScriptCreatesUsesAndFreesThePageClasses) {
    test::TempDir dir("orvix-maps");
    script::Engine e;
    e.RegisterModules();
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
