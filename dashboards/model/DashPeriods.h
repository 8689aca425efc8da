// Period keys ("month", "ytd", "custom:A:B", ...) as dates, the date parameters of a period filter,
// and the filter-value combinations a tile's sources run with: the offline page asks for all of
// them, the e-mail for the default one. Pure functions of their arguments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dashboards/model/DashboardDefU.h"
#include "platform/rtl/DateTime.h"

namespace orvix::dashboards {

struct PeriodRange {
    TDateTime from = 0;
    TDateTime to = 0;   // last day of the data (the reference day for the to-date keys and month-0)
    TDateTime end = 0;  // last day of the whole period
    int days = 0;       // day-based periods
    int months = 0;     // month-based periods
};

// Month index from 0 = January of the year, any integer.
TDateTime MonthStartDate(int year, int index);
TDateTime MonthEndDate(int year, int index);
// days > 0: that many days back; else the same day months earlier, cut to that month's last day.
TDateTime SamePeriodEarlier(int days, int months, TDateTime date);

// False for an unknown key (compared case-sensitively after the aliases m, k, r and 12).
bool ComputePeriod(std::string_view key, TDateTime date, PeriodRange& period);
// key_od, key_do, key_kon and, unless the filter compares with nothing, key_od1 and key_do1.
void SetPeriodParams(SqlParams& set, const TDashboardFilter& filter, std::string_view key, TDateTime date);

// The date window of a calendar or timeline tile: the filter key it follows and the name of its
// window parameters (empty: "kal" for a calendar, "tl" for a timeline).
struct TileWindow {
    enum Kind { kNone, kCalendar, kTimeline } kind = kNone;
    std::string follow_key;
    std::string range_key;
};
TileWindow TileWindowOf(const TDashboardTile& tile);
// The name of the tile's window parameters: its range key, else "kal" or "tl".
std::string WindowName(const TileWindow& window);

// The data a tile needs while it shows `anchor`: a calendar from a week before the previous month to
// a week after the second month after the anchor's, a timeline from 13 months before the anchor's
// month to 13 months after it.
struct DateWindow {
    TDateTime from = 0;
    TDateTime to = 0;
};
DateWindow DateWindowAround(TileWindow::Kind kind, TDateTime anchor);

// For a static page, whose data do not vary with a tile's window: widens the window of each of the
// tile's sets to hold what the tile can show, the month it opens on (the reference day) and, when
// the followed period takes several values on the page, each period's start, where the tile moves
// when the period changes.
void WidenStaticWindows(const TileWindow& window, TDateTime date, std::vector<SqlParams>& sets);

inline constexpr int kMaxFilterVariants = 200;
// One parameter set per combination of the offline values of the filters that vary for the tile
// (all when `enumerate`, else the default one), in odometer order with the first varying filter
// fastest; `filters` are those of the tile's dashboard, tab and section. More than 200 raises.
// `window_keys` gets ",W_OD,W_DO," for a calendar or timeline tile, else stays empty.
void EnumFilterVariants(const TDashboard& dashboard, const TDashboardTile& tile,
                        const std::vector<TDashboardFilter*>& filters, bool enumerate, TDateTime date,
                        const TileWindow& window, std::vector<SqlParams>& sets, std::string& window_keys);
void EnumFilterVariants(const TDashboard& dashboard, const TDashboardTile& tile,
                        const std::vector<TDashboardFilter*>& filters, bool enumerate, TDateTime date,
                        std::vector<SqlParams>& sets, std::string& window_keys);

}  // namespace orvix::dashboards
