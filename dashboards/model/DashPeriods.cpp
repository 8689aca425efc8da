// Period keys, the date parameters of period filters and the filter-value combinations of a tile.
#include "dashboards/model/DashPeriods.h"

#include <algorithm>
#include <cmath>

#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "service/helpers/IsoDateTime.h"

namespace orvix::dashboards {

namespace {

constexpr int kFilterKindPeriod = 7;
// Any other compare value means a year earlier, since SetPeriodParams tests only for these two.
constexpr int kPeriodCompareEarlier = 1, kPeriodCompareNone = 2;

// TDateTime keeps the time of day in the fraction, so floor leaves the date alone and later
// comparisons work on whole days.
TDateTime WholeDay(TDateTime date) { return std::floor(date); }

bool IsMonthEnd(TDateTime date) {
    int y, m, d;
    DecodeDate(date, y, m, d);
    return d == DaysInMonth(y, m);
}

// The index counts months from 0 while DecodeDate gives them from 1, hence m - 1.
TDateTime LastDayOfMonth(TDateTime date) {
    int y, m, d;
    DecodeDate(date, y, m, d);
    return MonthEndDate(y, m - 1);
}

// "month-" and 0..99 written with digits only.
bool MonthBackKey(std::string_view key, int& back) {
    // The length test admits one or two digits, so "month-" alone fails, "month-7" and "month-07"
    // both give 7, and back cannot exceed 99.
    if ((key.size() != 7 && key.size() != 8) || key.substr(0, 6) != "month-") return false;
    back = 0;
    for (char c : key.substr(6)) {
        if (c < '0' || c > '9') return false;
        back = back * 10 + (c - '0');
    }
    return true;
}

}  // namespace

// Integer division and remainder round towards zero, so a negative remainder has to borrow a year.
// For 2024 and index -1 the quotient is 0 and the remainder -1, which becomes 11 with the year
// 2023: 1 December 2023. Callers rely on this to step back over New Year without checks of their
// own.
TDateTime MonthStartDate(int year, int index) {
    int y = year + index / 12;
    int r = index % 12;
    if (r < 0) {
        r += 12;
        --y;
    }
    return EncodeDate(y, r + 1, 1);
}

// The day before the next month's first, so month lengths and leap years need no table here.
TDateTime MonthEndDate(int year, int index) { return MonthStartDate(year, index + 1) - 1; }

// Going through the first of the target month avoids building an invalid date: 31 March 2024 one
// month back lands in February 2024 and is cut to the 29th. When days is positive, months is
// ignored.
TDateTime SamePeriodEarlier(int days, int months, TDateTime date) {
    if (days > 0) return date - days;
    int y, m, d;
    DecodeDate(date, y, m, d);
    int ty, tm, td;
    DecodeDate(MonthStartDate(y, m - 1 - months), ty, tm, td);
    return EncodeDate(ty, tm, std::min(d, DaysInMonth(ty, tm)));
}

// Each key yields the range and the step to its earlier counterpart, either in days or in months,
// with the other left at 0. On false, p is untouched. The to-date keys end the data on the
// reference day but keep the full period's last day in end, which AddDateWindow later reads as
// _kon.
bool ComputePeriod(std::string_view key_text, TDateTime date, PeriodRange& p) {
    std::string_view key = key_text;
    if (key == "m") key = "month";
    if (key == "k") key = "quarter";
    if (key == "r") key = "ytd";
    if (key == "12") key = "last12";
    const TDateTime day = WholeDay(date);
    int y, m, d;
    DecodeDate(day, y, m, d);
    // m0 is the month from 0 and q0 the first month of its quarter: August gives m0 = 7 and q0 =
    // 6, which is July.
    const int m0 = m - 1, q0 = (m0 / 3) * 3;
    // With Sunday numbered 1, a Monday (2) gives offset 0 and a Sunday gives 6, so weeks run from
    // Monday to Sunday.
    const TDateTime monday = day - ((DayOfWeek(day) + 5) % 7);
    auto set = [&p](TDateTime from, TDateTime to, TDateTime end, int days, int months) {
        p = PeriodRange{from, to, end, days, months};
        return true;
    };
    if (key == "today" || key == "custom") return set(day, day, day, 1, 0);
    if (key == "week") return set(monday, monday + 6, monday + 6, 7, 0);
    if (key == "wtd") return set(monday, day, monday + 6, 7, 0);
    if (key == "month") return set(MonthStartDate(y, m0), MonthEndDate(y, m0), MonthEndDate(y, m0), 0, 1);
    if (key == "mtd") return set(MonthStartDate(y, m0), day, MonthEndDate(y, m0), 0, 1);
    if (key == "prevmonth")
        return set(MonthStartDate(y, m0 - 1), MonthEndDate(y, m0 - 1), MonthEndDate(y, m0 - 1), 0, 1);
    // In February q0 is 0, so the indexes -3 and -1 reach October to December of the previous
    // year.
    if (key == "prevquarter")
        return set(MonthStartDate(y, q0 - 3), MonthEndDate(y, q0 - 1), MonthEndDate(y, q0 - 1), 0, 3);
    if (key == "quarter") return set(MonthStartDate(y, q0), MonthEndDate(y, q0 + 2), MonthEndDate(y, q0 + 2), 0, 3);
    if (key == "qtd") return set(MonthStartDate(y, q0), day, MonthEndDate(y, q0 + 2), 0, 3);
    if (key == "year") return set(EncodeDate(y, 1, 1), EncodeDate(y, 12, 31), EncodeDate(y, 12, 31), 0, 12);
    if (key == "ytd") return set(EncodeDate(y, 1, 1), day, EncodeDate(y, 12, 31), 0, 12);
    // Twelve whole months including the current one: in May 2024 the index 4 - 11 = -7 starts it
    // on 1 June 2023, and it ends on 31 May 2024.
    if (key == "last12") return set(MonthStartDate(y, m0 - 11), MonthEndDate(y, m0), MonthEndDate(y, m0), 0, 12);
    if (int back = 0; MonthBackKey(key, back)) {
        const TDateTime end = MonthEndDate(y, m0 - back);
        return set(MonthStartDate(y, m0 - back), back > 0 ? end : day, end, 0, 1);
    }
    // "custom:" takes 7 characters, each date 10 and the colon between them 1, which makes 28 with
    // that colon at position 17. The dates may come in either order. Both end days count, so 1 to
    // 10 March is 10 days, and the earlier period then ends the day before this one starts.
    if (key.size() == 28 && key.substr(0, 7) == "custom:" && key[17] == ':') {
        TDateTime a = 0, b = 0;
        if (!TryParseIsoDate(key.substr(7, 10), a) || !TryParseIsoDate(key.substr(18, 10), b)) return false;
        a = WholeDay(a);
        b = WholeDay(b);
        const TDateTime from = std::min(a, b), to = std::max(a, b);
        return set(from, to, to, static_cast<int>(to - from) + 1, 0);
    }
    return false;
}

// An unknown key adds nothing to the set, so the caller's other parameters stay as they were.
void SetPeriodParams(SqlParams& set, const TDashboardFilter& filter, std::string_view key, TDateTime date) {
    PeriodRange p;
    if (!ComputePeriod(key, date, p)) return;
    const std::string& k = filter.key;
    SetParamValue(set, k + "_od", IsoDateText(p.from));
    SetParamValue(set, k + "_do", IsoDateText(p.to));
    SetParamValue(set, k + "_kon", IsoDateText(p.end));
    if (filter.compare == kPeriodCompareNone) return;
    TDateTime from1, to1;
    if (filter.compare == kPeriodCompareEarlier) {
        from1 = SamePeriodEarlier(p.days, p.months, p.from);
        // For a to-date key this shifts the reference day as well, so both ranges cover the same
        // part of their period.
        to1 = SamePeriodEarlier(p.days, p.months, p.to);
    } else if (p.days == 7) {
        // The same weekdays a year earlier.
        from1 = p.from - 364;
        to1 = p.to - 364;
    } else {
        from1 = SamePeriodEarlier(0, 12, p.from);
        to1 = SamePeriodEarlier(0, 12, p.to);
    }
    // A period that ends with its month must be compared with one that does too. For 30 June three
    // months back is 30 March, which would drop the 31st; likewise 28 February 2025 a year back
    // becomes 29 February 2024.
    if (p.months > 0 && IsMonthEnd(p.to)) to1 = LastDayOfMonth(to1);
    SetParamValue(set, k + "_od1", IsoDateText(from1));
    SetParamValue(set, k + "_do1", IsoDateText(to1));
}

// Other tiles keep kNone, which makes the callers skip all window handling.
TileWindow TileWindowOf(const TDashboardTile& tile) {
    TileWindow w;
    if (const auto* calendar = dynamic_cast<const TDashboardCalendar*>(&tile)) {
        w.kind = TileWindow::kCalendar;
        w.follow_key = calendar->follow;
        w.range_key = calendar->range_key;
    } else if (const auto* timeline = dynamic_cast<const TDashboardTimeline*>(&tile)) {
        w.kind = TileWindow::kTimeline;
        w.follow_key = timeline->follow;
        w.range_key = timeline->range_key;
    }
    return w;
}

std::string WindowName(const TileWindow& window) {
    if (!window.range_key.empty()) return window.range_key;
    return window.kind == TileWindow::kCalendar ? "kal" : "tl";
}

DateWindow DateWindowAround(TileWindow::Kind kind, TDateTime anchor) {
    int y, m, d;
    DecodeDate(WholeDay(anchor), y, m, d);
    // m counts from 1 but the index from 0, so m already means the next month. For an anchor in
    // May, m - 2 is April and m + 1 is July, giving 25 March to 7 August.
    if (kind == TileWindow::kCalendar) return {MonthStartDate(y, m - 2) - 7, MonthEndDate(y, m + 1) + 7};
    return {MonthStartDate(y, m - 14), MonthEndDate(y, m + 12)};
}

void WidenStaticWindows(const TileWindow& window, TDateTime date, std::vector<SqlParams>& sets) {
    if (window.kind == TileWindow::kNone) return;
    std::vector<TDateTime> anchors{WholeDay(date)};
    if (!window.follow_key.empty()) {
        std::vector<TDateTime> starts;
        for (const SqlParams& set : sets)
            if (TDateTime a = 0; TryParseIsoDate(ParamValue(set, window.follow_key + "_od"), a) &&
                                 std::find(starts.begin(), starts.end(), WholeDay(a)) == starts.end())
                starts.push_back(WholeDay(a));
        // The tile moves to a period's start only when the start changes: one start never moves it.
        if (starts.size() > 1) anchors.insert(anchors.end(), starts.begin(), starts.end());
    }
    const std::string name = WindowName(window);
    for (SqlParams& set : sets) {
        TDateTime from = 0, to = 0;
        if (!TryParseIsoDate(ParamValue(set, name + "_od"), from) ||
            !TryParseIsoDate(ParamValue(set, name + "_do"), to))
            continue;
        // The window only grows: each anchor can move from back or to forward, and a set without
        // two readable dates is left alone above.
        for (TDateTime anchor : anchors) {
            const DateWindow around = DateWindowAround(window.kind, anchor);
            from = std::min(from, around.from);
            to = std::max(to, around.to);
        }
        SetParamValue(set, name + "_od", IsoDateText(from));
        SetParamValue(set, name + "_do", IsoDateText(to));
    }
}

namespace {

// The refusal of a tile with more combinations than the page may hold: the fixed text, then what
// makes the count, so that the script's author sees which filters to trim. A tile without a source
// of its own (a map) depends on every filter above it.
[[noreturn]] void RefuseVariants(const TDashboardTile& tile, const std::vector<const TDashboardFilter*>& varying,
                                 bool has_source) {
    std::string factors;
    unsigned long long count = 1;
    bool more = false;
    for (const TDashboardFilter* f : varying) {
        // The extra one is the filter's default value.
        const unsigned long long n = f->offline_values.size() + 1;
        if (!factors.empty()) factors += " × "_wa;
        factors += "„"_wa + f->key + "” "_wa + std::to_string(n);
        // Dividing before multiplying keeps the product from overflowing; past the limit the text
        // says "ponad" instead of an exact number.
        if (count > 1000000000ULL / n)
            more = true;
        else
            count *= n;
    }
    std::string text = "OfflineHtml: kafelek „"_wa + tile.title + "” – ponad 200 zestawień wartości filtrów "_wa +
                       "(AddOfflineValue / AddOfflineValues); zmniejsz liczbę wariantów. Zestawień: "_wa +
                       (more ? "ponad 1000000000"_wa : std::to_string(count)) + " = "_wa + factors + "."_wa;
    if (!has_source) text += " Kafelek bez własnego źródła (np. mapa) zależy od wszystkich filtrów nad nim."_wa;
    throw Exception(text);
}

// Needs the followed filter's parameters already in the set. The anchor stays on the reference day
// while that lies within the followed period, else it moves to the period's start: on 15 May with
// April chosen, it becomes 1 April.
void AddDateWindow(SqlParams& set, const TileWindow& window, TDateTime date, std::string& window_keys) {
    const std::string name = WindowName(window);
    TDateTime anchor = WholeDay(date);
    TDateTime a = 0;
    if (!window.follow_key.empty() && TryParseIsoDate(ParamValue(set, window.follow_key + "_od"), a)) {
        a = WholeDay(a);
        // The whole period's end is preferred over the last day of data, so a to-date period still
        // counts as containing its later days.
        std::string b_text = ParamValue(set, window.follow_key + "_kon");
        if (b_text.empty()) b_text = ParamValue(set, window.follow_key + "_do");
        TDateTime b = 0;
        if (!TryParseIsoDate(b_text, b)) b = a;
        if (anchor < a || anchor > WholeDay(b)) anchor = a;
    }
    const DateWindow around = DateWindowAround(window.kind, anchor);
    SetParamValue(set, name + "_od", IsoDateText(around.from));
    SetParamValue(set, name + "_do", IsoDateText(around.to));
    const std::string upper = AnsiUpperCase(name);
    window_keys = "," + upper + "_OD," + upper + "_DO,";
}

}  // namespace

// Appends to sets without clearing it, whereas window_keys is reset. With nothing varying, exactly
// one set of default values is added.
void EnumFilterVariants(const TDashboard& dashboard, const TDashboardTile& tile,
                        const std::vector<TDashboardFilter*>& filters, bool enumerate, TDateTime date,
                        const TileWindow& window, std::vector<SqlParams>& sets, std::string& window_keys) {
    window_keys.clear();
    std::vector<TDashboardFilter*> candidates = filters;
    candidates.insert(candidates.end(), tile.filters.begin(), tile.filters.end());
    const std::string follow = window.kind != TileWindow::kNone ? window.follow_key : std::string();
    const bool has_source = !tile.source_key.empty();
    const std::vector<std::string> used =
        has_source ? dashboard.SourceFilterKeys(tile.source_key) : std::vector<std::string>();
    // A tile without a source takes every filter. Otherwise a filter counts when the source uses
    // its key, or when the tile's window follows it, since the window dates depend on it even if
    // the source never names it.
    auto applies = [&](const TDashboardFilter& f) {
        if (!has_source) return true;
        if (!follow.empty() && f.key == follow) return true;
        return std::any_of(used.begin(), used.end(), [&](const std::string& k) { return AnsiSameText(k, f.key); });
    };
    std::vector<const TDashboardFilter*> varying;
    if (enumerate)
        for (const TDashboardFilter* f : candidates)
            if (!f->offline_values.empty() && applies(*f) &&
                std::find(varying.begin(), varying.end(), f) == varying.end())
                varying.push_back(f);
    // the number of rounds is known before the first: the product of (offline values + 1)
    size_t rounds = 1;
    for (const TDashboardFilter* f : varying) {
        rounds *= f->offline_values.size() + 1;
        // Checking after each factor stops the product before it can grow far past the limit.
        if (rounds > size_t(kMaxFilterVariants)) RefuseVariants(tile, varying, has_source);
    }
    std::vector<size_t> counter(varying.size(), 0);
    for (;;) {
        SqlParams set;
        for (const TDashboardFilter* f : candidates) {
            if (!applies(*f)) continue;
            std::string value = f->DefaultValue();
            // Counter 0 stands for the default value and n for offline value n - 1.
            const auto at = std::find(varying.begin(), varying.end(), f);
            if (at != varying.end() && counter[size_t(at - varying.begin())] > 0)
                value = f->offline_values[counter[size_t(at - varying.begin())] - 1];
            SetParamValue(set, f->key, value);
            if (f->kind == kFilterKindPeriod) SetPeriodParams(set, *f, value, date);
            f->ApplyOptionKeys(value, set);
        }
        // Must come after the filter loop, which puts in the _od, _do and _kon values the window
        // is anchored on.
        if (window.kind != TileWindow::kNone) AddDateWindow(set, window, date, window_keys);
        sets.push_back(set);
        // Advances the first counter that has room and resets those before it. With 2 and 1
        // offline values the counters run 00, 10, 20, 01, 11, 21, six sets; when all of them wrap,
        // every combination has been produced.
        size_t i = 0;
        for (; i < varying.size(); ++i) {
            if (counter[i] < varying[i]->offline_values.size()) {
                ++counter[i];
                break;
            }
            counter[i] = 0;
        }
        if (i == varying.size()) return;
    }
}

void EnumFilterVariants(const TDashboard& dashboard, const TDashboardTile& tile,
                        const std::vector<TDashboardFilter*>& filters, bool enumerate, TDateTime date,
                        std::vector<SqlParams>& sets, std::string& window_keys) {
    EnumFilterVariants(dashboard, tile, filters, enumerate, date, TileWindowOf(tile), sets, window_keys);
}

}  // namespace orvix::dashboards
