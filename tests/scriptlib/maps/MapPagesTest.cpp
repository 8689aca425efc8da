// The two map pages: pages compared whole with golden files, merging, symbols, layers, routes and
// record data; every script element of a page passes node's syntax check; hostile texts stay
// inside their strings; the classes from a script.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "platform/script/Engine.h"
#include "scriptlib/maps/LeafletMap2.h"
#include "scriptlib/maps/RecordMapScript.h"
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
    // The scripts go to a directory of this call's own, so two pages checked one after the other
    // can both use the names s0.js, s1.js and so on.
    test::TempDir dir("orvix-maps");
    // Matches a bare <script> tag followed by CRLF, so elements with attributes, such as a library
    // loaded by src, are passed over. The lazy group ends at the first </script>, just as a
    // browser ends the element there. A map text that reached the page with a raw </script> inside
    // a string would therefore cut the script in half, and node would reject it as unterminated.
    const std::regex script(R"(<script>\r\n([\s\S]*?)</script>)");
    int n = 0;
    for (std::sregex_iterator it(page.begin(), page.end(), script), end; it != end; ++it, ++n) {
        const std::string file = dir.Write("s" + std::to_string(n) + ".js", (*it)[1].str());
        std::string out;
        // EXPECT rather than ASSERT, so one bad script doesn't hide the others. The failure prints
        // node's message together with the script it refers to.
        EXPECT_EQ(0, test::RunProgram({"/usr/bin/node", "--check", file}, &out)) << out << "\n" << (*it)[1].str();
    }
    // Without this, a page whose tags no longer fit the pattern would pass with nothing checked.
    EXPECT_GT(n, 0);
}

// One map with nearly every kind of item, shared by the golden test (maps/page2.html) and the
// Chromium test. A change here alters both the golden file and the values the browser test
// expects, such as its five markers. Settings are left to the caller, because the golden page uses
// the defaults and the browser test uses local addresses.
TLeafletMap2 RichRecordMap() {
    TLeafletMap2 m;
    m.Title = "Mapa zleceń"_w.data();
    // Both kinds of quote, a CRLF and a closing script tag in one text: the browser test expects
    // the alert to show exactly these characters.
    m.Alert = "Uwaga: \"O'Brien\"\r\n</script>"_w.data();
    m.AddLayer("Auta");
    // Differs from the layer above only in case and adds no second one: the browser test finds the
    // overlays "Auta" and "Trasy" plus the one it adds itself.
    m.AddLayer("auta");
    m.AddLayer("Trasy", false);
    // The returned name is dropped, because the next call spells it out as its icon. The two must
    // stay in step: these arguments give ico_0_255_0_100_A1, with the size 1.0 written as 100 and
    // the dash left out of the symbol.
    m.GetIcon(255, 0, "A-1", 1.0, 0);
    m.AddMarkerId(52.1, 21.0, 25, 7, "ico_0_255_0_100_A1", "Auta", "Kontrahent <b>O'Brien</b>"_w.data(), "p1");
    // At the position of the record marker above, so the two merge into one icon on the page.
    m.AddMarker(52.1, 21.0, "", "Auta", "drugi", "");
    MapMarker live;
    live.pos = {52.2, 21.1};
    live.id = "car-1";
    live.table_id = 30;
    live.record_id = 9;
    live.outer = 0x00FF00;
    // Twenty characters, more than an icon shows: the browser test reads back the first 15
    // followed by "...".
    live.symbol = "ABCDEFGHIJKLMNOPQRST";
    live.type = 1;
    // $status$ is a placeholder filled from the marker's values. It starts as "jedzie" and turns
    // into "stoi" once the feed answers. The rest of the template is mark-up that has to stay text
    // inside the script's string.
    live.tooltip = "$status$ </script><script>window.injected=1</script>";
    // $info$ has no value in the marker itself; the browser test's feed supplies it.
    live.popup = "Popup $info$";
    live.status = "jedzie";
    live.heading = 90;
    live.speed = 12.5;
    m.AddMarkerEx(live);
    m.AddMarker(52.2, 21.1, "", "", "not merged into the live marker");
    m.AddCircleMarker(52.3, 21.2, 8, "Trasy", "c1");
    m.AddCircleMarker(52.3, 21.2, 8, "Trasy", "c2");
    // Gets no points here. The browser test's feed later sends two for this id, and the driver
    // counts them on the map.
    m.AddRouteEx("route-1", 30, 9, 0x0000FF, "Trasy", "Trasa $id$");
    // A line with a single point, which can't be drawn as a segment but must still give a page
    // that parses.
    m.AddPolyline("Auta", "one point");
    m.AddPolylinePoint(10, 10);
    m.AddPolygone("Trasy", "poly");
    m.AddPolygonePoint(52.0, 20.9);
    m.AddPolygonePoint(52.05, 20.95);
    m.AddPolygonePoint(52.0, 21.0);
    // The text becomes the body of a JavaScript object literal (extra:{...}), so it must be a
    // valid property list, quotes included.
    m.AddExtraData(40, 3, "kod: 'X1'");
    // The last argument is JavaScript source, not text. The browser test finds the button by its
    // tooltip, clicks it and expects window.clicked to be 1, so tooltip and action are both tied
    // to the driver.
    m.AddButton("Odśwież"_w.data(), "#", "tip 'q'", "topright", "function(){ window.clicked = 1; }");
    // A link with no tooltip: it shows up as an empty entry in the driver's list of button titles.
    m.AddButton("Link", "https://example.com/", "", "topleft", "");
    // A relative address, resolved against the page, so the browser test can serve the feed next
    // to page.html. No interval is set, which means a single fetch.
    m.LiveUrl = "live.json";
    return m;
}

