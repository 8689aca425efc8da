// Writes saved offline pages, built with the program's own runtime, modules and icons from a
// Firebird test database, into the folder given, for the browser tests of tests/dashboards/offline.
// The dashboards' own script draws the tiles with a probe renderer: these pages test the builder's
// page and data, not the tile kinds.
#include <iostream>

#include "dashboards/DashboardMockup.h"
#include "dashboards/DashboardOffline.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Win1250.h"
#include "service/config/IBUtils.h"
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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: orvix-test-offline-pages FOLDER\n";
        return 2;
    }
    const std::string folder = argv[1];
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
        IBThreadDB_Unregister();
    } catch (const orvix::Exception& e) {
        std::cerr << Win1250ToUtf8(e.Message()) << "\n";
        return 1;
    }
    return 0;
}
