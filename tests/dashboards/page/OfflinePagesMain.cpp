// Writes saved offline pages, built with the program's own runtime, modules and icons from a
// Firebird test database, into the folder given, for the browser tests of tests/dashboards/offline.
// Most pages draw their tiles with a probe renderer, to test the builder's page and data; one page
// holds a tile of every kind, drawn by the real renderers.
#include <iostream>

#include "dashboards/mockup/DashboardMockup.h"
#include "dashboards/page/DashboardOffline.h"
#include "dashboards/script/DashboardRTTI.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "platform/script/Engine.h"
#include "scripting/ScriptApi.h"
#include "service/config/IBUtils.h"
#include "tests/dashboards/DashScript.h"
#include "tests/dashboards/OfflineTestSupport.h"
#include "tests/support/DbTestSupport.h"

namespace {

using namespace orvix;
using namespace orvix::dashboards;
using namespace orvix::dashboards::offline_test;

const char* const kProbe = R"(
window.__probes = 0;
(function () {
  var probe = {
    minWidth: 120,
    draw: function (def, table) {
      window.__probes++;
      var rows = WQ.table(table), h = '<div class="offline-probe" data-title="' + WQ.esc(def.title) + '">';
      for (var i = 0; i < rows.length; i++) {
        var cells = [];
        for (var k in rows[i]) cells.push(WQ.esc(rows[i][k]));
        h += '<div class="offline-row">' + cells.join(' | ') + '</div>';
      }
      return h + '</div>';
    }
  };
  WQ.registerTile('kpi', probe);
  WQ.registerTile('table', probe);
})();
)";

void Write(TDashboard& d, const std::string& path, bool mockup) {
    d.added_js.push_back(kProbe);
    if (mockup)
        SaveMockupHtml(d, path, "", RuntimePageAssets());
    else
        SaveOfflineHtml(d, path, "", RuntimePageAssets());
    std::cout << path << "\n";
}

// Every kind on one tab; the sources read the sales rows of OfflineTestSupport.h.
const char* const kAllKinds = R"(
var D: TDashboard; L: TDashboardList; P: TDashboardPivot; H: TDashboardHeatmap; C: TDashboardChart;
    B: TDashboardStacked; CA: TDashboardCalendar; TL: TDashboardTimeline; LK: TDashboardLinks; M: TDashboardMap;
    T: TDashboardTable;
begin
  D := Dashboard('Wszystkie kafelki');
  D.AddSourceSQL('sp', 'SELECT ID, REGION, KLIENT, STATUS, PRODUKT, KWOTA, ROK, DATA, DATA + 5 AS KONIEC, LAT, LNG ' +
    'FROM OFF_SP ORDER BY ID');
  D.AddSourceSQL('suma', 'SELECT SUM(KWOTA) AS KWOTA, COUNT(*) AS ILE FROM OFF_SP');
  D.AddKpi('Obroty', 'suma', 3).SetValue('KWOTA').SetFormat(dfMoney);
  C := D.AddChart('Wg klienta', 'sp', 6);
  C.SetCategory('KLIENT').AddSeries('KWOTA');
  D.AddGauge('Licznik', 'suma', 3).SetValue('KWOTA').SetMax(2000);
  T := D.AddTable('Tabela', 'sp', 12);
  L := D.AddList('Lista', 'sp', 4);
  L.SetLabel('KLIENT');
  L.AddField('KWOTA');
  B := D.AddStacked('Struktura', 'sp', 4);
  B.SetLabel('PRODUKT').SetValue('KWOTA');
  D.AddText('Razem **{{ILE}}** pozycji', 4, 'suma');
  H := D.AddHeatmap('Ciepło', 'sp', 6);
  H.SetRow('REGION').SetColumn('PRODUKT').SetValue('KWOTA');
  P := D.AddPivot('Zestawienie', 'sp', 6);
  P.SetRow('REGION').SetColumn('ROK').AddValue('KWOTA');
  LK := D.AddLinks('Skróty', 4);
  LK.AddLink('Strona firmy', 'building').SetOpen('https://example.com/');
  LK.AddLink('Tabela niżej', '').SetGoTo('tabela');
  T.SetAnchor('tabela');
  CA := D.AddCalendar('Kalendarz', 'sp', 8);
  CA.SetStart('DATA').SetText('KLIENT');
  TL := D.AddTimeline('Harmonogram', 'sp', 12);
  TL.SetStart('DATA').SetEnd('KONIEC').SetText('KLIENT').SetScale(tsMonth);
  M := D.AddMap('Mapa', '', 12);
  M.AddLayer('Klienci', 'sp').SetLatLng('LAT', 'LNG').SetTooltip('{KLIENT}');
end.
)";

// The page of every kind, from a dashboard script as the service runs them.
void WriteAllKinds(const std::string& path) {
    script::Engine e;
    e.RegisterModules();
    const std::string run = orvix::dashboards::test::RunScript(e, kAllKinds);
    if (!run.empty()) throw Exception("all kinds: " + run);
    TDashboard& d = *orvix::dashboards::test::ModuleOf(e).Dashboards().front();
    // The page's clock in the test starts at this instant.
    d.now = EncodeDate(2026, 3, 15) + EncodeTime(12, 0, 0, 0);
    SaveOfflineHtml(d, path, "", RuntimePageAssets());
    std::cout << path << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: orvix-test-offline-pages FOLDER\n";
        return 2;
    }
    const std::string folder = argv[1];
    // As the programs do, before the first engine.
    scripting::AddScriptApiModule();
    AddDashboardModule();
    try {
        orvix::testing::TempDatabase file("offline_pages");
        auto db = file.Connect();
        SeedSales(*db);
        orvix::testing::ExecSql(*db, "CREATE TABLE OFF_ZLE (ID INTEGER, TEKST VARCHAR(60))");
        orvix::testing::ExecSql(*db, "INSERT INTO OFF_ZLE VALUES (1, '<!--<script>')");
        orvix::testing::ExecSql(*db, "INSERT INTO OFF_ZLE VALUES (2, '</script><b>x</b>')");
        orvix::testing::ExecSql(*db, "INSERT INTO OFF_ZLE VALUES (3, 'cudzy\"sl\\ash')");
        IBThreadDB_Register(db.get());
        Write(*SalesDashboard(0), folder + "/sales.html", false);
        Write(*HostileDashboard(), folder + "/hostile.html", false);
        // No source at all: a fixed-value KPI alone, no title.
        TDashboard empty("pusty", "");
        empty.AddKpi(Utf8ToWin1250("Stała"), "", 3, "", "")->SetFixedValue(Variant(5));
        Write(empty, folder + "/empty.html", false);
        Hooks().mockup_salt = [] { return std::string("przegladarka"); };
        Write(*SalesDashboard(0), folder + "/mockup.html", true);
        WriteAllKinds(folder + "/allkinds.html");
        IBThreadDB_Unregister();
    } catch (const orvix::Exception& e) {
        std::cerr << Win1250ToUtf8(e.Message()) << "\n";
        return 1;
    }
    return 0;
}