TEST(MapPages, PagesMatchGoldenFilesAndTheirScriptsParse) {
    // Assigned to each map below, so the golden pages rest on a freshly built settings object and
    // not on whatever a map starts with.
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
    // The next marker lies 0.0000005 degree away and merges into this one, even though its icon
    // and layer differ. The third is 0.00001 degree away and stays separate.
    page1.AddMarker(50, 19, "", "Klienci", "A", "pa");
    page1.AddMarker(50.0000005, 19, "L.mapquest.icons.marker()", "", "B", "");
    // No layer called "nieznana" was added. The MapQuest browser test uses the same name and finds
    // the marker on the map, with no extra entry in the layer control.
    page1.AddMarker(50.00001, 19, "L.mapquest.icons.marker({primaryColor: '#FF0000'})", "nieznana", "C");
    page1.AddCircle(49, 18, 100, "KLIENCI", "krąg"_w.data());
    page1.AddRoute("Klienci", "color: '#00FF00'");
    page1.AddRoutePoint(51, 20);
    page1.AddRoutePoint(51.5, 20.5);
    // A second route with one point. That is too few to ask for directions, yet the point still
    // counts towards the area the page shows.
    page1.AddRoute();
    page1.AddRoutePoint(60, 25);
    page1.Mobile = true;
    struct Case {
        const char* golden;
        std::string page;
    };
    // The order matters: the check after the loop picks the first map's page by index 2.
    const Case kCases[] = {{"maps/empty_page1.html", empty1.GetHTML()},
                           {"maps/empty_page2.html", empty2.GetHTML()},
                           {"maps/page1.html", page1.GetHTML()},
                           {"maps/page2.html", rich.GetHTML()}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.golden);
        EXPECT_TRUE(test::MatchesGolden(c.golden, c.page));
        ExpectScriptsParse(c.page);
    }
    // The corners are the largest and the smallest latitude and longitude over all items,
    // north-east first. 60 and 25 come from the one-point route, 49 and 18 from the circle, which
    // counts by its centre and not by its radius.
    EXPECT_NE(std::string::npos, kCases[2].page.find("fitBounds([[60.000000,25.000000],[49.000000,18.000000]])"));
}

// Fills both map classes with 1500 markers at one position. The first call creates the marker and
// the other 1499 merge into it, so the icon stands for 1500.
TEST(MapPages, MergesJoinTextsAndCountUpToTheirCaps) {
    TLeafletMap m1;
    TLeafletMap2 m2;
    for (int i = 0; i < 1500; ++i) {
        // Two tooltips "T" must join as "T<hr>T", and the 1498 empty ones after them must add no
        // separators. The popup starts empty and gets "P" on the second call, so it must end up
        // without a leading <hr>.
        m1.AddMarker(1, 2, "", "", i < 2 ? "T" : "", i == 1 ? "P" : "");
        m2.AddMarker(1, 2);
    }
    EXPECT_EQ(1499, m1.MergedMarkersCount());
    ASSERT_EQ(1u, m1.markers().size());
    EXPECT_EQ("T<hr>T", m1.markers()[0].tooltip);
    EXPECT_EQ("P", m1.markers()[0].popup);
    // The first map's count stops at 999, while the second map writes the full 1500. A marker
    // without a layer is added straight to the map.
    EXPECT_NE(std::string::npos, m1.GetHTML().find("L.marker([1.000000,2.000000],{icon: "
                                                   "L.mapquest.icons.marker({symbol: '999'})}).addTo(map)"));
    EXPECT_NE(std::string::npos, m2.GetHTML().find("{icon: marker({symbol: '1500'})}"));
    // Set before Clear and still in force after it: Clear drops the markers and resets the merge
    // count but leaves this switch alone. Two markers at one position then stay two.
    m1.MergeMarkers = false;
    m1.Clear();
    m1.AddMarker(1, 2);
    m1.AddMarker(1, 2);
    EXPECT_EQ(2u, m1.markers().size());
    EXPECT_EQ(0, m1.MergedMarkersCount());
}

