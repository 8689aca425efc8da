// The dashboard model without a script: the JSON fragment helpers, the SQL parameter scan and
// optional blocks, and the edge cases of actions, filters, sources and layout.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dashboards/model/DashboardDefU.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Win1250.h"

namespace orvix::dashboards {
namespace {

// Runs fn and gives its error message as UTF-8, ready to compare with the literals in this file,
// or "no error" when nothing was thrown. Just the platform's Exception is caught; another type
// passes through and fails the test that called it.
std::string MessageOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const Exception& e) {
        return Win1250ToUtf8(e.Message());
    }
    return "no error";
}

TEST(DashboardJson, FragmentHelpers) {
    std::string f;
    // An empty text adds no member at all, whereas JsonStr below still writes a pair of quotes for
    // it.
    JsonAddStr(f, "empty", "");
    EXPECT_EQ("", f);
    EXPECT_EQ("\"\"", JsonStr(""));
    EXPECT_EQ("{}", JsonObject(""));
    EXPECT_EQ("[]", JsonArray(""));
    JsonAddInt(f, "a", 1);
    JsonAddStr(f, "b", "x");
    // A false flag is left out instead of being written as false, so the object below ends after
    // b.
    JsonAddTrue(f, "c", false);
    EXPECT_EQ("{\"a\":1,\"b\":\"x\"}", JsonObject(f));
    EXPECT_EQ("\"q\\\"b\\\\ \\b\\t\\n\\f\\r\\u0001\\u001F\xB9\"", JsonStr("q\"b\\ \b\t\n\f\r\x01\x1F\xB9"));

    struct VariantCase {
        Variant value;
        const char* json;
    };
    // The variant's type decides the form, not its content. Integer, floating and currency values
    // are bare numbers, while the text "5", a 64-bit integer and a boolean are quoted.
    const VariantCase kVariants[] = {{Variant(5), "5"},           {Variant(2.5), "2.5"},
                                     {Variant("5"), "\"5\""},     {Variant(int64_t(7)), "\"7\""},
                                     {Variant(true), "\"True\""}, {Variant::FromCurrency(1.25), "1.25"}};
    for (const auto& c : kVariants) EXPECT_EQ(c.json, JsonVariant(c.value));

    // Items are trimmed and empty ones dropped, so the blank between the two commas leaves no
    // entry.
    EXPECT_EQ("[\"a\",\"b\"]", CommaListToJson(" a, ,b "));
    EXPECT_EQ("[]", CommaListToJson(""));
    // The upper-case variant takes a line break as a separator as well as a comma.
    EXPECT_EQ("[\"ZAD\",\"FAK\",\"X\"]", CommaListToJsonUpper("zad\r\nfak,, x"));

    // The accepted edges: -1 for the default format, zero places, and a minimum equal to the
    // count.
    for (auto [count, minimum] : std::vector<std::pair<int, int>>{{-1, -1}, {0, -1}, {2, 2}})
        EXPECT_EQ("no error", MessageOf([&] { CheckDecimals("L", count, minimum); }));
    // 11 is the first count above the limit of 10.
    EXPECT_EQ("L: SetDecimals – liczba miejsc od 0 do 10 (-1 = format domyślny).",
              MessageOf([] { CheckDecimals("L", 11, -1); }));
    // The upper limit in the text follows the count passed, here 2, so a minimum of 3 is refused
    // although 3 would be a valid count.
    EXPECT_EQ("L: SetDecimals – najmniej miejsc od 0 do 2 (-1 = zawsze 2).",
              MessageOf([] { CheckDecimals("L", 2, 3); }));
    std::string d;
    // A minimum equal to the count adds no member of its own, and a count of -1 adds nothing even
    // with a minimum given. The fragment starts with a comma although it is the first one in the
    // string.
    JsonAddDecimals(d, 2, 2);
    JsonAddDecimals(d, -1, 0);
    EXPECT_EQ(",\"decimals\":2", d);

    // Zero and negative ids both become -1, the default operator; a positive id is returned as it
    // is.
    EXPECT_EQ(-1, ResolveOperatorId(0));
    EXPECT_EQ(-1, ResolveOperatorId(-5));
    EXPECT_EQ(4, ResolveOperatorId(4));
}

