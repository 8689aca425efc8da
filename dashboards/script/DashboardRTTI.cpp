// The dashboards' script binding: registration of the element classes, constants and globals,
// and one dispatch that serves every member by the most specific element class of the instance.
#include "dashboards/script/DashboardRTTI.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "dashboards/mail/DashboardMail.h"
#include "dashboards/mockup/DashboardMockup.h"
#include "dashboards/model/DashboardDefU.h"
#include "dashboards/model/DashboardVerU.h"
#include "dashboards/page/DashboardOffline.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "scripting/Dispatch.h"

namespace orvix::dashboards {

using script::Call;
using script::Engine;
using scripting::BooleanArg;
using scripting::FloatArg;
using scripting::IntegerArg;
using scripting::LenientText;
using scripting::ObjectResult;

namespace {

#include "dashboards/script/DashboardRTTIDecls.inc"

// Table-driven CRC-32 with the common reflected polynomial. DashboardKey builds its keys from the
// result, so any change to the polynomial, the start value or the final inversion would give
// existing titles different keys. The nine characters 123456789 give 0xCBF43926, and empty input
// gives 0.
uint32_t Crc32(std::string_view bytes) {
    // The table is built by the lambda on the first call and kept for the rest of the program. The
    // language makes the initialisation of a local static run once even when several threads
    // arrive together.
    static const auto kTable = [] {
        std::array<uint32_t, 256> table{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            // One round per bit, lowest bit first: a set bit that falls out on the right folds the
            // polynomial in. For i = 0x80, seven rounds only shift until c is 1, and the eighth
            // gives table[0x80] = 0xEDB88320.
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
        return table;
    }();
    // Starting from all ones instead of zero makes leading zero bytes count, so inputs that differ
    // only in them get different sums.
    uint32_t crc = 0xFFFFFFFFu;
    // The low byte of the running value, mixed with the input byte, picks the table entry, and the
    // remaining 24 bits move down. The mask keeps the index within the 256 entries.
    for (unsigned char b : bytes) crc = kTable[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// The registered class of an element: its most derived class.
const char* ClassNameOf(const TDashboardObj& o) {
// #T turns the class name into a string literal, so the returned pointer stays valid for the whole
// run. It also means that the C++ name and the name registered for scripts must be spelled the
// same.
#define ORVIX_DASH_CLASS(T) \
    if (dynamic_cast<const T*>(&o)) return #T;
    // The first cast that succeeds decides, so a class has to stand above any of its own bases in
    // this list. Handle looks the returned name up with FindClass and dereferences what it gets,
    // so a name added here must also be registered by the constructor.
    ORVIX_DASH_CLASS(TDashboard)
    ORVIX_DASH_CLASS(TDashboardKpi)
    ORVIX_DASH_CLASS(TDashboardChart)
    ORVIX_DASH_CLASS(TDashboardGauge)
    ORVIX_DASH_CLASS(TDashboardHeatmap)
    ORVIX_DASH_CLASS(TDashboardPivot)
    ORVIX_DASH_CLASS(TDashboardCalendar)
    ORVIX_DASH_CLASS(TDashboardTimeline)
    ORVIX_DASH_CLASS(TDashboardList)
    ORVIX_DASH_CLASS(TDashboardTable)
    ORVIX_DASH_CLASS(TDashboardText)
    ORVIX_DASH_CLASS(TDashboardStacked)
    ORVIX_DASH_CLASS(TDashboardLinks)
    ORVIX_DASH_CLASS(TDashboardMap)
    ORVIX_DASH_CLASS(TDashboardForm)
    ORVIX_DASH_CLASS(TDashboardHtml)
    ORVIX_DASH_CLASS(TDashboardImage)
    ORVIX_DASH_CLASS(TDashboardFile)
    ORVIX_DASH_CLASS(TDashboardGroup)
    ORVIX_DASH_CLASS(TDashboardSection)
    ORVIX_DASH_CLASS(TDashboardTab)
    ORVIX_DASH_CLASS(TDashboardAction)
    ORVIX_DASH_CLASS(TDashboardFilter)
    ORVIX_DASH_CLASS(TDashboardSource)
    ORVIX_DASH_CLASS(TDashboardNotice)
    ORVIX_DASH_CLASS(TDashboardColumn)
    ORVIX_DASH_CLASS(TDashboardListField)
    ORVIX_DASH_CLASS(TDashboardPivotValue)
    ORVIX_DASH_CLASS(TDashboardFormField)
    ORVIX_DASH_CLASS(TDashboardMapShape)
    ORVIX_DASH_CLASS(TDashboardMapMarker)
    ORVIX_DASH_CLASS(TDashboardMapLayer)
#undef ORVIX_DASH_CLASS
    return "TDashboardObj";
}

// One call as an operation sees it.
struct Ctx {
    // The operations are plain function pointers whose lambdas capture nothing, so whatever they
    // need comes through this struct. It holds references and is built for a single call, so an
    // operation must not keep it.
    Call& c;
    TDashboardObj& obj;
    TDashboardRTTIFunctions& module;
    // The index counts the script arguments from zero in the order of the member's declaration. A
    // changed declaration therefore needs the same change in the operation that reads it.
    std::string Text(size_t i) const { return LenientText(c.args.at(i)); }
    int Int(size_t i) const { return IntegerArg(c.args.at(i)); }
    bool Bool(size_t i) const { return BooleanArg(c.args.at(i)); }
    double Float(size_t i) const { return FloatArg(c.args.at(i)); }
    const Variant& Arg(size_t i) const { return c.args.at(i); }
    template <class T>
    T& As() const {
        // An unchecked cast. It is valid because CallMethod runs an operation only after the
        // step's class test has passed, so T must be the class of that step or one of its bases.
        return static_cast<T&>(obj);
    }
    // Answers the very script value the call came in on, which lets a script chain setters on one
    // element without a lookup in the handle table.
    void Self() const { c.result = ObjectResult(c.instance); }
    // Passes the element through the module's handle table, so an element answered twice is the
    // same script object both times, and a null element becomes the empty object reference.
    void Ret(TDashboardObj* element) const { c.result = ObjectResult(module.Handle(element)); }
};
using Op = void (*)(const Ctx&);
using OpTable = std::unordered_map<std::string, Op>;

// One class test of the dispatch: instances of the class (or a descendant) look for the member in
// its table; a terminal class stops the search when the member is not there.
struct Step {
    // The test accepts descendants too, so one instance can pass several steps. Their order in the
    // list then decides whose table is asked first.
    bool (*is)(const TDashboardObj&);
    // Shown in the error message when a terminal step ends the search. It should name the class
    // that the test checks.
    const char* class_name;
    // When true, a name missing from this table is refused at once and later steps are not asked,
    // even if the instance would pass their tests.
    bool terminal;
    // The keys are upper-case member names, because CallMethod converts the called name to upper
    // case before the lookup. A key with a lower-case letter would not be found.
    OpTable ops;
};
// Gives the class test as an ordinary function whose address fits the pointer in Step. The pointer
// form of dynamic_cast yields null on a mismatch instead of throwing.
template <class T>
bool Is(const TDashboardObj& o) {
    return dynamic_cast<const T*>(&o) != nullptr;
}

// The members of the calendar, links, gauge, map, form, content tiles and notices.
void AddContentTileOps(std::vector<Step>& steps);

// Fluent setters: call, then answer the element itself.
#define SET(NAME, TYPE, ...)          \
    {                                 \
        NAME, [](const Ctx& x) {      \
            x.As<TYPE>().__VA_ARGS__; \
            x.Self();                 \
        }                             \
    }
// For members that answer another element, such as the Add members: the pointer returned by the
// call is wrapped by Ctx::Ret, so the next call in a script chain works on that element and not on
// the one called first.
#define RET(NAME, TYPE, ...)                                        \
    {                                                               \
        NAME, [](const Ctx& x) { x.Ret(x.As<TYPE>().__VA_ARGS__); } \
    }

#include "dashboards/script/DashboardRTTIDataTiles.inc"

// Builds the ordered list of class tests on first use and returns the same list afterwards. The
// operations hold no module state and receive the module through Ctx, so one list can serve any
// number of modules. CallMethod walks it from the front, so moving a step can change which class
// answers a name that several tables share.
const std::vector<Step>& DispatchSteps() {
    static const std::vector<Step> steps = [] {
        std::vector<Step> s;
        // The tile class has two steps. This early one holds only SETALIGN, which is thereby
        // settled before the table of a particular tile kind is asked; the general tile members
        // come after those kinds.
        s.push_back(
            {Is<TDashboardTile>, "TDashboardTile", false, {SET("SETALIGN", TDashboardTile, SetAlign(x.Int(0)))}});
        // The bar class is also split. These members win over equal names in later steps, while
        // the larger bar table stands at the end of the list, where CallMethod restricts it for
        // tiles.
        s.push_back({Is<TDashboardBar>,
                     "TDashboardBar",
                     false,
                     {SET("SETRIGHT", TDashboardBar, SetRight(x.Text(0))),
                      SET("SETVISIBLEWHEN", TDashboardBar, SetVisibleWhen(x.Text(0), x.Text(1))),
                      SET("SETMAIL", TDashboardBar, SetMail(x.Bool(0))),
                      SET("SETOFFLINE", TDashboardBar, SetOffline(x.Bool(0))),
                      SET("SETANCHOR", TDashboardBar, SetAnchor(x.Text(0)))}});
        // An empty table finds nothing, and since the step is not terminal the search goes on. The
        // entry still fixes the place of the class in the order, and AddContentTileOps receives
        // the list while it can be changed.
        s.push_back({Is<TDashboardNotice>, "TDashboardNotice", false, {}});
        // Terminal, so an action does not reach the general tile and bar tables further down. A
        // name found neither here nor in an earlier matching step is reported against
        // TDashboardAction.
        s.push_back(
            {Is<TDashboardAction>,
             "TDashboardAction",
             true,
             {SET("SETTIP", TDashboardAction, SetTip(x.Text(0))), SET("SETCOLOR", TDashboardAction, SetColor(x.Int(0))),
              SET("SETOPEN", TDashboardAction, SetOpen(x.Text(0), x.Text(1))),
              SET("SETOPENTOOL", TDashboardAction, SetOpenTool(x.Int(0), x.Text(1), x.Int(2), x.Int(3), x.Text(4))),
              SET("SETFILTERFROM", TDashboardAction, SetFilterFrom(x.Text(0), x.Text(1))),
              SET("SETGOTOTAB", TDashboardAction, SetGoToTab(x.Int(0))),
              SET("SETFILTERVALUE", TDashboardAction, SetFilterValue(x.Text(0), x.Text(1))),
              SET("SETGOTO", TDashboardAction, SetGoTo(x.Text(0))),
              SET("SETCLOSE", TDashboardAction, SetClose(x.Bool(0))), SET("SETNONE", TDashboardAction, SetNone()),
              SET("SETCONFIRM", TDashboardAction, SetConfirm(x.Text(0), x.Text(1), x.Text(2))),
              SET("SETDESC", TDashboardAction, SetDesc(x.Text(0))),
              SET("SETRUNSCRIPT", TDashboardAction, SetRunScript(x.Text(0)))}});
        // Some entries call a method and others assign a field directly, and both forms fit SET
        // because the text is pasted after the element and a dot. Terminal, so SETTIP and SETICON
        // mean the filter's own fields here and not those of the tile step.
        s.push_back({Is<TDashboardFilter>,
                     "TDashboardFilter",
                     true,
                     {SET("ADDOPTION", TDashboardFilter, AddOption(x.Text(0), x.Arg(1))),
                      SET("ADDOPTIONKEYS", TDashboardFilter, AddOptionKeys(x.Text(0), x.Arg(1), x.Text(2))),
                      SET("ADDMONTHS", TDashboardFilter, AddMonths(x.Int(0), x.Int(1))),
                      SET("SETOPTIONSFROM", TDashboardFilter, SetOptionsFrom(x.Text(0), x.Text(1), x.Text(2))),
                      SET("SETALLCAPTION", TDashboardFilter, SetAllCaption(x.Text(0))),
                      SET("SETDEFAULT", TDashboardFilter, SetDefault(x.Arg(0))),
                      SET("SETCOMPARE", TDashboardFilter, SetCompare(x.Int(0))),
                      SET("SETPLACEHOLDER", TDashboardFilter, placeholder = x.Text(0)),
                      SET("SETTIP", TDashboardFilter, tip = x.Text(0)),
                      SET("SETALLOWGRAYED", TDashboardFilter, allow_grayed = x.Bool(0)),
                      SET("SETICON", TDashboardFilter, icon = x.Text(0)),
                      SET("ADDOFFLINEVALUE", TDashboardFilter, AddOfflineValue(x.Arg(0))),
                      SET("ADDOFFLINEVALUES", TDashboardFilter, AddOfflineValues(x.Text(0)))}});
        // A source has its own SETREFRESHONEVENTS, which is found here before the entry of the
        // same name in the final bar step.
        s.push_back({Is<TDashboardSource>,
                     "TDashboardSource",
                     true,
                     {SET("SETREFRESHONEVENTS", TDashboardSource, SetRefreshOnEvents(x.Text(0))),
                      SET("ADDROW", TDashboardSource, AddRow(x.Arg(0), x.Text(1)))}});
        // The kinds of the tile models: their own members come with them.
        s.push_back({Is<TDashboardColumn>, "TDashboardColumn", false, ColumnOps()});
        // Terminal, unlike the column step before it: an element that passes both tests is looked
        // up among the column members first and is refused here if neither table has the name.
        s.push_back({Is<TDashboardPivotValue>, "TDashboardPivotValue", true, PivotValueOps()});
        s.push_back({Is<TDashboardChart>, "TDashboardChart", false, ChartOps()});
        s.push_back({Is<TDashboardGauge>, "TDashboardGauge", false, {}});
        s.push_back({Is<TDashboardMap>, "TDashboardMap", false, {}});
        s.push_back({Is<TDashboardMapLayer>, "TDashboardMapLayer", false, {}});
        s.push_back({Is<TDashboardMapMarker>, "TDashboardMapMarker", false, {}});
        s.push_back({Is<TDashboardMapShape>, "TDashboardMapShape", false, {}});
        s.push_back({Is<TDashboardList>, "TDashboardList", false, ListOps()});
        s.push_back({Is<TDashboardListField>, "TDashboardListField", true, ListFieldOps()});
        s.push_back({Is<TDashboardFormField>, "TDashboardFormField", true, {}});
        s.push_back({Is<TDashboardForm>, "TDashboardForm", false, {}});
        s.push_back({Is<TDashboardStacked>, "TDashboardStacked", false, StackedOps()});
        s.push_back({Is<TDashboardCalendar>, "TDashboardCalendar", false, {}});
        s.push_back({Is<TDashboardEvents>, "TDashboardEvents", false, {}});
        s.push_back({Is<TDashboardTimeline>, "TDashboardTimeline", false, {}});
        s.push_back({Is<TDashboardHeatmap>, "TDashboardHeatmap", false, HeatmapOps()});
        s.push_back({Is<TDashboardPivot>, "TDashboardPivot", false, PivotOps()});
        s.push_back({Is<TDashboardCross>, "TDashboardCross", false, CrossOps()});
        s.push_back({Is<TDashboardLinks>, "TDashboardLinks", false, {}});
        s.push_back({Is<TDashboardImage>, "TDashboardImage", false, {}});
        s.push_back({Is<TDashboardFile>, "TDashboardFile", false, {}});
        // A class shared by several kinds rather than one that ClassNameOf reports. A kind listed
        // above this step can override a colour member by having the same name in its own table.
        s.push_back({Is<TDashboardColored>,
                     "TDashboardColored",
                     false,
                     {SET("ADDCOLORRULE", TDashboardColored, AddColorRule(x.Text(0), x.Float(1), x.Int(2), x.Text(3))),
                      SET("SETCOLORELSE", TDashboardColored, SetColorElse(x.Int(0), x.Text(1))),
                      SET("SETCOLORFROM", TDashboardColored, SetColorFrom(x.Text(0), x.Text(1))),
                      SET("SETCOLORSCALE", TDashboardColored, color_scale = x.Bool(0))}});
        s.push_back({Is<TDashboardTable>, "TDashboardTable", false, TableOps()});
        s.push_back({Is<TDashboardKpi>,
                     "TDashboardKpi",
                     false,
                     {SET("SETVALUE", TDashboardKpi, SetValue(x.Text(0), x.Text(1))),
                      SET("SETFIXEDVALUE", TDashboardKpi, SetFixedValue(x.Arg(0))),
                      SET("SETPREVIOUS", TDashboardKpi, previous_column = x.Text(0)),
                      SET("SETCOMPARECAPTION", TDashboardKpi, compare_caption = x.Text(0)),
                      SET("SETLOWERISBETTER", TDashboardKpi, lower_is_better = x.Bool(0)),
                      SET("SETGOAL", TDashboardKpi, goal = JsonVariant(x.Arg(0))),
                      SET("SETSUB", TDashboardKpi, sub = x.Text(0)),
                      {"SETBADGE",
                       [](const Ctx& x) {
                           auto& k = x.As<TDashboardKpi>();
                           // The arguments are read before the first field is written, so if
                           // reading one of them throws, the badge keeps its previous column, text
                           // and colour together.
                           const std::string column = x.Text(0), text = x.Text(1);
                           const int color = x.Int(2);
                           k.badge_column = column;
                           k.badge_template = text;
                           k.badge_color = color;
                           x.Self();
                       }},
                      SET("SETFORMAT", TDashboardKpi, SetFormat(x.Int(0))),
                      SET("SETDECIMALS", TDashboardKpi, SetDecimals(x.Int(0), x.Int(1))),
                      SET("SETUNIT", TDashboardKpi, SetUnit(x.Text(0))),
                      {"SETSPARK", [](const Ctx& x) {
                           auto& k = x.As<TDashboardKpi>();
                           // Both values are read before either is stored, so an error while
                           // reading the second cannot leave a new source paired with the old
                           // column.
                           const std::string source = x.Text(0), column = x.Text(1);
                           k.spark_source = source;
                           k.spark_column = column;
                           x.Self();
                       }}}});
        // The second tile step, reached when the table of the tile's kind lacks the name.
        // SETONCLICK differs from its neighbours: it answers what SetOnClick returns and not the
        // tile, so calls chained after it configure that element.
        s.push_back(
            {Is<TDashboardTile>,
             "TDashboardTile",
             false,
             {SET("SETICON", TDashboardTile, icon = x.Text(0)),
              SET("SETSUBTITLE", TDashboardTile, subtitle = x.Text(0)), SET("SETTIP", TDashboardTile, tip = x.Text(0)),
              SET("SETBACKGROUND", TDashboardTile, background = x.Int(0)),
              SET("SETFOOTER", TDashboardTile, footer = x.Text(0)), SET("SETWIDTH", TDashboardTile, width = x.Int(0)),
              SET("SETHEIGHT", TDashboardTile, height = x.Int(0)),
              SET("SETMINWIDTH", TDashboardTile, SetMinWidth(x.Int(0))),
              SET("SETSTARTNEWROW", TDashboardTile, start_new_row = x.Bool(0)),
              RET("SETONCLICK", TDashboardTile, SetOnClick())}});
        // SETHOLIDAYS stores the opposite of its argument: True from the script sets holidays_off
        // to false. SETMAILHEADER and SETMAILFOOTER share one method, and its first argument, true
        // or false, tells the two parts apart.
        s.push_back(
            {Is<TDashboard>,
             "TDashboard",
             false,
             {SET("SETSUBTITLE", TDashboard, subtitle = x.Text(0)),
              SET("SETICON", TDashboard, icon = x.Text(0)),
              SET("SETFOOTER", TDashboard, footer = x.Text(0)),
              SET("SETVERSION", TDashboard, SetVersion(x.Int(0))),
              SET("SETTARGETENGINEVERSION", TDashboard, SetTargetEngineVersion(x.Int(0))),
              SET("SETLOG", TDashboard, SetLog(x.Int(0))),
              SET("SETMAILHEADER", TDashboard, SetMailPart(true, x.Text(0), x.Text(1))),
              SET("SETMAILFOOTER", TDashboard, SetMailPart(false, x.Text(0), x.Text(1))),
              SET("SETREFRESHINTERVALSEC", TDashboard, page_refresh = x.Int(0)),
              SET("SETREFRESHINBACKGROUND", TDashboard, refresh_in_background = x.Bool(0)),
              SET("SETNOW", TDashboard, now = x.Float(0)),
              SET("SETDARKMODE", TDashboard, dark = x.Bool(0)),
              SET("SETTHEME", TDashboard, SetTheme(x.Text(0))),
              SET("SETHOLIDAYS", TDashboard, holidays_off = !x.Bool(0)),
              SET("ADDDAYOFF", TDashboard, AddDayOff(x.Float(0), x.Text(1))),
              SET("ADDEVENT", TDashboard, AddEvent(x.Text(0), x.Text(1))),
              RET("ADDSOURCESQL", TDashboard, AddSourceSQL(x.Text(0), x.Text(1))),
              RET("ADDSOURCEFIXED", TDashboard, AddSourceFixed(x.Text(0))),
              RET("ADDSOURCEFS", TDashboard, AddSourceFS(x.Text(0), x.Text(1))),
              RET("ADDTAB", TDashboard, AddTab(x.Text(0), x.Text(1))),
              RET("ADDSECTION", TDashboard, AddSection(x.Text(0))),
              SET("ADDCSS", TDashboard, added_css.push_back(x.Text(0))),
              SET("ADDJS", TDashboard, added_js.push_back(x.Text(0))),
              {"REGISTER",
               [](const Ctx& x) {
                   x.As<TDashboard>().Register();
                   // The result is the number 0 and not the element, so a fluent chain ends with
                   // this call.
                   x.c.result = 0;
               }},
              {"SHOW",
               [](const Ctx& x) {
                   x.As<TDashboard>().Show(x.Text(0), x.Int(1), x.Bool(2), x.Int(3));
                   x.c.result = 0;
               }},
              {"SHOWMOBILE",
               [](const Ctx& x) {
                   // ConvertArgs works on the call's arguments in place, so it has to run before
                   // the first one is read. Show then gets that first argument, with its other
                   // three fixed to -1, false and -1.
                   scripting::ConvertArgs(x.c, "LLIB");
                   x.As<TDashboard>().Show(x.Text(0), -1, false, -1);
                   x.c.result = 0;
               }},
              {"GETURL", [](const Ctx& x) { x.c.result = Variant(x.As<TDashboard>().GetUrl()); }},
              SET("SETOPERATOR", TDashboard, SetOperator(x.Int(0))),
              {"OPERATORID", [](const Ctx& x) { x.c.result = Variant(x.As<TDashboard>().operator_id); }},
              {"ISMOCKUP", [](const Ctx& x) { x.c.result = Variant(x.As<TDashboard>().mockup); }},
              {"OFFLINEHTML",
               [](const Ctx& x) {
                   x.c.result = Variant(BuildOfflineHtml(x.As<TDashboard>(), x.Text(0), false, RuntimePageAssets()));
               }},
              {"SAVEOFFLINEHTML",
               [](const Ctx& x) {
                   x.c.result = Variant(SaveOfflineHtml(x.As<TDashboard>(), x.Text(0), x.Text(1), RuntimePageAssets()));
               }},
              {"SAVEPNG",
               [](const Ctx& x) {
                   x.c.result = Variant(SavePng(x.As<TDashboard>(), x.Text(0), x.Text(1), x.Int(2), x.Int(3)));
               }},
              {"MOCKUPHTML",
               [](const Ctx& x) {
                   x.c.result = Variant(BuildMockupHtml(x.As<TDashboard>(), x.Text(0), RuntimePageAssets()));
               }},
              {"SAVEMOCKUPHTML",
               [](const Ctx& x) {
                   x.c.result = Variant(SaveMockupHtml(x.As<TDashboard>(), x.Text(0), x.Text(1), RuntimePageAssets()));
               }},
              SET("SETMOCKUPKEEP", TDashboard, mockup_keep = x.Text(0)),
              SET("SETMOCKUPNUMBERS", TDashboard, mockup_numbers = x.Bool(0)),
              {"PERMISSIONWHERE",
               [](const Ctx& x) {
                   // The member form takes table, alias and mode but no operator, since it asks
                   // the dashboard itself. The global function of the same name takes the operator
                   // as a fourth argument.
                   x.c.result = Variant(x.As<TDashboard>().PermissionWhere(x.Int(0), x.Text(1), x.Int(2)));
               }},
              {"PERMISSIONJOINS",
               [](const Ctx& x) {
                   x.c.result = Variant(x.As<TDashboard>().PermissionJoins(x.Int(0), x.Text(1), x.Text(2), x.Int(3)));
               }},
              SET("SETMOBILE", TDashboard, mobile = x.Bool(0)),
              {"MAILHTML",
               [](const Ctx& x) {
                   // The third script argument is an output: MailHtml fills this string, and it is
                   // written back to index 2 after the HTML has been stored as the result. If
                   // MailHtml throws, the argument keeps what it held.
                   std::string images;
                   x.c.result = Variant(MailHtml(x.As<TDashboard>(), x.Text(0), x.Int(1), images));
                   x.c.args[2] = Variant(images);
               }},
              {"SAVEMAILHTML", [](const Ctx& x) {
                   x.c.result = Variant(SaveMailHtml(x.As<TDashboard>(), x.Text(0), x.Text(1), x.Int(2)));
               }}}});
        // ADDSECTION exists for the dashboard and for a tab; the class of the instance decides
        // which one receives the new section.
        s.push_back(
            {Is<TDashboardTab>, "TDashboardTab", false, {RET("ADDSECTION", TDashboardTab, AddSection(x.Text(0)))}});
        s.push_back({Is<TDashboardSection>,
                     "TDashboardSection",
                     false,
                     {SET("SETDESC", TDashboardSection, description = x.Text(0)),
                      SET("SETCOLLAPSIBLE", TDashboardSection, SetCollapsible(x.Bool(0))),
                      SET("SETCOLLAPSED", TDashboardSection, SetCollapsed(x.Bool(0)))}});
        // SETSTARTNEWROW is also a tile member, but a group keeps the value in new_row while a
        // tile uses start_new_row, so the two entries cannot be merged.
        s.push_back({Is<TDashboardGroup>,
                     "TDashboardGroup",
                     false,
                     {SET("SETMERGED", TDashboardGroup, merged = x.Bool(0)),
                      SET("SETVERTICAL", TDashboardGroup, vertical = x.Bool(0)),
                      SET("SETSTARTNEWROW", TDashboardGroup, new_row = x.Bool(0))}});
        // This step must stay last, because CallMethod recognises it by its position and lets
        // tiles use only the names that TileBarMember accepts. Most tile kinds go through AddTile
        // and differ just in the kind constant, so a new kind of that sort needs an entry here as
        // well as its class in the tables above.
        s.push_back({Is<TDashboardBar>,
                     "TDashboardBar",
                     false,
                     {SET("SETREFRESHINTERVALSEC", TDashboardBar, SetRefreshIntervalSec(x.Int(0))),
                      SET("SETREFRESHONEVENTS", TDashboardBar, SetRefreshOnEvents(x.Text(0))),
                      RET("ADDFILTER", TDashboardBar, AddFilter(x.Int(0), x.Text(1), x.Text(2))),
                      RET("ADDACTION", TDashboardBar, AddAction(x.Text(0), x.Text(1))),
                      RET("ADDACTIONSTD", TDashboardBar, AddActionStd(x.Int(0), x.Text(1), x.Text(2))),
                      SET("SETSOURCE", TDashboardBar, SetSource(x.Text(0))),
                      RET("SETONCLICK", TDashboardBar, SetOnClick()),
                      SET("SETCOMPARECAPTION", TDashboardBar, SetCompareCaption(x.Text(0))),
                      RET("ADDKPI", TDashboardBar, AddKpi(x.Text(0), x.Text(1), x.Int(2), x.Text(3), x.Text(4))),
                      RET("ADDCHART", TDashboardBar, AddTile(kTileChart, x.Text(0), x.Text(1), x.Int(2))),
                      RET("ADDLIST", TDashboardBar, AddTile(kTileList, x.Text(0), x.Text(1), x.Int(2))),
                      RET("ADDTABLE", TDashboardBar, AddTile(kTileTable, x.Text(0), x.Text(1), x.Int(2))),
                      RET("ADDSTACKED", TDashboardBar, AddTile(kTileStacked, x.Text(0), x.Text(1), x.Int(2))),
                      RET("ADDHEATMAP", TDashboardBar, AddTile(kTileHeatmap, x.Text(0), x.Text(1), x.Int(2))),
                      RET("ADDPIVOT", TDashboardBar, AddTile(kTilePivot, x.Text(0), x.Text(1), x.Int(2))),
                      RET("ADDCALENDAR", TDashboardBar, AddTile(kTileCalendar, x.Text(0), x.Text(1), x.Int(2))),
                      RET("ADDTIMELINE", TDashboardBar, AddTile(kTileTimeline, x.Text(0), x.Text(1), x.Int(2))),
                      RET("ADDGAUGE", TDashboardBar, AddTile(kTileGauge, x.Text(0), x.Text(1), x.Int(2))),
                      RET("ADDMAP", TDashboardBar, AddMap(x.Text(0), x.Text(1), x.Int(2))),
                      RET("ADDTEXT", TDashboardBar, AddText(x.Text(0), x.Int(1), x.Text(2))),
                      RET("ADDHTML", TDashboardBar, AddHtml(x.Text(0), x.Int(1), x.Text(2))),
                      RET("ADDLINKS", TDashboardBar, AddLinks(x.Text(0), x.Int(1))),
                      RET("ADDFORM", TDashboardBar, AddForm(x.Text(0), x.Int(1))),
                      RET("ADDIMAGE", TDashboardBar, AddImage(x.Text(0), x.Int(1), x.Text(2), x.Text(3))),
                      RET("ADDFILE", TDashboardBar, AddFile(x.Text(0), x.Int(1), x.Text(2))),
                      RET("ADDGROUP", TDashboardBar, AddGroup(x.Int(0)))}});
        // Runs while the list is still a local, modifiable vector. It must leave the bar step at
        // the end, or the tile restriction in CallMethod would apply to another class.
        AddContentTileOps(s);
        return s;
    }();
    return steps;
}

#include "dashboards/script/DashboardRTTIContentTiles.inc"
#undef SET
#undef RET

// The bar members a tile has; the others of the last step belong to the root and containers.
bool TileBarMember(const std::string& name) {
    // Names are compared in upper case, as CallMethod passes them. ADDACTION on a tile passes,
    // whereas ADDKPI does not, so a tile cannot take in another tile through the bar table.
    return name == "SETREFRESHINTERVALSEC" || name == "SETREFRESHONEVENTS" || name == "ADDFILTER" ||
           name == "ADDACTION" || name == "ADDACTIONSTD";
}

// Reports a member that was declared to the script engine but has no operation in the steps the
// instance passes. It does not return, and CallMethod relies on that to end its search.
[[noreturn]] void NotServed(const Call& c, std::string_view class_name) {
    // The message uses the spelling from the script, not the upper-case lookup name. Pieces with
    // letters outside ASCII carry the _wa suffix, while the plain ASCII ones go without it.
    throw Exception("Składowa \""_wa + c.spelled + "\" klasy " + std::string(class_name) +
                    " jest zadeklarowana dla skryptów, ale nie została obsłużona w moście "_wa +
                    "RTTI (DashboardRTTI). To błąd programu, nie skryptu."_wa);
}

}  // namespace

// Derives a dashboard's key from its title and number. Surrounding blanks and letter case do not
// count, so " Sales " and "sales" share a key. The title 123456789 gives tcbf43926, and with
// number 2 it gives tcbf43926-2.
std::string DashboardKey(std::string_view title, int number) {
    // The sum is widened from an unsigned 32-bit value, so it stays non-negative, and the width of
    // 8 pads short sums with zeros: an empty title gives t00000000.
    std::string key = "t" + LowerCase(IntToHex(static_cast<int64_t>(Crc32(AnsiUpperCase(Trim(title)))), 8));
    // Zero and negative numbers add no suffix, so they all share the key of the bare title.
    if (number > 0) key += "-" + IntToStr(number);
    return key;
}

// Registers constants, then classes, then their members, then the global functions. The classes
// must come before the members, because the member loop finds each class by name. The callbacks
// keep a pointer to this module, so it has to exist for as long as the engine may call them.
TDashboardRTTIFunctions::TDashboardRTTIFunctions(Engine& engine) : engine_(engine) {
    for (const auto& [name, value] : kConstants) engine.AddConstant(name, "Integer", Variant(value));
    for (const char* name : kClassOrder) {
        // Each class gets TObject as its script parent whatever its C++ base is. Inheritance
        // between elements is resolved in C++ by the dispatch steps.
        auto cls = engine.AddClass(name, "TObject", true);
        // Elements come from Dashboard and the Add... members, never from a constructor.
        cls.AfterConstruction([](Engine& e, const script::Value& instance) {
            // The instance already exists when this callback runs, so it is freed first; nothing
            // placed after the throw would execute.
            e.FreeObject(instance);
            throw Exception(
                "Elementów pulpitu nie tworzy się konstruktorem (Create) – pulpit daje funkcja Dashboard, "
                "a jego elementy metody Add… (np. D.AddTab, D.AddKpi)."_wa);
        });
        // The name is a plain character pointer, and wrapping it in a string_view compares the
        // text instead of the addresses.
        if (std::string_view(name) == "TDashboard") {
            cls.BeforeFree([this](Engine& e, const script::Value& instance) {
                // Handle stored the pointer as a TDashboardObj, so the untyped pointer must go
                // back to that type first and only then down to TDashboard. Casting straight to
                // TDashboard could give a wrong address if the base does not lie at its start. A
                // null pointer is skipped.
                if (auto* d = static_cast<TDashboardObj*>(e.Native(instance)))
                    FreeDashboard(static_cast<TDashboard*>(d));
            });
        } else {
            cls.BeforeFree([](Engine&, const script::Value&) {
                throw Exception(
                    "Elementów pulpitu (kafelków, zakładek, sekcji, filtrów, kolumn…) nie zwalnia się w skrypcie "
                    "(Free) – zwalnia je pulpit razem z sobą po zakończeniu skryptu."_wa);
            });
        }
    }
    // One handler serves the members and the global functions alike; CallMethod tells them apart
    // by whether the call carries a class.
    auto handler = [this](Call& c) { CallMethod(c); };
    for (const MemberList& list : kMembers) {
        // Reopens a class registered by the loop above. The result of FindClass is dereferenced
        // directly, so each class named in kMembers must also be in kClassOrder.
        script::ClassBuilder cls(engine, *engine.FindClass(list.cls));
        for (const char* declaration : list.decls) cls.Method(declaration, handler);
    }
    // CallMethod reads both arguments by index without asking whether the script gave them, so it
    // counts on the defaults in this declaration. The same holds for the two permission functions
    // below.
    engine.AddFunction("function Dashboard(const aTitle : String = ''; aNo : Integer = 0) : TDashboard", handler);
    engine.AddFunction(
        "function PermissionWhere(aTable : Integer; const aAlias : String; aMode : Integer = 0; "
        "aIdOperatora : Integer = 0) : String",
        handler);
    engine.AddFunction(
        "function PermissionJoins(aTable : Integer; const aAlias : String; const aExisting : String = ''; "
        "aMode : Integer = 0; aIdOperatora : Integer = 0) : String",
        handler);
}

// Deletes the dashboards that the script did not free itself. The list is moved to a local first,
// so the loop does not run over a vector that a dashboard's removal could change.
TDashboardRTTIFunctions::~TDashboardRTTIFunctions() {
    std::vector<TDashboard*> list;
    list.swap(dashboards_);
    for (TDashboard* d : list) {
        // Without an owner list the dashboard has nothing to take itself out of when it is deleted
        // on the next line.
        d->owner_list = nullptr;
        delete d;
    }
}

// Until release, the unique_ptr owns the dashboard, so it is destroyed if adding it to the list
// throws. Afterwards the list entry is what the module's destructor uses to delete it.
TDashboard* TDashboardRTTIFunctions::CreateDashboard(std::string_view title, int number) {
    auto d = std::make_unique<TDashboard>(DashboardKey(title, number), title);
    d->owner_list = &dashboards_;
    dashboards_.push_back(d.get());
    return d.release();
}

// Called when a script frees a dashboard. The handles of its elements go first, because they are
// found through the dashboard's object list, which is gone after the delete.
void TDashboardRTTIFunctions::FreeDashboard(TDashboard* dashboard) {
    for (const auto& obj : dashboard->objects)
        if (auto it = handles_.find(obj.get()); it != handles_.end()) {
            // Frees the script object only: its deleter does nothing, so the C++ element stays
            // until the dashboard is deleted. The handle is used before the entry that holds it is
            // erased.
            engine_.FreeObject(it->second);
            handles_.erase(it);
        }
    // The dashboard's own script object is not freed here, because the engine is already freeing
    // it when it calls this. The entry must still go: the table is keyed by address, and a later
    // element at the same address would otherwise get the old handle.
    handles_.erase(dashboard);
    delete dashboard;  // leaves the list by itself
}

// Turns an element into its script object, creating it on first request and remembering it. Later
// requests find the stored one, so object comparisons in a script hold for the same element.
script::Value TDashboardRTTIFunctions::Handle(TDashboardObj* element) {
    if (!element) return script::Value::Object(0);
    if (auto it = handles_.find(element); it != handles_.end()) return it->second;
    // The class is chosen from the element's real type and not from the pointer type at the call,
    // so a chart returned by AddTile reaches the script as TDashboardChart.
    const script::ClassInfo* cls = engine_.FindClass(ClassNameOf(*element));
    // The dashboard owns the element: the reference never frees it.
    script::Value handle = engine_.NewObject(*cls, std::shared_ptr<void>(element, [](void*) {}));
    handles_.emplace(element, handle);
    return handle;
}

// Entry point for the script calls registered by this module. Calls without a class are global
// functions, handled by name; the rest find their element and walk the dispatch steps until one
// serves the name.
void TDashboardRTTIFunctions::CallMethod(Call& c) {
    if (!c.cls) {
        // Global names are compared here as they arrive, against upper-case literals, while member
        // names are converted to upper case first.
        if (c.name == "DASHBOARD") {
            const std::string title = LenientText(c.args.at(0));
            c.result = ObjectResult(Handle(CreateDashboard(title, IntegerArg(c.args.at(1)))));
        } else if (c.name == "PERMISSIONWHERE") {
            // Mode stands at index 2 and the operator at 3. In the joins function below, the
            // additional text argument moves them to 3 and 4.
            const int table = IntegerArg(c.args.at(0)), mode = IntegerArg(c.args.at(2));
            const std::string alias = LenientText(c.args.at(1));
            c.result = Variant(PermissionWhereFor(ResolveOperatorId(IntegerArg(c.args.at(3))), table, alias, mode));
        } else if (c.name == "PERMISSIONJOINS") {
            const int table = IntegerArg(c.args.at(0)), mode = IntegerArg(c.args.at(3));
            const std::string alias = LenientText(c.args.at(1)), existing = LenientText(c.args.at(2));
            c.result =
                Variant(PermissionJoinsFor(ResolveOperatorId(IntegerArg(c.args.at(4))), table, alias, existing, mode));
        } else {
            // A new global function needs both a declaration in the constructor and a branch
            // above; with the declaration alone its calls end here.
            throw Exception("Nie znam funkcji globalnej \"" + c.spelled + "\". " +
                            "Jeśli to miała być składowa obiektu, sprawdź pisownię nazw w CAŁYM "_wa +
                            "wywołaniu - nieistniejąca składowa (np. AddFooter zamiast SetFooter) "_wa +
                            "zgłasza się dokładnie w ten sposób, pod nazwą pierwszego wywołania "_wa +
                            "w łańcuchu."_wa);
        }
        return;
    }
    auto& obj = *static_cast<TDashboardObj*>(scripting::NativeOf(c.engine, c.instance, *c.cls, c.spelled));
    const std::string name = AnsiUpperCase(c.name);
    // Worked out once before the loop, since it matters only for the last step.
    const bool tile = dynamic_cast<const TDashboardTile*>(&obj) != nullptr;
    const std::vector<Step>& steps = DispatchSteps();
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        if (!step.is(obj)) continue;
        auto it = step.ops.find(name);
        const bool last = i + 1 == steps.size();
        // A hit in the last step does not count for a tile unless TileBarMember accepts the name.
        // For example, ADDGROUP called on a tile is found there but skipped, the loop ends and the
        // call is refused.
        if (it != step.ops.end() && !(last && tile && !TileBarMember(name))) {
            it->second(Ctx{c, obj, *this});
            return;
        }
        // Reached only when this step did not serve the name; NotServed throws, so the loop does
        // not continue.
        if (step.terminal) NotServed(c, step.class_name);
    }
    // No step served the name, so the message gives the class that ClassNameOf finds for the
    // instance.
    NotServed(c, ClassNameOf(obj));
}

// Prepares the version data and then registers a factory. The factory builds a separate module
// object around the engine it is given, so dashboards and handles are tied to that engine.
void AddDashboardModule() {
    InitDashboardVersion();
    script::AddRegistrationModule(kDashboardModule,
                                  [](Engine& e) { return std::make_unique<TDashboardRTTIFunctions>(e); });
}

}  // namespace orvix::dashboards