// How a count gets into a marker's icon expression. An empty icon becomes the default factory
// call, and a factory call gains a symbol property. Anything else, such as another icon of the
// same kit or a variable name, comes back unchanged.
TEST(MapPages, CountSymbolRules) {
    struct Case {
        const char* icon;
        const char* expected;
    };
    // The rows with braces cover the comma: {primaryColor: '#fff'} needs one before symbol, while
    // { } holds only a blank and must not get one, or the object literal would not parse.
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
    // The same name that the script test gets from GetIcon with its last two arguments left out,
    // so 1.0 and 0 are also the script's defaults.
    EXPECT_EQ("ico_0_255_0_100_A1", m.GetIcon(255, 0, "A-1", 1.0, 0));
    // The lowest byte of a colour number is red, so 255 becomes #FF0000. The second colour is 0
    // and is left out of the literal, as both are in the next case.
    EXPECT_EQ("marker({primaryColor: '#FF0000',size: 1.00,type: 0,symbol: 'A-1'})", m.GetMarker(255, 0, "A-1"));
    // A symbol of 20 characters is cut to its first 15 plus "...", and the size is written with
    // two decimals.
    EXPECT_EQ("marker({size: 1.50,type: 2,symbol: '0123456789ABCDE...'})",
              m.GetMarker(0, 0, "0123456789ABCDEFGHIJ", 1.5, 2));
    MapMarker a;
    // Three markers at one position: two with ids of their own and one plain. None merge, because
    // a marker with an id must remain one the live feed can move by itself.
    a.pos = {5, 5};
    a.id = "a";
    MapMarker b = a;
    b.id = "b";
    m.AddMarkerEx(a);
    m.AddMarkerEx(b);
    m.AddMarker(5, 5, "", "", "plain");
    EXPECT_EQ(3u, m.markers().size());
    EXPECT_EQ(0, m.MergedMarkersCount());
    // With the layer check on, position alone is no longer enough. The marker on "B" stays apart
    // from the first on "A", but the third joins the first although "B" was added in between: 3 +
    // 2 markers, one merge.
    m.MergeMarkersCheckLayer = true;
    m.AddMarker(6, 6, "", "A");
    m.AddMarker(6, 6, "", "B");
    m.AddMarker(6, 6, "", "A");
    EXPECT_EQ(5u, m.markers().size());
    EXPECT_EQ(1, m.MergedMarkersCount());
    // A route without points is still written, as an empty line under its id, so a live feed can
    // fill it later. Table and record default to -1.
    m.AddRouteEx("empty-route");
    // Record 34 of table 12 has no marker, so its data entry is created with the position 0,0.
    m.AddExtraData(12, 34, "a: 1");
    // Blanks count as no address: the page must then contain neither the fetching code nor the
    // code that moves markers.
    m.LiveUrl = "  ";
    const std::string page = m.GetHTML();
    EXPECT_NE(std::string::npos, page.find("Lvpolyline([], {id: 'empty-route', t: -1, r: -1}).addTo(map);"));
    EXPECT_NE(std::string::npos, page.find("data[12][34] = {id:34, pos:[0.000000,0.000000], extra:{a: 1}};"));
    EXPECT_EQ(std::string::npos, page.find("smoothMove"));
    EXPECT_EQ(std::string::npos, page.find("fetchLive"));
    // The same map is rendered again with changed properties. An address alone gives one fetch on
    // load and no timer.
    m.LiveUrl = "http://127.0.0.1/live";
    const std::string live = m.GetHTML();
    EXPECT_NE(std::string::npos, live.find("var _mvDur = 500;"));
    EXPECT_NE(std::string::npos, live.find("fetchLive();\r\n"));
    EXPECT_EQ(std::string::npos, live.find("setInterval(fetchLive"));
    // The interval adds the timer, and the direct call stays after it, so the first answer doesn't
    // wait 2000 ms.
    m.LiveIntervalMs = 2000;
    EXPECT_NE(std::string::npos, m.GetHTML().find("setInterval(fetchLive, 2000);\r\nfetchLive();"));
}