TEST(DashboardSqlText, ParametersAndBlocks) {
    // A colon inside quotes, after -- or in a plain block comment is not a parameter, so A, C and
    // F are missing. The name in an IF marker does count, and all names come back in upper case.
    EXPECT_EQ((std::vector<std::string>{"B", "D", "E"}),
              CollectSqlParams("SELECT ':A', X FROM T WHERE B = :B -- :C\n/*IF D*/ AND E = :e /*END*/ /* :F */"));
    // STATUS stands in the marker and in the text yet is listed once, and $ is part of a name. The
    // comment that never closes hides everything after it, so G is not found.
    EXPECT_EQ((std::vector<std::string>{"OKRES_OD", "STATUS", "X$1"}),
              CollectSqlParams("a = :okres_od /*if status*/ :STATUS /*END*/ :X$1 /* :G"));

    const std::string sql = "SELECT * FROM Z WHERE 1=1 /*IF STATUS*/ AND STATUS = :STATUS /*END*/ ORDER BY 1";
    struct Case {
        const char* name;
        SqlParams params;
        std::string expected;
    };
    // Dropping a block removes its markers and content but not the blanks around it, hence the two
    // spaces before ORDER BY. A value of blanks counts as no value; "0" counts as one, and its
    // name is matched without regard to case.
    const Case kCases[] = {
        {"no value", {}, "SELECT * FROM Z WHERE 1=1  ORDER BY 1"},
        {"blank value", {{"status", "  "}}, "SELECT * FROM Z WHERE 1=1  ORDER BY 1"},
        {"zero keeps the block", {{"Status", "0"}}, "SELECT * FROM Z WHERE 1=1  AND STATUS = :STATUS  ORDER BY 1"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, ApplySqlIfBlocks(sql, c.params));
    }
    // The markers are recognised in lower case and without blanks around the condition name.
    EXPECT_EQ("a  c", ApplySqlIfBlocks("a /*if X*/b/*end*/ c", {}));
    // A block without its end is an error, not text to be passed on, and the message names the
    // condition. A marker that is itself not closed has its own message.
    EXPECT_EQ("Brak /*END*/ dla /*IF X*/ w SQL.", MessageOf([] { ApplySqlIfBlocks("a /*IF X*/ b", {}); }));
    EXPECT_EQ("Niedomknięty znacznik /*IF ... */ w SQL.", MessageOf([] { ApplySqlIfBlocks("a /*IF X b", {}); }));
}

TEST(DashboardModel, ActionsTargetsAndEndpoints) {
    TDashboard d("t", "T");
    TDashboardAction* a = d.AddAction("A", "");
    a->SetOpenTool(15);
    EXPECT_EQ("{\"type\":\"open\",\"link\":\"70/15?action=run\"}", ActionTargetJson(*a));
    // Calling it again replaces the target instead of adding to it. The id goes last in both
    // links, and the two extra numbers make up the mobile link.
    a->SetOpenTool(15, "7", 3, 52);
    EXPECT_EQ(
        "{\"type\":\"open\",\"link\":\"70/15?action=run&id=7\",\"mobileLink\":\"122/3?action=run&tableid=52&id=7\"}",
        ActionTargetJson(*a));
    // Takes the place of the tool target set above. The address is trimmed and its scheme
    // recognised in any case, while its spelling is kept. A text without a scheme, such as "x"
    // further down, gives type open instead.
    a->SetOpen("  HTTPS://X.pl/a ");
    EXPECT_EQ("{\"type\":\"url\",\"url\":\"HTTPS://X.pl/a\"}", ActionTargetJson(*a));

    TDashboardAction* first = d.AddAction("1", "");
    TDashboardAction* second = d.AddAction("2", "");
    first->SetRunScript("x");
    second->SetRunScript("y");
    // The endpoint is numbered when a script is first set and kept when the script changes: the
    // third call leaves the first action at act1, with act2 already given to the second.
    first->SetRunScript("z");
    EXPECT_EQ("act1", first->endpoint);
    EXPECT_EQ("act2", second->endpoint);

    // With steps and no target of its own the type stays none, and the steps are written in the
    // order of the calls.
    TDashboardAction* steps = d.AddAction("", "");
    steps->SetFilterValue("okres", "mtd");
    steps->SetGoTo("#zadania");
    EXPECT_EQ("{\"type\":\"none\",\"steps\":[{\"set\":\"okres\",\"value\":\"mtd\"},{\"go\":\"#zadania\"}]}",
              ActionTargetJson(*steps));

    // Empty label and tip arguments make a standard action use its built-in icon and tip.
    TDashboardAction* csv = d.AddActionStd(4, "", "");
    EXPECT_EQ("{\"icon\":\"download\",\"tip\":\"Zapisz do pliku CSV (Excel)\",\"std\":\"exportCsv\"}",
              ActionJson(*csv));
    // An explicit target replaces the std member but leaves the icon and tip in place.
    csv->SetOpen("x");
    EXPECT_EQ(
        "{\"icon\":\"download\",\"tip\":\"Zapisz do pliku CSV (Excel)\",\"action\":{\"type\":\"open\",\"link\":\"x\"}}",
        ActionJson(*csv));
    TDashboardAction* soft = d.AddAction("S", "");
    // Colour 2 adds no member to an action, while 5 below writes danger, both on the button and in
    // its confirmation.
    soft->SetColor(2);
    EXPECT_EQ("{\"label\":\"S\",\"action\":{\"type\":\"none\"}}", ActionJson(*soft));
    soft->SetColor(5);
    soft->SetConfirm("", "Na pewno?", "OK");
    EXPECT_EQ(
        "{\"label\":\"S\",\"color\":\"danger\",\"action\":{\"type\":\"none\",\"confirm\":\"Na pewno?\",\"ok\":"
        "\"OK\",\"danger\":true}}",
        ActionJson(*soft));
}

