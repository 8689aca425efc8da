// Period keys, compare ranges and the filter-value combinations of a tile. The period and compare
// cases live in tests/dashboards/cases/periods.json, which the page runtime's tests read as well.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dashboards/model/DashPeriods.h"
#include "dashboards/model/DashboardDefU.h"
#include "json/uLkJSON.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variant.h"
#include "platform/rtl/Win1250.h"
#include "service/helpers/ConversionUtils.h"
#include "service/helpers/IsoDateTime.h"
#include "tests/dashboards/ContentTileScript.h"
#include "tests/support/Files.h"

namespace orvix::dashboards {
namespace {

// Parses an ISO date for the cases below. A bad text records a failure that carries the text
// itself and the test goes on with whatever d then holds; a fatal ASSERT cannot be used here,
// since Google Test allows it just in functions that return void.
TDateTime Day(const std::string& text) {
    TDateTime d = 0;
    EXPECT_TRUE(TryParseIsoDateTime(text, d)) << text;
    return d;
}

// Gives one list of the shared case file. The document is parsed on the first call and kept in a
// static, so the returned reference stays valid after the function ends and for all tests of the
// run. The member name is widened byte by byte, which is right for ASCII names, and it has to
// exist in the file because the result of Field is dereferenced as it is.
const TlkJSONbase& CaseList(const char* member) {
    static std::unique_ptr<TlkJSONbase> root =
        TlkJSON::ParseJsonUtf8(::orvix::test::ReadFile(std::string(ORVIX_DASH_CASES) + "/periods.json"));
    // A failed parse leaves root null for good, as the static is not initialised again, so later
    // calls throw here too.
    if (!root) throw Exception("periods.json does not parse");
    std::u16string name;
    for (const char* c = member; *c; ++c) name += static_cast<char16_t>(*c);
    return *root->Field(name);
}

// Reads a cell as text whatever its JSON type, which lets number columns be compared as strings.
// The const_cast is for the Field call; the row is not changed.
std::string Text(const TlkJSONbase& row, int i) { return VarToStr(const_cast<TlkJSONbase&>(row).Field(i)->Value()); }
// Tells a JSON null from a present value. Null is how a case row says that no result is expected.
bool IsNull(const TlkJSONbase& row, int i) { return const_cast<TlkJSONbase&>(row).Field(i)->SelfType() == jsNull; }

TEST(DashPeriods, PeriodKeysFromTheSharedCases) {
    const TlkJSONbase& list = CaseList("periods");
    // Without a lower bound on the count, an empty or cut-down list would run no iterations and
    // the test would pass with nothing checked.
    ASSERT_GT(list.Count(), 20);
    for (int i = 0; i < list.Count(); ++i) {
        const TlkJSONbase& c = *list.Child(i);
        const std::string key = Text(c, 0);
        SCOPED_TRACE(key + " on " + Text(c, 1));
        PeriodRange p;
        const bool ok = ComputePeriod(key, Day(Text(c, 1)), p);
        // Null in the first result column means the key must be refused; the remaining columns are
        // then not read.
        if (IsNull(c, 2)) {
            EXPECT_FALSE(ok);
            continue;
        }
        // Fatal, because the fields of p mean something only after ComputePeriod succeeded. One
        // key wrongly refused therefore ends the test, and the rows after it are not run.
        ASSERT_TRUE(ok);
        EXPECT_EQ(Text(c, 2), IsoDateText(p.from));
        EXPECT_EQ(Text(c, 3), IsoDateText(p.to));
        EXPECT_EQ(Text(c, 4), IsoDateText(p.end));
        EXPECT_EQ(Text(c, 5), IntToStr(p.days));
        EXPECT_EQ(Text(c, 6), IntToStr(p.months));
    }
}

TEST(DashPeriods, CompareRangesFromTheSharedCases) {
    const TlkJSONbase& list = CaseList("compare");
    ASSERT_GT(list.Count(), 5);
    for (int i = 0; i < list.Count(); ++i) {
        const TlkJSONbase& c = *list.Child(i);
        const std::string key = Text(c, 0);
        SCOPED_TRACE(key + " on " + Text(c, 1) + " compare " + Text(c, 2));
        TDashboard d("t", "T");
        TDashboardFilter* f = d.AddFilter(7, "okres", "Okres");
        // The compare mode arrives as text like every other cell, so it is turned back into a
        // number before it reaches the filter.
        f->SetCompare(static_cast<int>(StrToFloatDotDef(Text(c, 2), -1)));
        SqlParams set;
        // The same key and day go to SetPeriodParams and to ComputePeriod, so the parameters are
        // checked against the computed range: from gives _od, to gives _do and end gives _kon.
        SetPeriodParams(set, *f, key, Day(Text(c, 1)));
        PeriodRange p;
        ASSERT_TRUE(ComputePeriod(key, Day(Text(c, 1)), p));
        EXPECT_EQ(IsoDateText(p.from), ParamValue(set, "okres_od"));
        EXPECT_EQ(IsoDateText(p.to), ParamValue(set, "okres_do"));
        EXPECT_EQ(IsoDateText(p.end), ParamValue(set, "okres_kon"));
        // Null here stands for a mode without a compare range: the three dates are all there is.
        // Otherwise the set grows by _od1 and _do1 to five.
        if (IsNull(c, 3)) {
            EXPECT_EQ(3u, set.size());  // pcNone: nothing more
            continue;
        }
        EXPECT_EQ(5u, set.size());
        // Asked for in upper case although the filter's key is lower case, which pins that
        // ParamValue ignores case.
        EXPECT_EQ(Text(c, 3), ParamValue(set, "OKRES_OD1"));
        EXPECT_EQ(Text(c, 4), ParamValue(set, "okres_do1"));
    }
    // An unknown key sets no dates; the names are the key as given.
    TDashboard d("t", "T");
    SqlParams set;
    // month-100 has the form of a real key but is not accepted, so the set must stay empty rather
    // than be filled in part.
    SetPeriodParams(set, *d.AddFilter(7, " Okres ", ""), "month-100", Day("2025-03-15"));
    EXPECT_TRUE(set.empty());
    // The blanks around the key are trimmed and its capital letter is kept. The first pair is
    // already the from date: SetPeriodParams does not write the key's own value.
    SetPeriodParams(set, *d.AddFilter(7, " Okres ", ""), "month", Day("2025-03-15"));
    EXPECT_EQ("Okres_od", set.front().first);
}

// What the combinations test builds: a dashboard whose SQL source uses :A, :B, the period's
// parameters and an option key, and a tile on it.
struct Board {
    // Must stay declared before tab, whose initialiser calls AddTab on it; members are initialised
    // in the order they are declared.
    TDashboard d{"t", "T"};
    TDashboardTab* tab = d.AddTab("Zakładka"_w, "");
    // Adds a text filter with its default and offline_count further values named after the key, so
    // it counts offline_count + 1 values. AddText("A", "a0", 2) varies over a0, A1 and A2.
    TDashboardFilter* AddText(const char* key, const char* def, int offline_count) {
        TDashboardFilter* f = d.AddFilter(0, key, "");
        f->SetDefault(Variant(std::string(def)));
        for (int i = 1; i <= offline_count; ++i) f->AddOfflineValue(Variant(std::string(key) + IntToStr(i)));
        return f;
    }
    // Joins the pairs in the order they were set, so comparing the result checks the order of
    // parameters as well as their values.
    std::string Describe(const SqlParams& set) {
        std::string out;
        for (const auto& [n, v] : set) out += n + "=" + v + ";";
        return out;
    }
};

TEST(DashPeriods, CombinationsInOdometerOrder) {
    Board b;
    // The names in the SQL decide which filters vary. A and B are named directly, the period comes
    // in through OKRES_OD and kto through the option key OPIEKUN; NIEUZYWANY is not mentioned and
    // must not multiply the count.
    b.d.AddSourceSQL("src", "SELECT 1 FROM RDB$DATABASE WHERE :A = :B AND :OKRES_OD <> '' AND :OPIEKUN > 0");
    TDashboardTile* tile = b.tab->AddTile(kTileTable, "Tabela", "src", 0);
    std::vector<TDashboardFilter*> filters = {b.AddText("A", "a0", 2), b.AddText("B", "b0", 3),
                                              b.AddText("NIEUZYWANY", "x", 5)};
    TDashboardFilter* period = b.d.AddFilter(7, "okres", "");
    // With this mode the expected strings below hold the from, to and end dates and no compare
    // range.
    period->SetCompare(2);
    period->SetDefault(Variant("month"));
    filters.push_back(period);
    // This filter belongs to the tile and is not put in the list passed to the call. It still
    // takes part, as the last and slowest varying one.
    TDashboardFilter* who = tile->AddFilter(3, "kto", "");
    who->AddOptionKeys("Moje", Variant(1), "OPIEKUN=5;TYP=K");
    who->AddOptionKeys("Wszystkie", Variant(2), "OPIEKUN=0");
    who->SetDefault(Variant(1));
    who->AddOfflineValue(Variant(2));

    std::vector<SqlParams> sets;
    // Filled beforehand to show that the call empties it for a tile without a date window.
    std::string window_keys = "stare";
    EnumFilterVariants(b.d, *tile, filters, true, Day("2025-03-15"), sets, window_keys);
    EXPECT_EQ("", window_keys);
    // A has 3 values, B has 4 and kto has 2. The period has its default alone, so it multiplies by
    // 1.
    ASSERT_EQ(3u * 4u * 2u, sets.size());
    const std::string dates = "okres=month;okres_od=2025-03-01;okres_do=2025-03-31;okres_kon=2025-03-31;";
    // The first filter turns fastest, so the index is a + 3·b + 12·k. Index 11 is 2 + 3·3 + 0,
    // which gives A2, B3 and the first option; index 23 adds 12 and gives the second option.
    EXPECT_EQ("A=a0;B=b0;" + dates + "kto=1;OPIEKUN=5;TYP=K;", b.Describe(sets[0]));
    EXPECT_EQ("A=A1;B=b0;" + dates + "kto=1;OPIEKUN=5;TYP=K;", b.Describe(sets[1]));
    EXPECT_EQ("A=A2;B=b0;" + dates + "kto=1;OPIEKUN=5;TYP=K;", b.Describe(sets[2]));
    EXPECT_EQ("A=a0;B=B1;" + dates + "kto=1;OPIEKUN=5;TYP=K;", b.Describe(sets[3]));
    EXPECT_EQ("A=A2;B=B3;" + dates + "kto=1;OPIEKUN=5;TYP=K;", b.Describe(sets[11]));
    // The option of the value sets its own keys only.
    EXPECT_EQ("A=a0;B=b0;" + dates + "kto=2;OPIEKUN=0;", b.Describe(sets[12]));
    EXPECT_EQ("A=A2;B=B3;" + dates + "kto=2;OPIEKUN=0;", b.Describe(sets[23]));

    // The e-mail's single combination: the defaults.
    sets.clear();
    // False leaves the offline values out, so 24 combinations shrink to one.
    EnumFilterVariants(b.d, *tile, filters, false, Day("2025-03-15"), sets, window_keys);
    ASSERT_EQ(1u, sets.size());
    EXPECT_EQ("A=a0;B=b0;" + dates + "kto=1;OPIEKUN=5;TYP=K;", b.Describe(sets[0]));

    // A tile without a source takes every filter, the unused one too; an empty value sets nothing.
    TDashboardTile* text = b.tab->AddTile(kTileList, "Lista", "", 0);
    sets.clear();
    b.AddText("PUSTY", "", 0);
    EnumFilterVariants(b.d, *text, {filters[2], b.d.filters.back()}, true, Day("2025-03-15"), sets, window_keys);
    // NIEUZYWANY has its default and five more values, PUSTY one empty value: 6 × 1. The empty
    // value counts as one choice but leaves no pair in the set.
    ASSERT_EQ(6u, sets.size());
    EXPECT_EQ("NIEUZYWANY=x;", b.Describe(sets[0]));
    EXPECT_EQ("NIEUZYWANY=NIEUZYWANY5;", b.Describe(sets[5]));
}

TEST(DashPeriods, AtMostTwoHundredCombinations) {
    struct Case {
        int first, second;
        size_t sets;        // 0: refused
        const char* count;  // what the refusal says makes the count
    };
    // The numbers are offline values, and the default adds one to each. 9 and 19 make 10 × 20 =
    // 200, which is still allowed; 14 and 14 make 15 × 15 = 225, and 200 alone makes 201, both
    // refused. A filter with a single value, such as B in the last row, is not named in the
    // message.
    const Case kCases[] = {{9, 19, 200, ""},
                           {19, 9, 200, ""},
                           {14, 14, 0, "225 = „A” 15 × „B” 15."},
                           {199, 0, 200, ""},
                           {200, 0, 0, "201 = „A” 201."}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(IntToStr(c.first) + " x " + IntToStr(c.second));
        Board b;
        b.d.AddSourceSQL("src", "SELECT 1 FROM RDB$DATABASE WHERE :A = :B");
        // The title holds double quotes to show that the message repeats them unescaped.
        TDashboardTile* tile = b.tab->AddTile(kTileTable, "Sprzedaż \"2025\""_w, "src", 0);
        std::vector<TDashboardFilter*> filters = {b.AddText("A", "a0", c.first), b.AddText("B", "b0", c.second)};
        std::vector<SqlParams> sets;
        std::string keys;
        if (c.sets) {
            EnumFilterVariants(b.d, *tile, filters, true, Day("2025-03-15"), sets, keys);
            EXPECT_EQ(c.sets, sets.size());
            continue;
        }
        try {
            EnumFilterVariants(b.d, *tile, filters, true, Day("2025-03-15"), sets, keys);
            // Reached when the call returns without throwing. The failure is not fatal, so the
            // check of sets below still runs.
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            // The message is converted from Windows-1250 to UTF-8, the encoding of the expected
            // literals, before the two are compared in full.
            EXPECT_EQ(std::string("OfflineHtml: kafelek „Sprzedaż \"2025\"” – ponad 200 zestawień wartości filtrów "
                                  "(AddOfflineValue / AddOfflineValues); zmniejsz liczbę wariantów. Zestawień: ") +
                          c.count,
                      Win1250ToUtf8(e.Message()));
        }
        EXPECT_TRUE(sets.empty()) << "nothing is enumerated before the refusal";
    }
}

// A map has no source of its own, so every filter above it varies its data: three dashboard
// filters of 5, 7 and 7 values are 245 combinations. The refusal names the map, each filter with
// its values and the count, and why a map depends on them all.
TEST(DashPeriods, MapBeyondTheBoundNamesItsFilters) {
    Board b;
    TDashboardTile* map = b.tab->AddMap("Klienci na mapie", "", 0);
    // The empty defaults of region and klient still count as values, so the factors are 4 + 1, 6 +
    // 1 and 6 + 1.
    std::vector<TDashboardFilter*> filters = {b.AddText("okres", "month", 4), b.AddText("region", "", 6),
                                              b.AddText("klient", "", 6)};
    std::vector<SqlParams> sets;
    std::string keys;
    try {
        EnumFilterVariants(b.d, *map, filters, true, Day("2025-03-15"), sets, keys);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        // The closing sentence about tiles without a source is expected here and is absent from
        // the refusal of a tile with a source in the test above.
        EXPECT_EQ(
            "OfflineHtml: kafelek „Klienci na mapie” – ponad 200 zestawień wartości filtrów "
            "(AddOfflineValue / AddOfflineValues); zmniejsz liczbę wariantów. Zestawień: 245 = „okres” 5 × "
            "„region” 7 × „klient” 7. Kafelek bez własnego źródła (np. mapa) zależy od wszystkich filtrów nad nim.",
            Win1250ToUtf8(e.Message()));
    }
    // Within the bound, e.g. with the customer's values trimmed to three, the map keeps every filter: 5 × 7 × 4.
    filters[2]->offline_values.resize(3);
    EnumFilterVariants(b.d, *map, filters, true, Day("2025-03-15"), sets, keys);
    EXPECT_EQ(140u, sets.size());
}

TEST(DashPeriods, DateWindowsOfCalendarsAndTimelines) {
    // One tile and one period filter per case. An empty follow means that the window follows
    // nothing, an empty range that the tile kind's default name is used.
    struct Case {
        const char* name;
        TileWindow::Kind kind;
        const char* follow;
        const char* range;
        const char* period;  // the followed period's value
        const char* window;  // name=value;name=value
        const char* keys;
    };
    // The calendar dates fit a window from a week before the previous month to a week after the
    // second month ahead. For 15 March that is 1 February less 7 days, 25 January, to 31 May plus
    // 7 days, 7 June. The previous quarter does not hold that day, so its first day, 1 October
    // 2024, takes its place: 25 August to 7 January. The keys come back in upper case between
    // commas, while the parameters keep the case of the range key.
    const Case kCases[] = {
        {"today inside the followed month", TileWindow::kCalendar, "okres", "", "month",
         "kal_od=2025-01-25;kal_do=2025-06-07;", ",KAL_OD,KAL_DO,"},
        {"a followed period outside today anchors on its first day", TileWindow::kCalendar, "okres", "", "prevquarter",
         "kal_od=2024-08-25;kal_do=2025-01-07;", ",KAL_OD,KAL_DO,"},
        {"a period ending today keeps today", TileWindow::kCalendar, "okres", "", "mtd",
         "kal_od=2025-01-25;kal_do=2025-06-07;", ",KAL_OD,KAL_DO,"},
        {"nothing followed", TileWindow::kCalendar, "", "", "prevquarter", "kal_od=2025-01-25;kal_do=2025-06-07;",
         ",KAL_OD,KAL_DO,"},
        {"a timeline with a range key of the script's", TileWindow::kTimeline, "", "Okno", "month",
         "Okno_od=2024-02-01;Okno_do=2026-04-30;", ",OKNO_OD,OKNO_DO,"},
        {"a timeline following a period", TileWindow::kTimeline, "okres", "", "prevmonth",
         "tl_od=2024-01-01;tl_do=2026-03-31;", ",TL_OD,TL_DO,"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Board b;
        // No parameter of the period is used here, so a set can hold okres only because the window
        // follows it.
        b.d.AddSourceSQL("src", "SELECT 1 FROM RDB$DATABASE WHERE :KAL_OD <> :X");
        TDashboardTile* tile =
            b.tab->AddTile(c.kind == TileWindow::kCalendar ? kTileCalendar : kTileTimeline, "K", "src", 0);
        TDashboardFilter* period = b.d.AddFilter(7, "okres", "");
        period->SetDefault(Variant(std::string(c.period)));
        period->SetCompare(2);
        TileWindow window{c.kind, c.follow, c.range};
        std::vector<SqlParams> sets;
        std::string keys;
        // This overload takes the window as an argument, so the tile's own settings are not
        // needed.
        EnumFilterVariants(b.d, *tile, {period}, true, Day("2025-03-15"), window, sets, keys);
        ASSERT_EQ(1u, sets.size());
        std::string tail;
        // The window's two dates are the last pairs of a set, after those of the filters.
        for (size_t i = sets[0].size() - 2; i < sets[0].size(); ++i)
            tail += sets[0][i].first + "=" + sets[0][i].second + ";";
        EXPECT_EQ(c.window, tail);
        EXPECT_EQ(c.keys, keys);
        // The followed filter takes part although the SQL does not use it; otherwise it does not.
        EXPECT_EQ(*c.follow != 0, ParamValue(sets[0], "okres") == c.period);
    }
    // The tile's own kind gives the window's default name.
    Board b;
    TDashboardTile* calendar = b.tab->AddTile(kTileCalendar, "K", "", 0);
    std::vector<SqlParams> sets;
    std::string keys;
    EnumFilterVariants(b.d, *calendar, {}, true, Day("2025-03-15"), sets, keys);
    EXPECT_EQ(",KAL_OD,KAL_DO,", keys);
}

// The windows as a script sets them: the calendar follows the period filter (SetFollow), the
// timeline names its window (SetRangeKey); the tiles' own settings reach the combinations.
TEST(DashPeriods, WindowsOfScriptTiles) {
    script::Engine e;
    // The script has to run without an error text, or there would be no dashboard to read below.
    ASSERT_EQ("", test::RunContentScript(
                      e,
                      "D.AddFilter(fkPeriod, 'okres').SetCompare(pcPreviousYear).SetDefault('prevquarter')"
                      ".AddOfflineValue('month'); "
                      "CA := D.AddCalendar('K', 'q'); CA.SetStart('OD').SetText('T').SetFollow(' okres '); "
                      "TL := D.AddTimeline('O', 'q'); TL.SetStart('OD').SetText('T').SetRangeKey('Okno'); "
                      "TL := D.AddTimeline('P', 'q'); TL.SetStart('OD').SetText('T').SetFollow('okres')"
                      ".SetRangeKey('Zakres');"));
    // The dashboard is reached through the engine, so e has to live as long as d and the tiles are
    // used.
    TDashboard& d = *test::ModuleOf(e).Dashboards().front();
    std::vector<TDashboardTile*> tiles;
    for (const auto& obj : d.objects)
        if (auto* tile = dynamic_cast<TDashboardTile*>(obj.get())) tiles.push_back(tile);
    // The tiles are matched to kCases by position, in the order the script adds them. A fourth one
    // would read past the array, hence the fatal check.
    ASSERT_EQ(3u, tiles.size());
    struct Case {
        TileWindow::Kind kind;
        const char* follow;
        const char* range;
        std::vector<std::string> windows;  // each combination's followed value and window
        const char* keys;
    };
    // The timeline dates fit 13 months on either side of the anchor's month. March 2025 gives 1
    // February 2024 to 30 April 2026; October 2024, for the previous quarter, gives 1 September
    // 2023 to 30 November 2025.
    const Case kCases[] = {
        // prevquarter lies outside 15 March: anchored on 1 October; month holds today.
        {TileWindow::kCalendar,
         "okres",
         "",
         {"prevquarter|kal_od=2024-08-25;kal_do=2025-01-07;", "month|kal_od=2025-01-25;kal_do=2025-06-07;"},
         ",KAL_OD,KAL_DO,"},
        // Nothing followed: the filter the fixed source does not use neither varies nor appears.
        {TileWindow::kTimeline, "", "Okno", {"|Okno_od=2024-02-01;Okno_do=2026-04-30;"}, ",OKNO_OD,OKNO_DO,"},
        {TileWindow::kTimeline,
         "okres",
         "Zakres",
         {"prevquarter|Zakres_od=2023-09-01;Zakres_do=2025-11-30;", "month|Zakres_od=2024-02-01;Zakres_do=2026-04-30;"},
         ",ZAKRES_OD,ZAKRES_DO,"},
    };
    for (size_t t = 0; t < tiles.size(); ++t) {
        const Case& c = kCases[t];
        SCOPED_TRACE(tiles[t]->title);
        const TileWindow window = TileWindowOf(*tiles[t]);
        EXPECT_EQ(c.kind, window.kind);
        // The script passes the key with blanks around it, so a match with the plain key shows
        // that SetFollow trims it.
        EXPECT_EQ(c.follow, window.follow_key);
        EXPECT_EQ(c.range, window.range_key);
        std::vector<SqlParams> sets;
        std::string keys;
        EnumFilterVariants(d, *tiles[t], d.filters, true, Day("2025-03-15"), sets, keys);
        EXPECT_EQ(c.keys, keys);
        ASSERT_EQ(c.windows.size(), sets.size());
        for (size_t i = 0; i < sets.size(); ++i) {
            // A missing parameter reads as an empty text, which is why the case that follows
            // nothing starts with a bare bar.
            std::string got = ParamValue(sets[i], "okres") + "|";
            // A following tile has eight pairs: the key, its three dates, two compare dates and
            // these two of the window.
            for (size_t j = sets[i].size() - 2; j < sets[i].size(); ++j)
                got += sets[i][j].first + "=" + sets[i][j].second + ";";
            EXPECT_EQ(c.windows[i], got);
            // The followed period brings its dates and its compare range with it.
            EXPECT_EQ(*c.follow ? 8u : 2u, sets[i].size());
        }
    }
}

}  // namespace
}  // namespace orvix::dashboards