TEST(MapPages, SaveToFileWritesTheTemporaryMapForABlankName) {
    test::TempDir dir("orvix-maps");
    // The blank name makes the map choose a file in the temporary directory, so this points that
    // directory at the test's own folder. It must be set before SaveToFile and is removed right
    // after, because the environment is shared by the whole process.
    setenv("TMPDIR", dir.path.c_str(), 1);
    TLeafletMap2 m;
    const AnsiString used = m.SaveToFile("  ");
    unsetenv("TMPDIR");
    EXPECT_EQ((dir.path / "map.html").string(), used);
    // Rendering a second time gives the same bytes as the file, so saving must not change the map
    // and the page must hold nothing that varies between calls, such as a time.
    EXPECT_EQ(m.GetHTML(), test::ReadFile(used));
    TLeafletMap m1;
    // The folder "no" doesn't exist. The failed write must reach the caller as an exception.
    EXPECT_THROW(m1.Execute((dir.path / "no" / "x.html").string()), Exception);
}

// Leaflet 1.9.4 as published, unpacked into `dir`/package; npm checks the tarball against the
// registry's integrity, and the test checks that npm named the published one.
void UnpackLeaflet(const std::filesystem::path& dir) {
    std::string out;
    // Needs npm and access to its registry. ASSERT_EQ returns without a value, which is why this
    // function is void and reports through the test's failures and not through a result.
    ASSERT_EQ(0,
              test::RunProgram({"/usr/bin/npm", "pack", "leaflet@1.9.4", "--json", "--pack-destination", dir.string()},
                               &out, 120000, false))
        << out;
    // Ties the download to one exact tarball. The version, this hash and the archive name below
    // belong together and have to change together.
    EXPECT_NE(
        std::string::npos,
        out.find("sha512-nxS1ynzJOmOlHp+iL3FyWqK89GtNL8U8rvlMOsQdTTssxZwCXh8N2NB3GDQOL+YR3XnWyZAxwQixURb+FA74PA=="))
        << out;
    // npm archives keep their files under a top folder named package, which MapSite::Dist relies
    // on.
    ASSERT_EQ(0, test::RunProgram({"/usr/bin/tar", "-xzf", (dir / "leaflet-1.9.4.tgz").string(), "-C", dir.string()}));
}

// Builds the value in the form of an integrity attribute: "sha256-" and the base64 of the raw
// digest, not of its hex text. The Python line writes no line end, so the result compares directly
// with the constants.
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

// One local origin for a page under test, its libraries and its live feed: Leaflet as published,
// the files the test writes, the test's server and headless Chromium.
class MapSite {
public:
    // root_ is created before the body runs, so the archive has somewhere to go. Each site unpacks
    // a copy of its own.
    MapSite() : root_("orvix-maps-web") { UnpackLeaflet(root_.path); }
    std::filesystem::path Dist() const { return root_.path / "package" / "dist"; }
    // The directory is the server's root, so a file written as "live.json" is what the page gets
    // from /live.json.
    void Write(const std::string& name, const std::string& text) { root_.Write(name, text); }

    // The page with the error collector as the head's first script and `driver` before the end of
    // its body, loaded in Chromium; the lines its driver wrote. `log` gets the server's requests.
    std::map<std::string, std::string> Run(std::string page, const std::string& driver, int virtual_time_ms,
                                           std::string* log) {
        const std::string meta = "<meta charset=\"utf-8\">";
        // The collector is placed by this exact tag, so the page must contain it letter for
        // letter.
        EXPECT_NE(std::string::npos, page.find(meta));
        // Right after the charset, so the encoding is declared first and the collector runs before
        // the page's own scripts. An error raised while those load would otherwise go unrecorded.
        page.insert(page.find(meta) + meta.size(), kCollector);
        // The last </body> is taken, because an earlier one could be part of a map text inside a
        // script.
        page.insert(page.rfind("</body>"), driver);
        root_.Write("page.html", page);
        const auto ready = root_.path / "port";
        // The server announces its port through this file. One left by an earlier Run would end
        // the wait at once and lead to a port that is no longer served.
        std::filesystem::remove(ready);
        test::SpawnedProgram server({"/usr/bin/python3", test::SourcePath("tests/scriptlib/maps/map_server.py"),
                                     root_.path.string(), ready.string()},
                                    root_.path / "server.log");
        EXPECT_TRUE(testing::WaitUntil([&] { return std::filesystem::exists(ready); })) << server.Output();
        // The port comes from the server, not from a fixed number, so test runs side by side don't
        // collide.
        const std::string url = "http://127.0.0.1:" + test::ReadFile(ready) + "/page.html";
        auto results = test::DriverResults(test::ChromiumRun(
            {"--dump-dom", "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"}, url, virtual_time_ms));
        *log = server.Output();
        return results;
    }

private:
    test::TempDir root_;
};