TEST(DashboardModel, FiltersOptionsAndOfflineValues) {
    TDashboard d("t", "T");
    TDashboardFilter* period = d.AddFilter(7, "okres", "Okres");
    EXPECT_EQ("{\"key\":\"okres\",\"type\":\"period\",\"label\":\"Okres\",\"default\":\"month\"}", FilterJson(*period));
    // Three months counted back from the current one, oldest first; the second argument picks
    // month-1 as the default in place of month. The empty labels are written as they are.
    period->AddMonths(3, 1);
    EXPECT_EQ(
        "{\"key\":\"okres\",\"type\":\"period\",\"label\":\"Okres\",\"options\":[[\"month-2\",\"\"],"
        "[\"month-1\",\"\"],[\"month-0\",\"\"]],\"default\":\"month-1\"}",
        FilterJson(*period));
    // The names stand in upper case between commas and include the compare dates although no
    // compare mode was set here.
    EXPECT_EQ(",OKRES,OKRES_OD,OKRES_DO,OKRES_OD1,OKRES_DO1,OKRES_KON,", period->ParamNames());

    TDashboardFilter* months = d.AddFilter(7, "p", "");
    months->AddOption("", Variant(3));
    months->AddOption("", Variant(8));
    // The numbers 3 and 8 turn into month and year, and their empty labels are filled in. The
    // literal is split after \xB9 because the c that follows is a hex digit and would be read as
    // part of the escape.
    EXPECT_EQ(
        "{\"key\":\"p\",\"type\":\"period\",\"options\":[[\"month\",\"Miesi\xB9"
        "c\"],[\"year\",\"Rok\"]],"
        "\"default\":\"month\"}",
        FilterJson(*months));
    // For a period filter a number stands for a period key, here ytd. The text filter below keeps
    // the same 9 as the text "9".
    months->SetDefault(Variant(9));
    EXPECT_EQ("ytd", months->default_value);
    TDashboardFilter* text = d.AddFilter(0, "t", "");
    text->SetDefault(Variant(9));
    text->SetCompare(2);
    EXPECT_EQ("9", text->default_value);
    EXPECT_EQ(std::string::npos, FilterJson(*text).find("compare"));

    // A failed filter constructor leaves no element behind.
    const size_t before = d.objects.size();
    // The constructor refuses type 8 by throwing. The count taken before the call shows that
    // nothing half-built stays in the dashboard's list.
    EXPECT_NE("no error", MessageOf([&] { d.AddFilter(8, "x", ""); }));
    EXPECT_EQ(before, d.objects.size());

    TDashboardFilter* day = d.AddFilter(1, "dzien", "");
    day->SetDefault(Variant("2025-03-10"));
    // The offsets count from the default day, 10 March: -1 gives the 9th and +1 the 11th. Offset 0
    // is the default itself, which takes part anyway, so it is not added again.
    day->AddOfflineValues("-1..+1");
    EXPECT_EQ((std::vector<std::string>{"2025-03-09", "2025-03-11"}), day->offline_values);
    day->AddOfflineValue(Variant("abc"));
    // Differs from the previous value by case alone, so it is taken as a duplicate and the count
    // stays at two dates plus "abc". A value that is not a date is accepted here.
    day->AddOfflineValue(Variant("ABC"));
    EXPECT_EQ(3u, day->offline_values.size());
    // The list is worked through item by item: "x" is added first, then the range 0..93 is
    // refused.
    EXPECT_NE("no error", MessageOf([&] { day->AddOfflineValues("x, 0..93"); }));
    EXPECT_EQ("x", day->offline_values.back());  // items before the bad one stay

    TDashboardFilter* all = d.AddFilter(7, "o2", "");
    // The star, blanks trimmed, stands for all the periods and is resolved by ExpandOfflineAll.
    // The default month is missing from the result because it is already one of the filter's
    // values.
    all->AddOfflineValues(" * ");
    all->ExpandOfflineAll();
    EXPECT_EQ((std::vector<std::string>{"quarter", "ytd", "last12"}), all->offline_values);

    TDashboardFilter* keyed = d.AddFilter(3, "kto", "");
    // Pairs are separated by a semicolon or a line break, and the last one is dropped because its
    // name is empty.
    keyed->AddOptionKeys("Moje", Variant(1), "OPIEKUN=5;TYP=K\r\n = x");
    EXPECT_EQ(",KTO,OPIEKUN,TYP,", keyed->ParamNames());
    // An option that sets keys is written as an object with a set member, not as the value and
    // label pair that the period options use.
    EXPECT_EQ(
        "{\"key\":\"kto\",\"type\":\"select\",\"options\":[{\"value\":\"1\",\"label\":\"Moje\",\"set\":"
        "{\"OPIEKUN\":\"5\",\"TYP\":\"K\"}}]}",
        FilterJson(*keyed));
    // TYP is set beforehand to show that the option overwrites it, while a value with no matching
    // option, "2" below, changes nothing.
    SqlParams params{{"TYP", "Z"}};
    keyed->ApplyOptionKeys("1", params);
    EXPECT_EQ("K", ParamValue(params, "typ"));
    EXPECT_EQ("5", ParamValue(params, "OPIEKUN"));
    SqlParams untouched;
    keyed->ApplyOptionKeys("2", untouched);
    EXPECT_TRUE(untouched.empty());
}

