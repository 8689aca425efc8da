// The windows of calendar and timeline tiles on a static page: the page answers every window of a
// source with the same data, so that data must hold every month a tile can show there, the month
// it opens on and the start of each period it follows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/PromptText.h"
#include "dashboards/model/DashPeriods.h"
#include "dashboards/model/DashboardDefU.h"
#include "dashboards/page/DashboardOffline.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variant.h"
#include "platform/rtl/Win1250.h"
#include "platform/script/Engine.h"
#include "tests/dashboards/DashDatabaseTest.h"
#include "tests/dashboards/DashScript.h"
#include "tests/dashboards/InvoiceTestSupport.h"
#include "tests/dashboards/OfflineTestSupport.h"

namespace orvix::dashboards {
namespace {

using invoice_test::InvoicesBetween;
using invoice_test::ReferenceDay;

// Each set's window as "from..to", in set order.
std::vector<std::string> Windows(const std::vector<SqlParams>& sets, const std::string& name) {
    std::vector<std::string> out;
    for (const SqlParams& set : sets)
        out.push_back(ParamValue(set, name + "_od") + ".." + ParamValue(set, name + "_do"));
    return out;
}

TEST(StaticWindows, HoldTheMonthsATileOpensOnAndMovesTo) {
    struct Case {
        const char* name;
        TileWindow::Kind kind;
        const char* follow;
        const char* range;
        const char* period;   // the period filter's default
        const char* offline;  // its offline values
        const char* window;   // every set's window on the page
        size_t sets;
    };
    // The page is built on 15 March 2025.
    const Case kCases[] = {
        {"nothing followed: the window around today", TileWindow::kCalendar, "", "", "month", "quarter,last12",
         "2025-01-25..2025-06-07", 1},
        {"a followed month that holds today and never changes", TileWindow::kCalendar, "okres", "", "month", "",
         "2025-01-25..2025-06-07", 1},
        {"a followed quarter that never changes: the calendar stays on today", TileWindow::kCalendar, "okres", "",
         "quarter", "", "2025-01-25..2025-06-07", 1},
        {"a followed period before today: its start and today, where the calendar opens", TileWindow::kCalendar,
         "okres", "", "prevquarter", "", "2024-08-25..2025-06-07", 1},
        {"12 months and a quarter to choose: back to a week before March 2024", TileWindow::kCalendar, "okres", "okno",
         "month", "quarter,last12", "2024-02-23..2025-06-07", 3},
        {"a timeline following the periods: 13 months around each start", TileWindow::kTimeline, "okres", "", "month",
         "last12", "2023-03-01..2026-04-30", 2},
        {"a timeline following one period: as before", TileWindow::kTimeline, "okres", "", "last12", "",
         "2024-02-01..2026-04-30", 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TDashboard d("t", "T");
        TDashboardTab* tab = d.AddTab("Zakładka"_w, "");
        d.AddSourceSQL("src", "SELECT 1 FROM RDB$DATABASE WHERE :KAL_OD <> :X");
        TDashboardTile* tile =
            tab->AddTile(c.kind == TileWindow::kCalendar ? kTileCalendar : kTileTimeline, "K", "src", 0);
        TDashboardFilter* period = d.AddFilter(7, "okres", "");
        period->SetDefault(Variant(std::string(c.period)));
        if (*c.offline) period->AddOfflineValues(c.offline);
        const TileWindow window{c.kind, c.follow, c.range};
        std::vector<SqlParams> sets;
        std::string keys;
        EnumFilterVariants(d, *tile, {period}, true, ReferenceDay() + 0.5, window, sets, keys);
        WidenStaticWindows(window, ReferenceDay() + 0.5, sets);
        ASSERT_EQ(c.sets, sets.size());
        EXPECT_EQ(std::vector<std::string>(c.sets, c.window), Windows(sets, WindowName(window)));
    }
}

class StaticWindowsOnInvoices : public test::DashboardDatabaseTest {
protected:
    static void SetUpTestSuite() {
        OpenDatabase("static_windows");
        invoice_test::SeedInvoices(*db_);
    }

    // The static data of the page of a dashboard script, built on the reference day.
    static std::string StaticData(const std::string& script) {
        script::Engine e;
        e.RegisterModules();
        const std::string run = test::RunScript(e, script);
        EXPECT_EQ("", run);
        TDashboard& d = *test::ModuleOf(e).Dashboards().front();
        d.now = ReferenceDay() + 0.5;
        return offline_test::StaticJsonOf(BuildOfflineHtml(d, "", false, offline_test::TestAssets()));
    }
};

TEST_F(StaticWindowsOnInvoices, EverySourceRunHoldsTheWidestWindowOfItsTiles) {
    const std::string kSource =
        "D.AddSourceSQL('fv', 'SELECT NUMER FROM OFF_FV WHERE DATA BETWEEN :KAL_OD AND :KAL_DO');"
        "D.AddFilter(fkPeriod, 'okres').AddOfflineValues('*');";
    const std::string kFollowing = "D.AddCalendar('A', 'fv').SetStart('DATA').SetText('NUMER').SetFollow('okres');";
    const std::string kStill = "D.AddCalendar('B', 'fv').SetStart('DATA').SetText('NUMER');";
    struct Case {
        const char* name;
        std::string tiles;
        const char* from;
        const char* to;
    };
    const Case kCases[] = {
        // month, quarter, ytd and last12: their starts go back to April 2024.
        {"a calendar following the period", kFollowing, "2024-02-23", "2025-06-07"},
        // The still calendar's window is the first set; the following one's data still hold April 2024.
        {"a still calendar first, then one following on the same source", kStill + kFollowing, "2024-02-23",
         "2025-06-07"},
        {"a still calendar alone keeps its window around today", kStill, "2025-01-25", "2025-06-07"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string data =
            StaticData("var D: TDashboard; begin D := Dashboard('Faktury');" + kSource + c.tiles + " end.");
        // The source uses only the window, so one run serves every period.
        EXPECT_EQ(1u, offline_test::Count(data, "{\"p\":{}")) << data;
        const int expected = InvoicesBetween(*db_, c.from, c.to);
        EXPECT_GT(expected, 0);
        EXPECT_EQ(static_cast<size_t>(expected), offline_test::Count(data, "[\"FV/")) << data;
        // The page learns that window, to tell a month outside it from a month without invoices.
        EXPECT_EQ(1u, offline_test::Count(
                          data, std::string("],\"win\":{\"KAL_OD\":\"") + c.from + "\",\"KAL_DO\":\"" + c.to + "\"}}"))
            << data;
    }
}

}  // namespace
}  // namespace orvix::dashboards