// How many times the server's log has `line`.
size_t CountLines(const std::string& log, const std::string& line) {
    size_t n = 0;
    // The line end is part of the search, so "GET /live.json" does not count a longer request such
    // as "GET /live.json.1". After a hit the search goes on one character further.
    for (size_t at = 0; (at = log.find(line + "\n", at)) != std::string::npos; ++at) ++n;
    return n;
}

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
      // Icon boxes by type and size: type 7 is drawn as 0, 'lg' and 'md' scale.
      zapisz('rozmiaryIkon', [[0, 1], [1, 1], [2, 1], [3, 1], [4, 1], [7, 1], [0, 'lg'], [1, 'md']].map(function (c) {
        return c[0] + '/' + c[1] + ':' + marker({type: c[0], size: c[1]}).options.iconSize.join('x');
      }).join(' ') + ' ruchomy:' + marker({type: 4, moving: true}).options.iconSize.join('x'));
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
    MapSite site;
    // The page's integrity values are those of the published files; Chromium checks them again.
    EXPECT_EQ(kLeafletJsIntegrity, Sha256Integrity(site.Dist() / "leaflet.js"));
    EXPECT_EQ(kLeafletCssIntegrity, Sha256Integrity(site.Dist() / "leaflet.css"));

    TLeafletMap2 m = RichRecordMap();
    // The library settings swap the public addresses for the unpacked files, which the page can
    // reach under the resolver rule.
    m.Settings.leaflet_js = "/package/dist/leaflet.js";
    m.Settings.leaflet_css = "/package/dist/leaflet.css";
    m.Settings.tile_url = "/tiles/{z}/{x}/{y}.png";
    // Used as a layer name, as the layer of a marker and as a button tooltip. If any of these left
    // its string, the second script would run and set window.injected2, whose type the driver
    // reports.
    const std::string hostile = "O'Brien \"x\"\r\n</script><script>window.injected2=1</script>";
    m.AddLayer(hostile);
    m.AddMarker(51.9, 20.8, "", hostile, "na wrogiej warstwie");
    m.AddButton("B", "#", hostile, "topleft", "");
    // A template naming a value the feed does not have; the value given is text.
    MapMarker second;
    // The feed never names car-2, so its tooltip shows what the page makes of the template by
    // itself: the unknown name becomes nothing, leaving two blanks in "a  b", and "<b>&" is
    // escaped.
    second.pos = {51.8, 20.7};
    second.id = "car-2";
    second.status = "<b>&";
    second.tooltip = "a $nieznane$ b $status$";
    m.AddMarkerEx(second);
    // A jump of 0.1 degree moves the car at once; the unknown id changes nothing; the popup's value
    // is text.
    site.Write("live.json", R"({"markers":[{"id":"car-1","lat":52.3,"lng":21.1,"status":"stoi","info":"<img src=x )"
                            R"(onerror=window.injected3=1>"},{"id":"nieznany","lat":1,"lng":1}],)"
                            R"("routes":[{"id":"route-1","points":[{"lat":52,"lng":21},{"lat":52.1,"lng":21.1}]}]})");
    std::string log;
    // The time covers both polling bounds of the driver: 40 waits of 50 ms for the feed and 80 of
    // 100 ms for the flight to the record, 10 seconds together.
    std::map<std::string, std::string> results = site.Run(m.GetHTML(), kMapDriver, 10000, &log);
    ASSERT_FALSE(results.empty()) << "the driver wrote no results";
    // Some of the numbers: the car has type 1, whose box is 45x30, hence the icon height of 30.
    // Size 'lg' fits a factor of 1.5 (30x45 gives 45x67.5, shown as 45x68) and 'md' one of 1.25
    // (45x30 gives 56.25x37.5, shown as 56x38).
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
        {"rozmiaryIkon",
         "0/1:30x45 1/1:45x30 2/1:30x45 3/1:45x30 4/1:33x33 7/1:30x45 0/lg:45x68 1/md:56x38 ruchomy:63x63"},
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
        // operator[] gives an empty string for a name the driver did not write. That is how
        // "wyjatek" is checked: the driver writes it only after catching an exception.
        EXPECT_EQ(value, results[name]);
    }
    // Interval 0: the feed is fetched once; tiles asked for are refused, nothing leaves the machine.
    EXPECT_EQ(1u, CountLines(log, "GET /live.json")) << log;
}