// Tabs, sections and groups write their JSON in the members' order, each writer also appending to
// a buffer that already holds text.
TEST(DashboardModel, TabSectionGroupAndItemsJson) {
    TDashboard d("t", "T");
    d.AddSourceFixed("lista");
    TDashboardTab* sales = d.AddTab("Sprzedaz", "");
    TDashboardGroup* six = sales->AddSection("")->AddGroup(6);
    TDashboardKpi* kpi = six->AddKpi("K", "lista", 0, "", "");
    TDashboardTab* other = d.AddTab("Inne", "ikona");
    TDashboardSection* described = other->AddSection("S");
    described->description = "D";
    described->SetCollapsed(true);
    TDashboardGroup* automatic = described->AddGroup(0);
    automatic->new_row = true;
    automatic->merged = true;
    // Holds both forms of a writer, the one that returns text and the one that appends. The
    // lambdas capture the test's locals by reference, so the cases must not outlive them.
    struct Case {
        const char* name;
        std::function<std::string()> text;
        std::function<void(std::string&)> append;
        std::string json;
    };
    // Taken from the KPI itself, so the expected texts check the nesting around a tile and do not
    // depend on a tile's own members.
    const std::string kpi_json = kpi->WriteJson();
    const Case kCases[] = {
        {"a tab, its section, a group of width 6 with a KPI", [&] { return TabJson(*sales); },
         [&](std::string& out) { TabJson(out, *sales); },
         "{\"title\":\"Sprzedaz\",\"sections\":[{\"items\":[{\"type\":\"group\",\"width\":6,\"items\":[" + kpi_json +
             "]}]}]}"},
        {"a described, collapsed section", [&] { return SectionJson(*described); },
         [&](std::string& out) { SectionJson(out, *described); },
         "{\"title\":\"S\",\"desc\":\"D\",\"collapsible\":true,\"collapsed\":true,\"items\":[{\"type\":"
         "\"group\",\"mode\":\"merged\",\"width\":\"auto\",\"newRow\":true,\"items\":[]}]}"},
        {"the items of a group", [&] { return ItemsJson(*six); }, [&](std::string& out) { ItemsJson(out, *six); },
         "[" + kpi_json + "]"},
        {"a tab with an icon", [&] { return TabJson(*other); }, [&](std::string& out) { TabJson(out, *other); },
         "{\"title\":\"Inne\",\"icon\":\"ikona\",\"sections\":[" + SectionJson(*described) + "]}"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.text(), c.json);
        // An unfinished array as the starting text shows that a writer neither clears the buffer
        // nor adds a separator; the comma is the caller's business.
        std::string out = "[1,";
        c.append(out);
        EXPECT_EQ(out, "[1," + c.json);
    }
}