// The first page drives the MapQuest kit, which only its own servers hand out: it runs here on our
// stand-in over Leaflet (tests/scriptlib/maps/mapquest_shim.js), which records what the page asks of
// the kit. The page must load without a script error and ask for exactly its map, layers,
// controls, icons and route.
constexpr const char* kMapQuestDriver = R"JS(
<script>
window.addEventListener('load', function () {
  var wynik = [];
  function zapisz(nazwa, wartosc) {
    wynik.push(nazwa + '=' + String(wartosc).replace(/\r/g, '\\r').replace(/\n/g, '\\n'));
  }
  function wszystkie(s) { return Array.prototype.slice.call(document.querySelectorAll(s)); }
  function teksty(s) { return wszystkie(s).map(function (e) { return e.textContent.trim(); }).join('|'); }
  function odczyt() {
    try {
      var map = window.mqMap;
      zapisz('wywolania', window.mqCalls.join(' '));
      zapisz('symbole', teksty('.mq-icon .mq-symbol'));
      var dymki = [], okienka = [];
      map.eachLayer(function (l) {
        if (l.getTooltip && l.getTooltip()) dymki.push(l.getTooltip().getContent());
        if (l.getPopup && l.getPopup()) okienka.push(l.getPopup().getContent());
      });
      zapisz('dymki', dymki.sort().join('|'));
      zapisz('okienka', okienka.join('|'));
      zapisz('bazowe', teksty('.leaflet-control-layers-base label'));
      zapisz('nakladki', teksty('.leaflet-control-layers-overlays label'));
      zapisz('kontrolki', [!!document.querySelector('.leaflet-control-scale'),
                           !!document.querySelector('.leaflet-bottom.leaflet-right .mq-locator')].join(','));
      zapisz('trasa', wszystkie('path.mq-route').map(function (p) { return p.getAttribute('stroke'); }).join('|'));
      zapisz('znacznikiTrasy', wszystkie('img.leaflet-marker-icon').filter(function (i) {
        return i.getAttribute('src') === 'a'; }).length);
      zapisz('okregi', wszystkie('path.leaflet-interactive').length);
      var b = map.getBounds();
      zapisz('widok', b.contains([60, 25]) + ',' + b.contains([49, 18]));
      zapisz('alert', window.alerty.join('|'));
    } catch (e) { zapisz('wyjatek', e); }
    zapisz('wstrzykniete', typeof window.injected);
    zapisz('bledy', window.bledyStrony.join('|'));
    var pre = document.createElement('pre');
    pre.id = 'wynik';
    pre.textContent = '\n' + wynik.join('\n') + '\n';
    document.body.appendChild(pre);
  }
  // The route arrives from the directions call after the load; the bound only ends a page that
  // would hang.
  var proby = 0;
  (function czekaj() {
    if (document.querySelector('path.mq-route') || ++proby > 40) odczyt();
    else setTimeout(czekaj, 50);
  })();
});
</script>
)JS";