TEST(DashboardModel, SourcesLayoutAndInheritance) {
    TDashboard d("t", "T");
    TDashboardSource* fixed = d.AddSourceFixed("lista");
    // A fixed source has its two text columns from the start, even without rows.
    EXPECT_EQ("{\"columns\":[{\"name\":\"ID\",\"type\":\"text\"},{\"name\":\"NAZWA\",\"type\":\"text\"}],\"rows\":[]}",
              FixedSourceJson(*fixed));
    // Row ids keep their own type: 1 is written as a number and "X" as text, although the column
    // is declared as text in both cases.
    fixed->AddRow(Variant(1), "A");
    fixed->AddRow(Variant("X"), "B");
    EXPECT_EQ(
        "{\"columns\":[{\"name\":\"ID\",\"type\":\"text\"},{\"name\":\"NAZWA\",\"type\":\"text\"}],\"rows\":"
        "[[1,\"A\"],[\"X\",\"B\"]]}",
        FixedSourceJson(*fixed));

    TDashboardTab* tab = d.AddTab("T", "");
    TDashboardKpi* k1 = tab->AddKpi("A", "SELECT COUNT(*) AS N FROM KONTRAHENT", 0, "", "");
    // Differs from the first SQL by a leading blank. Sources made from SQL text are shared after
    // trimming, so both tiles get _sql1 and the next different text gets _sql2.
    TDashboardKpi* k2 = tab->AddKpi("B", " SELECT COUNT(*) AS N FROM KONTRAHENT", 0, "", "");
    TDashboardKpi* k3 = tab->AddKpi("C", "SELECT 2 FROM RDB$DATABASE", 0, "", "");
    EXPECT_EQ("_sql1", k1->source_key);
    EXPECT_EQ("_sql1", k2->source_key);
    EXPECT_EQ("_sql2", k3->source_key);

    TDashboardSection* section = tab->AddSection("Druga");
    ASSERT_EQ(2u, tab->sections.size());
    EXPECT_EQ(section, tab->sections[1]);  // after the default section the first tile made
    // Tiles added later without a source take this key. No source of that name exists in the
    // dashboard, and adding a tile does not check it.
    section->SetSource("obroty");
    d.AddSourceFixed("inne");
    TDashboardKpi* inherited = section->AddKpi("A", "", 0, "", "");
    TDashboardKpi* own = section->AddKpi("A", "inne", 0, "", "");
    TDashboardText* text = section->AddText("t", 0, "");
    EXPECT_EQ("obroty", inherited->source_key);
    EXPECT_TRUE(inherited->source_inherited);
    EXPECT_FALSE(own->source_inherited);
    EXPECT_EQ("", text->source_key);
    // A fixed value simply drops an inherited source. One the tile was given itself, as for own
    // below, is kept, and the conflict comes out in Validate.
    inherited->SetFixedValue(Variant(1));
    EXPECT_EQ("", inherited->source_key);
    own->SetFixedValue(Variant(1));
    EXPECT_EQ("Wskaźnik „A”: SetFixedValue wyklucza źródło „inne” – podaj jedno albo drugie.",
              MessageOf([&] { own->Validate(); }));

    // Click actions: a group's reaches its KPI, not its text tile; an empty own one writes noClick.
    TDashboardGroup* group = section->AddGroup(12);
    group->SetOnClick()->SetOpen("x");
    TDashboardKpi* clicked = group->AddKpi("K", "", 0, "", "");
    group->AddText("t", 0, "");
    const std::string items = GroupJson(*group);
    EXPECT_NE(std::string::npos, items.find("\"action\":{\"type\":\"open\",\"link\":\"x\"}"));
    // The first and last occurrence being the same means there is exactly one action in the group,
    // the KPI's, so the text tile got none.
    EXPECT_EQ(items.find("\"action\""), items.rfind("\"action\""));
    clicked->SetOnClick();
    EXPECT_NE(std::string::npos, GroupJson(*group).find("\"noClick\":true"));

    EXPECT_EQ("Grupa nie może zawierać grupy.", MessageOf([&] { group->AddGroup(6); }));
    EXPECT_EQ("Tu nie można dodawać kafelków.", MessageOf([&] { clicked->AddGroup(6); }));

    // Collapsing, anchors freed by a rename, mail classes.
    section->SetCollapsed(true);
    // Collapsing switches on collapsible, and turning collapsible off clears collapsed, so a
    // section is never left closed with no way to open it.
    EXPECT_TRUE(section->collapsible);
    section->SetCollapsible(false);
    EXPECT_FALSE(section->collapsed);
    section->SetAnchor("x");
    section->SetAnchor("y");
    // Takes the anchor the section has just given up by moving to "y". There is no check here: the
    // step passes by not throwing.
    tab->SetAnchor("X");
    TDashboardTile* table = section->AddTile(kTileTable, "T", "", 0);
    EXPECT_FALSE(IsInMail(*table));
    // Set after the table was added and still reaches it, because IsInMail looks at the section
    // when asked. A table is out of the mail by default; the KPI's own false below wins over the
    // section's true.
    section->SetMail(true);
    EXPECT_TRUE(IsInMail(*table));
    clicked->SetMail(false);
    EXPECT_FALSE(IsInMail(*clicked));
    EXPECT_TRUE(IsInMail(*inherited));

    // Left out of the offline page, kept in a mock-up; a right the default operator (-1) lacks hides.
    section->SetOffline(false);
    d.offline_build = true;
    EXPECT_FALSE(IsBarVisible(*section));
    EXPECT_FALSE(IsBarVisible(*inherited));
    d.mockup = true;
    EXPECT_TRUE(IsBarVisible(*section));
    // Both flags are cleared first, so the right checked below is the one thing that can hide the
    // tab.
    d.offline_build = d.mockup = false;
    EXPECT_TRUE(IsBarVisible(*section));
    tab->SetRight(" X ");
    EXPECT_EQ("X", tab->right);
    EXPECT_FALSE(IsBarVisible(*tab));
}

TEST(DashboardModel, TileKeysAndEvents) {
    TDashboard d("t", "T");
    d.AddSourceSQL("z", "SELECT 1 FROM RDB$DATABASE")->SetRefreshOnEvents("ZAD");
    TDashboardKpi* with = d.AddKpi("A", "z", 0, "", "");
    with->SetRefreshOnEvents("zad");
    TDashboardKpi* without = d.AddKpi("B", "", 0, "", "");
    without->SetRefreshOnEvents("zad");
    without->SetFixedValue(Variant(42));
    // The event of the source and that of the tile are both listed in upper case, and a repeated
    // name is not merged.
    EXPECT_NE(std::string::npos, with->WriteJson().find("\"uses\":[],\"events\":[\"ZAD\",\"ZAD\"]"));
    const std::string json = without->WriteJson();
    // A tile with a fixed value has no uses member at all, unlike the empty list of the tile with
    // a source; the value stands in the tile's JSON.
    EXPECT_EQ(std::string::npos, json.find("uses"));
    EXPECT_NE(std::string::npos, json.find("\"value\":\"WARTOSC\",\"fixed\":42"));
    // A background of 6 is not written, while a height of -1 is.
    with->background = 6;
    with->height = -1;
    EXPECT_EQ(std::string::npos, with->WriteJson().find("\"bg\""));
    EXPECT_NE(std::string::npos, with->WriteJson().find("\"height\":-1"));
    with->AddColorRule(">=", 90, 3, "Cel");
    EXPECT_EQ("{\"op\":\">=\",\"value\":90,\"color\":\"ok\",\"label\":\"Cel\"}", with->color_rules.back());
    // Adds the column in front of the stored rule; the rules kept in the tile stay without it.
    EXPECT_EQ("[{\"column\":\"C\",\"op\":\">=\",\"value\":90,\"color\":\"ok\",\"label\":\"Cel\"}]",
              RulesToJsonArrayWithColumn(with->color_rules, "C"));
    // The otherwise colour is one more rule at the end of the same list, with neither operator nor
    // value, and its empty label is left out.
    with->SetColorElse(2, "");
    EXPECT_EQ("{\"color\":\"muted\"}", with->color_rules.back());
    EXPECT_EQ("s6", ColorWord(11));
}

}  // namespace
}  // namespace orvix::dashboards