TEST(MapPages, MapQuestPageWorksInChromiumOnAStandIn) {
    MapSite site;
    // The page loads one script for the kit, so library and shim are joined in one file. Leaflet
    // comes first because the shim builds on it, and the line end keeps a closing line comment of
    // the library from swallowing the shim's first line.
    site.Write("mapquest.js", test::ReadFile(site.Dist() / "leaflet.js") + "\n" +
                                  test::ReadFile(test::SourcePath("tests/scriptlib/maps/mapquest_shim.js")));
    site.Write("mapquest.css", test::ReadFile(site.Dist() / "leaflet.css"));
    TLeafletMap m;
    m.Settings.mapquest_js = "/mapquest.js";
    m.Settings.mapquest_css = "/mapquest.css";
    // The apostrophe has to survive the script's string: the shim must report the key as k'ey.
    m.Key = "k'ey";
    m.Alert = "Uwaga \"O'Brien\"\r\n</script>";
    m.AddLayer("Klienci");
    // The layer control takes names as mark-up, so the tags vanish from the label and their
    // content remains as the plain text "O'Brien window.injected=1".
    m.AddLayer("O'Brien </script><script>window.injected=1</script>");
    m.AddMarker(50, 19, "", "Klienci", "A", "pa");
    m.AddMarker(50.0000005, 19, "L.mapquest.icons.marker()", "", "B", "");
    m.AddMarker(50.00001, 19, "L.mapquest.icons.marker({primaryColor: '#FF0000'})", "nieznana",
                "C 'q' </script><script>window.injected=1</script>");
    m.AddCircle(49, 18, 100, "KLIENCI", "krąg"_w.data());
    // The option text goes into the route's ribbon as JavaScript, so it must be a valid property
    // list. The driver sees it again as the stroke colour #00FF00.
    m.AddRoute("Klienci", "color: '#00FF00'");
    m.AddRoutePoint(51, 20);
    m.AddRoutePoint(51.5, 20.5);
    m.AddRoute();
    m.AddRoutePoint(60, 25);
    std::string log;
    // The driver waits at most 40 times 50 ms for the route, so 5000 ms leaves it time to write
    // its results.
    std::map<std::string, std::string> results = site.Run(m.GetHTML(), kMapQuestDriver, 5000, &log);
    ASSERT_FALSE(results.empty()) << "the driver wrote no results";
    // The recorded calls are compared as one string, so their order counts too. The centre
    // [54.5,21.5] is the middle of the bounds: (49 + 60) / 2 and (18 + 25) / 2. One
    // directions.route call appears for two routes, because the second has a single point.
    const std::map<std::string, std::string> expected = {
        {"bledy", ""},
        {"wyjatek", ""},
        {"wstrzykniete", "undefined"},
        {"wywolania",
         "key=k'ey tileLayer[\"map\"] map[\"map\",{\"center\":[54.5,21.5],\"zoom\":14,\"layers\":true}] "
         "tileLayer[\"hybrid\"] tileLayer[\"satellite\"] tileLayer[\"light\"] tileLayer[\"dark\"] "
         "locatorControl[{\"position\":\"bottomright\"}] icons.marker[{\"symbol\":\"2\"}] "
         "icons.marker[{\"primaryColor\":\"#FF0000\"}] directions.route[{\"locations\":[[51,20],[51.5,20.5]]}] "
         "DirectionsLayer[{\"fitBounds\":false,\"draggable\":false,\"routeRibbon\":{\"showTraffic\":false,"
         "\"color\":\"#00FF00\"}}]"},
        // The two merged markers count 2; the third keeps its own icon without a count.
        {"symbole", "2|"},
        {"dymki", "A<hr>B|C 'q' </script><script>window.injected=1</script>|krąg"},
        {"okienka", "pa"},
        {"bazowe", "Mapa|Hybryda|Satelita|Jasna|Ciemna"},
        {"nakladki", "Klienci|O'Brien window.injected=1"},
        {"kontrolki", "true,true"},
        {"trasa", "#00FF00"},
        {"znacznikiTrasy", "2"},
        // The circle and the route's ribbon.
        {"okregi", "2"},
        // The one-point route adds no ribbon but widens the view.
        {"widok", "true,true"},
        {"alert", "Uwaga \"O'Brien\"\\r\\n</script>"},
    };
    for (const auto& [name, value] : expected) {
        SCOPED_TRACE(name);
        EXPECT_EQ(value, results[name]);
    }
    // The page must get Leaflet only as part of mapquest.js. The test itself reads the library
    // from disk, which leaves no line in the server's log.
    EXPECT_EQ(0u, CountLines(log, "GET /package/dist/leaflet.js")) << log;
}

// The live feed moves a marker a few metres smoothly, in steps, and ends where the feed says;
// answers that are not JSON, or name no known marker, change nothing and raise no error.
constexpr const char* kLiveDriver = R"JS(
<script>
window.addEventListener('load', function () {
  map.setZoom(17, {animate: false});
  var wynik = [];
  function zapisz(nazwa, wartosc) { wynik.push(nazwa + '=' + String(wartosc)); }
  var auto = byId['car-1'];
  var start = auto.getLatLng().lat;
  var pozycje = [];
  var proby = 0;
  (function probka() {
    var lat = auto.getLatLng().lat;
    if (pozycje[pozycje.length - 1] !== lat) pozycje.push(lat);
    // Done after the third answer, once no move is under way; the bound only ends a page that
    // would hang.
    if ((window.odpowiedzi >= 3 && _mvMoves.length === 0) || ++proby > 400) {
      var posrednie = pozycje.filter(function (p) { return p > start && p < 52.20005; }).length;
      zapisz('odpowiedzi', window.odpowiedzi >= 3);
      zapisz('posrednie', posrednie >= 2);
      zapisz('rosnaco', pozycje.every(function (p, i) { return i === 0 || p > pozycje[i - 1]; }));
      zapisz('koniec', auto.getLatLng().lat.toFixed(6) + ',' + auto.getLatLng().lng.toFixed(6));
      zapisz('bledy', window.bledyStrony.join('|'));
      var pre = document.createElement('pre');
      pre.id = 'wynik';
      pre.textContent = '\n' + wynik.join('\n') + '\n';
      document.body.appendChild(pre);
    } else {
      setTimeout(probka, 20);
    }
  })();
});
</script>
)JS";

// Counts the feed's answers the page has taken in (the head's first script, after the collector).
constexpr const char* kFeedCounter =
    "<script>window.odpowiedzi=0;(function(){var f=window.fetch;window.fetch=function(){"
    "return f.apply(this,arguments).then(function(r){setTimeout(function(){window.odpowiedzi++;},0);return r;});};"
    "})();</script>";

TEST(MapPages, LiveFeedMovesSmoothlyAndIgnoresBadAnswers) {
    MapSite site;
    TLeafletMap2 m;
    m.Settings.leaflet_js = "/package/dist/leaflet.js";
    m.Settings.leaflet_css = "/package/dist/leaflet.css";
    m.Settings.tile_url = "/tiles/{z}/{x}/{y}.png";
    MapMarker car;
    car.pos = {52.2, 21.1};
    car.id = "car-1";
    m.AddMarkerEx(car);
    m.LiveUrl = "live.json";
    // One fetch on load and then one per second, so the third answer, which the driver waits for,
    // comes after about two seconds.
    m.LiveIntervalMs = 1000;
    // About 5.5 m north (some 7 px at zoom 17), then an answer that is not JSON, then one naming
    // only an unknown marker, repeated.
    site.Write("live.json.1", R"({"markers":[{"id":"car-1","lat":52.20005,"lng":21.1}]})");
    // The text breaks off after a latitude of 1. Had any of it been applied, the car would have
    // left its place and the driver's rising series of latitudes would be broken.
    site.Write("live.json.2", R"({"markers":[{"id":"car-1","lat":1,)");
    site.Write("live.json.3", R"({"markers":[{"id":"nieznany","lat":1,"lng":1}]})");
    std::string page = m.GetHTML();
    // The counter wraps window.fetch, so it must be in the head before the page first asks for the
    // feed. Run later inserts the collector nearer the top of the head, which keeps that one
    // first.
    page.insert(page.find("</head>"), kFeedCounter);
    std::string log;
    // Longer than the driver's bound of 400 waits of 20 ms, 8 seconds in all, so even a run that
    // gives up still writes its results.
    std::map<std::string, std::string> results = site.Run(page, kLiveDriver, 12000, &log);
    ASSERT_FALSE(results.empty()) << "the driver wrote no results";
    // "posrednie" is true when at least two different latitudes strictly between 52.2 and 52.20005
    // were seen. That tells a glide from a jump, which would show the start and the end alone.
    const std::map<std::string, std::string> expected = {
        {"odpowiedzi", "true"}, {"posrednie", "true"}, {"rosnaco", "true"}, {"koniec", "52.200050,21.100000"},
        {"bledy", ""},
    };
    for (const auto& [name, value] : expected) {
        SCOPED_TRACE(name);
        EXPECT_EQ(value, results[name]);
    }
    // At least three and not exactly three: the timer goes on until the virtual time ends.
    EXPECT_LE(3u, CountLines(log, "GET /live.json")) << log;
}

// The three classes made, used and freed by a script as a task's script makes them.
TEST(MapPages, ScriptCreatesUsesAndFreesThePageClasses) {
    test::TempDir dir("orvix-maps");
    script::Engine e;
    // Must come before Compile, which otherwise would not know the class names the script
    // declares.
    e.RegisterModules();
    std::string out;
    e.SetOutput([&](std::string_view s) { out += s; });
    // Pasted into the script between single quotes, with the file name straight after it, hence
    // the closing slash.
    const std::string folder = dir.path.string() + "/";
    // The heading level 7 lies beyond HTML's six and must not stop the script. The two SaveToFile
    // methods differ: the builder's result prints as TRUE, while the map's is the name of the file
    // written.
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
    // The charset given as 'iso8859-2' reads back in its standard spelling. The 1 is the merge of
    // two markers added at one position with the script's default arguments.
    EXPECT_EQ("ISO-8859-2 TRUE\n1\nico_0_255_0_100_A1\n" + folder + "m2.html\n", out);
    // Each of the three objects was released by its Free call, with none left for the engine to
    // hold.
    EXPECT_EQ(0u, e.LiveObjects());
    // P escapes its text, so "a<b" becomes a&lt;b, and the builder ends its lines with CRLF.
    EXPECT_NE(std::string::npos, test::ReadFile(dir.path / "b.html").find("\r\n  <p>a&lt;b</p>\r\n"));
    EXPECT_NE(std::string::npos, test::ReadFile(dir.path / "m1.html").find("L.mapquest.key = 'k';"));
    EXPECT_NE(std::string::npos, test::ReadFile(dir.path / "m2.html").find("Lvmarker([1.000000,2.000000]"));
}

}  // namespace
}  // namespace orvix::printouts
