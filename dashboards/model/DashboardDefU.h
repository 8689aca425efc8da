// The dashboard definition model that stored scripts build through the dashboard script binding
// (DashboardRTTI.h): the root with its tabs, sections, groups and tiles, the filters, actions and
// data sources, the JSON fragment helpers every element writer uses, the SQL source runner and the
// host hooks of the dashboard layer. Texts are Windows-1250 throughout; the outputs convert.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Variant.h"

namespace orvix::db {
class Statement;
class Transaction;
}  // namespace orvix::db

namespace orvix::dashboards {

class TDashboard;
class TDashboardAction;
class TDashboardFilter;
class TDashboardSource;
class TDashboardContainer;
class TDashboardGroup;
class TDashboardSection;
class TDashboardTab;
class TDashboardTile;
class TDashboardKpi;
class TDashboardText;
class TDashboardMapLayer;
class TDashboardNotice;
class TDashMockup;
class TDashboardChartImage;

// ---- JSON fragments: members or items each with a leading comma, closed by JsonObject/JsonArray.
std::string JsonStr(std::string_view text);
// The text as a JSON string at the end of out.
void JsonAppendStr(std::string& out, std::string_view text);
void JsonAddRaw(std::string& fragment, std::string_view key, std::string_view value);
void JsonAddStr(std::string& fragment, std::string_view key, std::string_view value);
void JsonAddInt(std::string& fragment, std::string_view key, int64_t n);
void JsonAddTrue(std::string& fragment, std::string_view key, bool flag);
// Closes the members or items written to out from start on (each with its leading comma).
void CloseJsonAt(std::string& out, size_t start, char open, char close);
// "key":[...] at the end of out, each item written there by write(out, item).
template <class Range, class Write>
void JsonAddArray(std::string& out, std::string_view key, const Range& items, Write write) {
    out += ",\"";
    out += key;
    out += "\":";
    const size_t start = out.size();
    for (const auto& item : items) {
        out += ',';
        write(out, item);
    }
    CloseJsonAt(out, start, '[', ']');
}
// Closed in place: a moved fragment is not copied.
std::string JsonObject(std::string fragment);
std::string JsonArray(std::string fragment);
bool IsNumericVariant(const Variant& value);
// The variant's text as the run-time library converts it (Empty is "").
std::string VariantText(const Variant& value);
std::string JsonVariant(const Variant& value);
std::string CommaListToJson(std::string_view text);
std::string CommaListToJsonUpper(std::string_view text);
void CheckDecimals(std::string_view label, int count, int minimum);
void JsonAddDecimals(std::string& fragment, int count, int minimum);

// Value formats (df*) and their JSON words; -1 (dfAuto) has none.
inline constexpr int kFormatCount = 13;
const char* FormatWord(int format);
// label + ": nieznany format n (użyj stałej df...)." unless 0..12.
void CheckFormat(std::string_view label, int format);

// Letters A-Z a-z, digits, "_" and "-" only (source keys and anchors).
bool IsKeyText(std::string_view text);

// ---- Hooks a host installs at start; an empty slot means the service is not available here.
struct DashboardHooks {
    std::function<int()> operator_id;                  // the operator the host runs for
    std::function<std::string()> app_version;          // the application's version text
    std::function<void(TDashboard&)> register_window;  // shows the dashboard in a window
    std::function<void(TDashboard&, const std::string& caption, int rect_index, int image_index, bool in_browser)> show;
    std::function<std::string(TDashboard&)> url;  // the address under which the host serves it
    // The clock of "now" (tests install a fixed one) and the millisecond tick of the SQL runner.
    std::function<TDateTime()> now;
    std::function<int64_t()> tick_ms;
    // Shrinks a picture to the largest side; nothing keeps the stored picture. None is installed by
    // the programs: pictures are embedded as stored.
    std::function<std::optional<std::string>(const std::string& content, int largest_side)> image_resize;
    std::function<std::string()> mockup_salt;  // tests fix the salt of a mock-up; random when empty
    // Draws a chart as a PNG file (DashboardChartPng.h); false when the picture cannot be made.
    std::function<bool(const TDashboardChartImage& image, const std::string& file_name)> DashboardChartPngHook;
};
DashboardHooks& Hooks();
TDateTime HookNow();
int64_t HookTickMs();
int CurrentOperatorId();
int ResolveOperatorId(int n);

// ---- Elements -------------------------------------------------------------------------------
// Every element belongs to its dashboard, which frees them all with itself; lists elsewhere only
// refer to elements.
class TDashboardObj {
public:
    explicit TDashboardObj(TDashboard* owner) : dashboard(owner) {}
    virtual ~TDashboardObj() = default;
    TDashboardObj(const TDashboardObj&) = delete;
    TDashboardObj& operator=(const TDashboardObj&) = delete;

    TDashboard* dashboard;
};

class TDashboardAction : public TDashboardObj {
public:
    TDashboardAction(TDashboard* owner, std::string label_text, std::string icon_name);

    std::string label, icon, tip;
    int standard = -1;
    int color = 0;
    int kind = 0;  // 0 none, 1 CRM link, 2 URL, 3 filter from a column, 4 tab, 5 script
    std::string link, filter_key, filter_column;
    int tab_index = -1;
    std::string confirm_title, confirm_text, confirm_ok;
    std::string mobile_link, description, script, endpoint;
    std::string steps;                 // fragment of step objects
    std::vector<std::string> anchors;  // SetGoTo targets without the "#"
    bool close = false;

    void SetTip(std::string_view text) { tip = text; }
    void SetColor(int value) { color = value; }
    void SetDesc(std::string_view text) { description = text; }
    void SetOpen(std::string_view target, std::string_view mobile = {});
    void SetOpenTool(int id_wydruku, std::string_view id_rekordu = {}, int id_akcji = 0, int id_tabeli_akcji = 0,
                     std::string_view id_rekordu_akcji = {});
    void SetFilterFrom(std::string_view key, std::string_view value_column);
    void SetGoToTab(int index);
    void SetFilterValue(std::string_view key, std::string_view value);
    void SetGoTo(std::string_view target);
    void SetClose(bool value) { close = value; }
    void SetNone();
    void SetConfirm(std::string_view title, std::string_view text, std::string_view ok);
    void SetRunScript(std::string_view script_text);
};
inline constexpr int kStdActionCount = 7;
bool IsEmptyAction(const TDashboardAction& action);
std::string ActionTargetJson(const TDashboardAction& action);
std::string ClickActionJson(const TDashboardAction& action);
std::string ActionJson(const TDashboardAction& action);

class TDashboardFilter : public TDashboardObj {
public:
    // Checks kind and key first: a refused filter is never made.
    TDashboardFilter(TDashboard* owner, int kind, std::string_view key, std::string_view caption);

    int kind;
    std::string key, caption;
    std::vector<std::string> options;  // finished option items
    std::string all_caption;
    bool has_all = false;
    std::string default_value;
    int compare = 0;
    std::string placeholder, tip;
    std::string options_source, value_column, caption_column;
    std::string option_key_names;  // "NAME," per name
    std::string first_option_value;
    bool allow_grayed = false;
    std::string icon;
    std::vector<std::pair<std::string, std::string>> option_keys;  // value, name=value pairs
    std::vector<std::string> offline_values;
    bool offline_all = false;
    std::vector<std::string> option_values, option_captions;

    std::string Label() const;
    std::string ValueText(const Variant& value) const;  // FilterValueText
    std::string DefaultValue() const;                   // FilterDefaultValue
    std::string ParamNames() const;                     // FilterParamNames, comma-framed
    std::string OptionCaption(std::string_view value) const;
    // Sets the parameters that the option of that value names (name=value pairs).
    void ApplyOptionKeys(std::string_view value, std::vector<std::pair<std::string, std::string>>& params) const;
    void ExpandOfflineAll();

    void AddOption(std::string_view option_caption, const Variant& value);
    void AddOptionKeys(std::string_view option_caption, const Variant& value, std::string_view keys);
    void AddMonths(int count, int default_index);
    void SetOptionsFrom(std::string_view source, std::string_view value_col, std::string_view caption_col);
    void SetAllCaption(std::string_view text);
    void SetDefault(const Variant& value) { default_value = ValueText(value); }
    void SetCompare(int mode);
    void AddOfflineValue(const Variant& value);
    void AddOfflineValues(std::string_view values);
};
inline constexpr int kFilterKindCount = 8;
inline constexpr int kPeriodCount = 13;
const char* PeriodKey(int period);
std::string PeriodCaption(int period);
std::string IsoDateText(TDateTime date);
std::string FilterJson(const TDashboardFilter& filter);

// A named data source: SQL, fixed rows or a script only a desktop host runs.
class TDashboardSource : public TDashboardObj {
public:
    TDashboardSource(TDashboard* owner, std::string_view key, std::string sql_text, bool fixed_rows,
                     std::string script_text);

    std::string key;
    bool fixed;
    std::string sql;
    std::string refresh_events;
    std::vector<std::string> fixed_rows;
    std::vector<bool> fixed_numeric;
    std::string script;
    std::vector<std::string> fixed_ids, fixed_names;

    bool IsScript() const { return !fixed && !script.empty(); }
    void SetRefreshOnEvents(std::string_view codes) { refresh_events = codes; }
    void AddRow(const Variant& id, std::string_view name);
};
std::string FixedSourceJson(const TDashboardSource& source);

// ---- The SQL runner. A parameter list is name=value pairs; names compare without regard to case.
using SqlParams = std::vector<std::pair<std::string, std::string>>;
std::string ParamValue(const SqlParams& params, std::string_view name);
void SetParamValue(SqlParams& params, std::string_view name, std::string_view value);
// Parameter names and /*IF*/ keys in order of first appearance, upper-cased, each once.
std::vector<std::string> CollectSqlParams(std::string_view sql);
std::string ApplySqlIfBlocks(std::string_view sql, const SqlParams& params);
void BindSourceParams(db::Statement& query, const SqlParams& params);
struct SourceQuery {
    std::unique_ptr<db::Transaction> own_transaction;
    std::unique_ptr<db::Statement> query;
    SourceQuery();
    SourceQuery(SourceQuery&&) noexcept;
    SourceQuery& operator=(SourceQuery&&) noexcept;
    ~SourceQuery();
};
// Executed and positioned on its first row; in the given transaction or a read-only one of its own.
SourceQuery OpenSourceQuery(std::string_view sql, const SqlParams& params, db::Transaction* transaction);
void CloseSourceQuery(SourceQuery& query);
struct SourceRun {
    std::string json, error, timing;
};
SourceRun RunSourceSql(std::string_view sql, const SqlParams& params, db::Transaction* transaction);
std::string PermissionWhereFor(int operator_id, int table, std::string_view alias, int mode);
std::string PermissionJoinsFor(int operator_id, int table, std::string_view alias, std::string_view existing, int mode);

// ---- Bars: the root, tabs, containers and tiles -----------------------------------------------
class TDashboardBar : public TDashboardObj {
public:
    TDashboardBar(TDashboard* owner, TDashboardBar* parent_bar) : TDashboardObj(owner), parent(parent_bar) {}

    std::vector<TDashboardFilter*> filters;
    std::vector<TDashboardAction*> actions;
    std::string right, visible_key, visible_value, anchor;
    TDashboardBar* parent;
    std::string default_source;
    TDashboardAction* click_action = nullptr;
    std::string compare_caption;
    int refresh_interval = -1;
    std::string refresh_events;
    int mail = 0, offline = 0;

    virtual TDashboardContainer* TileContainer();
    virtual TDashboardGroup* AddGroup(int width);
    // 1 in the e-mail by default, 2 only when asked for, 0 never (bars that are not tiles).
    virtual int MailKind() const { return 0; }

    TDashboardFilter* AddFilter(int kind, std::string_view key, std::string_view caption);
    TDashboardAction* AddAction(std::string_view caption, std::string_view icon);
    TDashboardAction* AddActionStd(int kind, std::string_view icon, std::string_view caption);
    void SetSource(std::string_view source);
    TDashboardAction* SetOnClick();
    void SetCompareCaption(std::string_view text) { compare_caption = text; }
    void SetRefreshIntervalSec(int seconds);
    void SetRefreshOnEvents(std::string_view codes) { refresh_events = codes; }
    void SetRight(std::string_view code);
    void SetVisibleWhen(std::string_view key, std::string_view value);
    void SetAnchor(std::string_view name);
    void SetMail(bool visible);
    void SetOffline(bool visible) { offline = visible ? 1 : 2; }

    std::string EffectiveSource() const;
    TDashboardAction* EffectiveClickAction() const;
    std::string EffectiveCompareCaption() const;
    int EffectiveVisibility(bool for_mail) const;

    // Tile factories: placed in TileContainer().
    TDashboardKpi* AddKpi(std::string_view title, std::string_view source, int width, std::string_view icon,
                          std::string_view sub);
    TDashboardTile* AddTile(int kind, std::string_view title, std::string_view source, int width);
    TDashboardText* AddText(std::string_view text_template, int width, std::string_view source);
    TDashboardTile* AddHtml(std::string_view html_template, int width, std::string_view source);
    TDashboardTile* AddLinks(std::string_view title, int width);
    TDashboardTile* AddForm(std::string_view title, int width);
    TDashboardTile* AddImage(std::string_view src, int width, std::string_view title, std::string_view caption);
    TDashboardTile* AddFile(std::string_view src, int width, std::string_view title);
    TDashboardTile* AddMap(std::string_view title, std::string_view source, int width);
};
bool IsBarVisible(const TDashboardBar& bar);
bool IsInMail(const TDashboardBar& bar);
std::string BarShowJson(const TDashboardBar& bar);
std::string BarRefreshJson(const TDashboardBar& bar);
// "filters" and "actions" of the bar, each when it has any.
std::string BarFiltersJson(const TDashboardBar& bar);
std::string BarActionsJson(const TDashboardBar& bar);
std::string FiltersAndActionsJson(const TDashboardBar& bar);
std::string BarJson(const TDashboardBar& bar);

class TDashboardContainer : public TDashboardBar {
public:
    using TDashboardBar::TDashboardBar;
    std::vector<TDashboardBar*> items;  // tiles and groups
    TDashboardContainer* TileContainer() override { return this; }
};

class TDashboardGroup : public TDashboardContainer {
public:
    TDashboardGroup(TDashboard* owner, TDashboardBar* parent_bar, int group_width)
        : TDashboardContainer(owner, parent_bar), width(group_width) {}
    int width;
    bool merged = false, vertical = false, new_row = false;
    TDashboardGroup* AddGroup(int width) override;
};

class TDashboardSection : public TDashboardContainer {
public:
    TDashboardSection(TDashboard* owner, TDashboardBar* parent_bar, std::string_view section_title)
        : TDashboardContainer(owner, parent_bar), title(section_title) {}
    std::string title, description;
    bool collapsible = false, collapsed = false;
    void SetCollapsible(bool value);
    void SetCollapsed(bool value);
};

class TDashboardTab : public TDashboardBar {
public:
    TDashboardTab(TDashboard* owner, TDashboardBar* parent_bar, std::string_view tab_title, std::string_view tab_icon)
        : TDashboardBar(owner, parent_bar), title(tab_title), icon(tab_icon) {}
    std::string title, icon;
    std::vector<TDashboardSection*> sections;
    TDashboardSection* default_section = nullptr;
    TDashboardSection* AddSection(std::string_view section_title);
    TDashboardContainer* TileContainer() override;
};
// The JSON of a container's visible items, a group, a section and a tab.
std::string ItemsJson(const TDashboardContainer& container);
std::string GroupJson(const TDashboardGroup& group);
std::string SectionJson(const TDashboardSection& section);
std::string TabJson(const TDashboardTab& tab);
// The same written at the end of out: a whole definition grows in one buffer.
void ItemsJson(std::string& out, const TDashboardContainer& container);
void GroupJson(std::string& out, const TDashboardGroup& group);
void SectionJson(std::string& out, const TDashboardSection& section);
void TabJson(std::string& out, const TDashboardTab& tab);

// Tile kinds the factories make; the order of the words "kpi", "chart", ...
enum TileKind : int {
    kTileKpi,
    kTileChart,
    kTileList,
    kTileTable,
    kTileText,
    kTileStacked,
    kTileHeatmap,
    kTilePivot,
    kTileCalendar,
    kTileTimeline,
    kTileLinks,
    kTileGauge,
    kTileMap,
    kTileForm,
    kTileHtml,
    kTileImage,
    kTileFile,
};

class TDashboardTile : public TDashboardBar {
public:
    // Resolves the source argument (a key, or SQL that becomes an automatic source).
    TDashboardTile(TDashboard* owner, std::string_view tile_title, std::string_view source, int tile_width);

    std::string title;
    std::string source_key;
    int width;
    std::string icon, subtitle, tip;
    int background = 0;
    std::string footer;
    int height = 0;
    bool start_new_row = false;
    TDashboardAction* own_click = nullptr;
    int align = -1;
    TDashboardAction* inherited_click = nullptr;  // set while the definition is written
    bool source_inherited = false;
    int min_width = 0;

    virtual std::string WriteJson() = 0;
    // The tile's object at the end of out (a definition grows in one buffer).
    virtual void AppendJson(std::string& out) { out += WriteJson(); }
    virtual void Validate();
    virtual const char* KindWord() const = 0;
    // Tiles that take their container's click action when they have none of their own.
    virtual bool TakesInheritedClick() const { return true; }

    std::string Label() const;  // "Kafelek „title”"
    TDashboardAction* SetOnClick();
    void SetMinWidth(int pixels);
    void SetAlign(int value);
    // The shared opening keys; the caller appends its own and closes with JsonObject.
    std::string WriteTileJson(std::string_view kind_word) const;
    void AppendTileJson(std::string& out, std::string_view kind_word) const;

protected:
    // WriteJson of the tiles that write by AppendJson.
    std::string WrittenByAppend();
};

// The colour word of rules, map looks and icons; raises for an unknown colour.
std::string ColorWord(int color);
std::string ColorRuleJson(std::string_view label, std::string_view column, std::string_view op,
                          std::string_view value_json, int color, std::string_view caption);
std::string NumberColorRuleJson(std::string_view label, std::string_view op, int color, std::string_view caption,
                                double number);
std::string RulesToJsonArray(const std::vector<std::string>& rules);
std::string RulesToJsonArrayWithColumn(const std::vector<std::string>& rules, std::string_view column);

class TDashboardColored : public TDashboardTile {
public:
    using TDashboardTile::TDashboardTile;
    std::vector<std::string> color_rules;
    std::string color_from, color_label;
    bool color_scale = false;

    void AddColorRule(std::string_view op, double value, int color, std::string_view caption);
    void SetColorElse(int color, std::string_view caption);
    void SetColorFrom(std::string_view column, std::string_view caption_column);
    std::string WriteColorJson(std::string_view compare_column) const;
};

class TDashboardKpi : public TDashboardColored {
public:
    TDashboardKpi(TDashboard* owner, std::string_view tile_title, std::string_view source, int tile_width);
    std::string value_column, previous_column;
    bool lower_is_better = false;
    std::string goal;  // a finished JSON value
    std::string sub, badge_column, badge_template;
    int badge_color = 4;
    int format = 0;
    int decimals = -1, decimals_min = -1;
    std::string unit;
    bool unit_given = false;
    std::string spark_source, spark_column;
    Variant fixed_value;
    bool fixed_given = false;

    std::string KpiLabel() const;  // "Wskaźnik „title”"
    void SetValue(std::string_view column, std::string_view previous);
    void SetFixedValue(const Variant& value);
    void SetFormat(int value);
    void SetDecimals(int count, int minimum);
    void SetUnit(std::string_view text);
    const char* KindWord() const override { return "kpi"; }
    int MailKind() const override { return 1; }
    void Validate() override;
    std::string WriteJson() override;
};

// Tiles whose own members come with their kinds; here they have the tile base.
class TDashboardChart : public TDashboardColored {
public:
    TDashboardChart(TDashboard* owner, std::string_view tile_title, std::string_view source, int tile_width);
    int kind = 0;
    std::string category;
    std::vector<std::string> series;  // finished series objects
    std::string series_from, series_from_value;
    bool compare = false;
    int label_chars = 0;
    int format = 0, category_format = -1;
    std::string center_text;
    std::string goal, goal_caption;  // goal: a finished JSON value
    std::string forecast, forecast_caption;
    bool trend = false;
    std::string series_colors;  // members of a JSON object
    std::vector<std::string> line_series, right_series, dashed_series;
    bool value_labels = false;
    int value_label_format = -1;
    int change_labels = 0;
    int decimals = -1, decimals_min = -1;

    std::string ChartLabel() const;  // "Wykres „title”"
    void SetKind(int value);
    void AddSeries(std::string_view column, std::string_view caption);
    void SetFormat(int value);
    void SetCategoryFormat(int value);
    void SetGoal(const Variant& column_or_value, std::string_view caption);
    void SetSeriesColor(std::string_view name, int color);
    void SetSeriesKind(std::string_view name, int value);
    void SetSeriesAxis(std::string_view name, int axis);
    void SetSeriesLine(std::string_view name, int style);
    void SetSeriesFormat(std::string_view name, int value);
    void SetValueLabels(int value);
    void SetChangeLabels(int style);
    void SetDecimals(int count, int minimum);
    bool HasSeries(std::string_view name) const;
    const char* KindWord() const override { return "chart"; }
    int MailKind() const override { return 1; }
    void Validate() override;
    std::string WriteJson() override { return WrittenByAppend(); }
    void AppendJson(std::string& out) override;
};
class TDashboardGauge : public TDashboardColored {
public:
    using TDashboardColored::TDashboardColored;
    std::string value_column;
    Variant maximum, goal;  // Empty until set
    int format = 0;
    std::string sub;
    int shape = 0;
    int decimals = -1, decimals_min = -1;

    std::string GaugeLabel() const;  // "Licznik „title”"
    void SetFormat(int value);
    void SetShape(int value);
    void SetDecimals(int count, int minimum);
    const char* KindWord() const override { return "gauge"; }
    int MailKind() const override { return 1; }
    void Validate() override;
    std::string WriteJson() override { return WrittenByAppend(); }
    void AppendJson(std::string& out) override;
};
class TDashboardPivotValue;
class TDashboardCross : public TDashboardColored {
public:
    using TDashboardColored::TDashboardColored;
    std::string row_column, column_column;
    int row_format = -1, column_format = -1;
    std::string row_order, column_order;

    virtual std::string DisplayLabel() const = 0;
    void SetRowFormat(int value);
    void SetColumnFormat(int value);
    void Validate() override;
    std::string CrossJson() const;  // the keys after the common tile keys
};
// agFirst is accepted only where first_allowed.
void CheckAggregate(std::string_view label, int aggregate, bool first_allowed);
const char* AggregateWord(int aggregate);
// Totals pt* 0..3 of a cross tile, with its message.
void CheckTotals(std::string_view label, int totals);
class TDashboardHeatmap : public TDashboardCross {
public:
    using TDashboardCross::TDashboardCross;
    std::string value_column, unit;
    int aggregate = 0;
    int format = 0;
    std::string cell_caption, cell_tip;
    Variant range_min, range_max;
    int cell_font_size = 0;
    std::string color_column;
    int totals = 0;
    std::string total_column;
    int total_aggregate = 0;
    std::string total_caption;
    std::string norm_column, norm_caption;
    std::vector<std::string> total_rules, norm_rules;
    int decimals = -1, decimals_min = -1;

    void SetValue(std::string_view column, int aggregate_kind);
    void SetFormat(int value);
    void SetCellFontSize(int pixels);
    void SetTotals(int value);
    void SetTotalValue(std::string_view column, int aggregate_kind, std::string_view caption);
    void SetNorm(std::string_view column, std::string_view caption);
    void AddTotalColorRule(std::string_view op, double value, int color, std::string_view caption);
    void SetTotalColorElse(int color, std::string_view caption);
    void AddNormColorRule(std::string_view op, double value, int color, std::string_view caption);
    void SetNormColorElse(int color, std::string_view caption);
    void SetDecimals(int count, int minimum);
    const char* KindWord() const override { return "heatmap"; }
    std::string DisplayLabel() const override;
    void Validate() override;
    std::string WriteJson() override { return WrittenByAppend(); }
    void AppendJson(std::string& out) override;
};
class TDashboardPivot : public TDashboardCross {
public:
    std::vector<TDashboardPivotValue*> values;
    int totals = 0;
    int layout = 0;
    std::string empty_text;
    int sort_by_total = 0;

    TDashboardPivot(TDashboard* owner, std::string_view tile_title, std::string_view source, int tile_width);
    TDashboardPivotValue* AddValue(std::string_view column, int aggregate_kind, std::string_view caption);
    void SetTotals(int value);
    void SetValueLayout(int value);
    const char* KindWord() const override { return "pivot"; }
    std::string DisplayLabel() const override;
    void Validate() override;
    std::string WriteJson() override { return WrittenByAppend(); }
    void AppendJson(std::string& out) override;
};
// Dated events of a source: icons by a column's value, colour rules on a named column.
class TDashboardEvents : public TDashboardColored {
public:
    using TDashboardColored::TDashboardColored;
    std::vector<std::string> icons;       // finished icon objects
    std::vector<std::string> icon_names;  // their icons, in the same order
    std::string color_column, follow;

    void AddIcon(std::string_view column, std::string_view icon_name, const Variant& value, std::string_view icon_tip,
                 int color);
    void SetColorColumn(std::string_view column);
    void SetFollow(std::string_view key);
    void Validate() override;
    void AppendEventsJson(std::string& out) const;  // the keys both kinds write last
};
inline constexpr int kCalendarViewCount = 6;
class TDashboardCalendar : public TDashboardEvents {
public:
    using TDashboardEvents::TDashboardEvents;
    std::string start_column, end_column, text_column, sub_column, group_column, all_day_column, done_column;
    int view = 1;
    int views = 0;
    int first_hour = -1, last_hour = -1;
    std::string range_key, progress_column, group_label, group_id_column;
    TDashboardAction* slot_action = nullptr;
    int day_width = 0;
    std::string added_views, view_names;  // JSON items and members, each with a leading comma
    bool search = false, group_filter_off = false;
    std::string note_column;
    TDashboardAction* long_action = nullptr;
    bool day_stack = false;

    std::string CalendarLabel() const;  // "Kalendarz „title”"
    void SetView(int value);
    void SetViews(int value);
    void AddView(int value, std::string_view caption);
    void SetHours(int from, int to);
    void SetDayWidth(int pixels);
    TDashboardAction* SetOnSlotClick();
    TDashboardAction* SetOnLongClick();
    const char* KindWord() const override { return "calendar"; }
    void Validate() override;
    std::string WriteJson() override { return WrittenByAppend(); }
    void AppendJson(std::string& out) override;
};
class TDashboardTimeline : public TDashboardEvents {
public:
    using TDashboardEvents::TDashboardEvents;
    std::string start_column, end_column, text_column, sub_column, group_column, progress_column, milestone_column;
    int scale = 0;
    std::string range_key, row_column;

    std::string TimelineLabel() const;  // "Oś czasu „title”"
    void SetScale(int value);
    const char* KindWord() const override { return "timeline"; }
    void Validate() override;
    std::string WriteJson() override { return WrittenByAppend(); }
    void AppendJson(std::string& out) override;
};
// Tiles without colour rules.
template <int Mail, bool Clickable>
class TDashboardPlainTile : public TDashboardTile {
public:
    using TDashboardTile::TDashboardTile;
    int MailKind() const override { return Mail; }
    bool TakesInheritedClick() const override { return Clickable; }
    std::string WriteJson() override { return JsonObject(WriteTileJson(KindWord())); }
};
class TDashboardListField;
class TDashboardColumn;
class TDashboardList : public TDashboardPlainTile<2, true> {
public:
    using TDashboardPlainTile::TDashboardPlainTile;
    std::string label_column, sub_column;
    std::vector<TDashboardListField*> fields;
    bool numbered = false;

    std::string ListLabel() const;  // "Lista „title”"
    TDashboardListField* AddField(std::string_view column, int kind);
    const char* KindWord() const override { return "list"; }
    void Validate() override;
    std::string WriteJson() override { return WrittenByAppend(); }
    void AppendJson(std::string& out) override;
};
class TDashboardTable : public TDashboardPlainTile<2, true> {
public:
    using TDashboardPlainTile::TDashboardPlainTile;
    std::vector<TDashboardColumn*> columns;
    bool filter_row = false;
    int freeze = 0;
    std::vector<std::string> row_rules;
    std::string row_detail;

    std::string TableLabel() const;  // "Tabela „title”"
    TDashboardColumn* AddColumn(std::string_view name, std::string_view caption);
    void AddRowRule(std::string_view column, std::string_view op, const Variant& value, int color,
                    std::string_view caption);
    const char* KindWord() const override { return "table"; }
    void Validate() override;
    std::string WriteJson() override { return WrittenByAppend(); }
    void AppendJson(std::string& out) override;
};
class TDashboardStacked : public TDashboardPlainTile<1, true> {
public:
    using TDashboardPlainTile::TDashboardPlainTile;
    std::string label_column, value_column, sub_column, note;
    int format = 0;
    Variant range_first, range_last;
    int decimals = -1, decimals_min = -1;

    std::string StackedLabel() const;  // "Pasek „title”"
    void SetFormat(int value);
    void SetDecimals(int count, int minimum);
    const char* KindWord() const override { return "stacked"; }
    void Validate() override;
    std::string WriteJson() override { return WrittenByAppend(); }
    void AppendJson(std::string& out) override;
};
class TDashboardText : public TDashboardPlainTile<1, false> {
public:
    using TDashboardPlainTile::TDashboardPlainTile;
    std::string text_template;
    const char* KindWord() const override { return "text"; }
    std::string WriteJson() override { return WrittenByAppend(); }
    void AppendJson(std::string& out) override;
};
class TDashboardHtml : public TDashboardPlainTile<1, false> {
public:
    using TDashboardPlainTile::TDashboardPlainTile;
    std::string html_template;
    const char* KindWord() const override { return "html"; }
    void Validate() override;
    std::string WriteJson() override { return WrittenByAppend(); }
    void AppendJson(std::string& out) override;
};
class TDashboardLinks : public TDashboardPlainTile<2, false> {
public:
    using TDashboardPlainTile::TDashboardPlainTile;
    std::vector<TDashboardAction*> links;
    int style = 0;

    TDashboardAction* AddLink(std::string_view caption, std::string_view icon_name);
    void SetStyle(int value);
    const char* KindWord() const override { return "links"; }
    void Validate() override;
    std::string WriteJson() override { return WrittenByAppend(); }
    void AppendJson(std::string& out) override;
};
class TDashboardFormField;
class TDashboardForm : public TDashboardPlainTile<0, false> {
public:
    // The endpoint counts the forms the dashboard has, this one included.
    TDashboardForm(TDashboard* owner, std::string_view tile_title, std::string_view source, int tile_width);
    std::string endpoint;
    std::vector<TDashboardFormField*> fields;
    std::string save_script, submit_caption, submit_icon, confirm_title, confirm_text;
    bool reset_after_save = true;
    std::string refresh_on_save;
    bool close_after_save = false;

    std::string FormLabel() const;  // "Formularz „title”"
    TDashboardFormField* AddField(std::string_view name, std::string_view caption, int kind);
    const char* KindWord() const override { return "form"; }
    void Validate() override;
    std::string WriteJson() override { return WrittenByAppend(); }
    void AppendJson(std::string& out) override;
};
class TDashboardImage : public TDashboardPlainTile<2, false> {
public:
    using TDashboardPlainTile::TDashboardPlainTile;
    std::string src, caption;
    std::string resolved_src;
    bool resolved = false;
    const char* KindWord() const override { return "image"; }
    void Validate() override;
    std::string WriteJson() override { return WrittenByAppend(); }
    void AppendJson(std::string& out) override;
};
class TDashboardFile : public TDashboardPlainTile<2, false> {
public:
    using TDashboardPlainTile::TDashboardPlainTile;
    std::string src;
    std::string file_name;  // SetFileName
    int image_size = -1;
    bool loaded = false;
    std::string kind, name, mime;
    int64_t size = 0;
    std::string date, picture, link, error;
    const char* KindWord() const override { return "file"; }
    void Validate() override;
    std::string WriteJson() override { return WrittenByAppend(); }
    void AppendJson(std::string& out) override;
};
class TDashboardMapLook;
class TDashboardMap : public TDashboardPlainTile<0, true> {
public:
    TDashboardMap(TDashboard* owner, std::string_view tile_title, std::string_view source, int tile_width);
    TDashboardMapLook* look;  // the map's own look, an element of the dashboard
    std::vector<TDashboardMapLayer*> layers;
    bool center_given = false;
    double center_lat = 0, center_lng = 0;
    int zoom = 12;
    std::string tiles_url, attribution;
    bool locate = false;
    TDashboardMapLayer* fixed_layer = nullptr;
    bool follow_off = false;
    std::string split_column, missing_note;

    const char* KindWord() const override { return "map"; }
    TDashboardMapLayer* AddLayer(std::string_view layer_title, std::string_view source);
    // The layer of map-level markers and shapes, made first in the list on the first call.
    TDashboardMapLayer* FixedLayer();
    void Validate() override;
    std::string WriteJson() override { return WrittenByAppend(); }
    void AppendJson(std::string& out) override;
};

// Sub-elements of tiles, made by their tiles' members.
inline constexpr int kListFieldKindCount = 10;
const char* ListFieldKindWord(int kind);
class TDashboardListField : public TDashboardObj {
public:
    // Checks kind and column first: a refused field is never made.
    TDashboardListField(TDashboard* owner, std::string_view owner_text, std::string_view field_column, int field_kind);
    std::string owner_label, column;
    int kind;
    int format = -1;
    std::string link, link_tip, done_column;
    std::vector<std::string> color_rules;
    std::string color_from;
    bool color_scale = false;
    std::string stack;
    bool show_value = false;
    int decimals = -1, decimals_min = -1;
    std::string previous_column;
    bool lower_is_better = false;

    std::string FieldLabel() const;  // owner label, ", pole „", column and "”"
    void SetKind(int value);
    void SetFormat(int value);
    void SetLink(std::string_view link_template, std::string_view tip);
    void SetDone(std::string_view done);
    void AddColorRule(std::string_view op, double value, int color, std::string_view caption);
    void SetColorElse(int color, std::string_view caption);
    void SetStack(std::string_view columns);
    void SetDecimals(int count, int minimum);
    void SetPrevious(std::string_view previous);
    // The field's keys; raises for a stack without parts and a change without a previous column.
    std::string FieldJson() const;
};
class TDashboardColumn : public TDashboardListField {
public:
    TDashboardColumn(TDashboard* owner, std::string_view owner_text, std::string_view name, std::string_view caption);
    std::string title;
    bool sum = false;
    int width = 0;
    std::string ColumnJson() const;
};
class TDashboardPivotValue : public TDashboardObj {
public:
    TDashboardPivotValue(TDashboard* owner, std::string_view owner_text, std::string_view value_column,
                         int aggregate_kind, std::string_view caption);
    std::string owner_label, column;
    int aggregate;
    std::string title;
    int format = 0;
    std::string unit;
    int share = 0;
    Variant range_min, range_max;
    std::vector<std::string> color_rules;
    std::string empty_text, color_column;
    bool color_background = false;
    int decimals = -1, decimals_min = -1;

    std::string ValueLabel() const;  // owner label, ", wartość „", title and "”"
    void SetFormat(int value);
    void SetShare(int value);
    void SetColorRange(const Variant& minimum, const Variant& maximum);
    void AddColorRule(std::string_view op, double value, int color, std::string_view caption);
    void SetColorElse(int color, std::string_view caption);
    void SetDecimals(int count, int minimum);
    std::string ValueJson() const;
};
inline constexpr int kFormFieldKindCount = 8;
class TDashboardFormField : public TDashboardObj {
public:
    // Checks kind and name first: a refused field is never made.
    TDashboardFormField(TDashboard* owner, std::string_view field_name, std::string_view field_caption, int field_kind);
    std::string name, caption;
    int kind;
    bool required = false;
    int min_length = 0, max_length = 0;
    bool has_min = false, has_max = false;
    double min = 0, max = 0;
    bool not_past = false;
    std::string placeholder, default_value;
    bool half = false;
    std::string from_param;
    std::vector<std::string> options, option_values;
    std::string option_source, value_column, caption_column;

    std::string FieldLabel() const;  // "Pole „name”"
    void SetTextLength(int minimum, int maximum);
    void SetMin(double value);
    void SetMax(double value);
    void SetNotPast(bool value);
    void SetDefault(const Variant& value);
    void SetFromFilter(std::string_view key);
    void AddOption(std::string_view option_caption, const Variant& value);
    void SetOptionsFrom(std::string_view source, std::string_view value_col, std::string_view caption_col);
    void AppendFieldJson(std::string& out) const;
};

// The look of map points and shapes, shared by the map, its layers and fixed markers.
class TDashboardMapLook : public TDashboardObj {
public:
    using TDashboardObj::TDashboardObj;
    int marker_kind = -1;
    double marker_size = 1;
    std::string color, color_from, symbol, tooltip;
    bool tooltip_permanent = false;
    std::string popup, popup_html;
    int weight = 0;
    bool dash = false;
    double fill = -1;

    void SetMarker(int kind, double size);
    void SetColor(int value) { color = ColorWord(value); }
    void SetWeight(int pixels) { weight = pixels > 0 ? pixels : 1; }
    void SetFill(double opacity);
    // The look's keys at the end of out, each with a leading comma.
    void AppendLookJson(std::string& out) const;
};
class TDashboardMapMarker : public TDashboardMapLook {
public:
    TDashboardMapMarker(TDashboard* owner, double latitude, double longitude, std::string_view marker_name);
    double lat, lng;
    std::vector<std::pair<std::string, std::string>> values;  // upper-cased name, JSON value
    TDashboardAction* click = nullptr;

    void SetValue(std::string_view column, const Variant& value);
    TDashboardAction* SetOnClick();
    // The marker's keys at the end of out, each with a leading comma.
    virtual void AppendJson(std::string& out) const;
};
class TDashboardMapShape : public TDashboardMapMarker {
public:
    // 1 circle, 2 line, 3 polygon.
    TDashboardMapShape(TDashboard* owner, int shape_kind, double latitude, double longitude, double shape_radius,
                       std::string_view shape_name);
    int shape;
    double radius;
    std::vector<std::string> points;
    void AddPoint(double latitude, double longitude);
    void AppendJson(std::string& out) const override;
};
class TDashboardMapLayer : public TDashboardMapLook {
public:
    TDashboardMapLayer(TDashboard* owner, TDashboardMap* owning_map, std::string_view layer_title, std::string source);
    TDashboardMap* map;
    std::string title, source_key, icon;
    bool hidden = false;
    std::string lat_column, lng_column, id_column;
    int refresh = 0;
    std::string live_url;
    int live_seconds = 30;
    TDashboardAction* click = nullptr;
    std::vector<TDashboardMapMarker*> points;
    std::string lines_column;

    TDashboardMapMarker* AddMarker(double latitude, double longitude, std::string_view marker_name);
    TDashboardMapShape* AddShape(int shape_kind, double latitude, double longitude, double shape_radius,
                                 std::string_view shape_name);
    void SetLiveUrl(std::string_view url, int seconds);
    TDashboardAction* SetOnClick();
    void AppendLayerJson(std::string& out) const;
};

inline constexpr int kNoticeColors[] = {1, 3, 4, 5, 12};
class TDashboardNotice : public TDashboardObj {
public:
    // A blank text is refused before the notice is made.
    TDashboardNotice(TDashboard* owner, std::string_view notice_text);
    std::string text, title, icon;
    int icon_color = 0;
    int color = 4;
    bool closable = true;
    int remember = 0;
    TDateTime until = 0;

    void SetIcon(std::string_view name, int icon_color_value);
    void SetColor(int value);
    void SetRemember(int mode);
    void SetUntil(TDateTime value);
};
bool IsNoticeActive(const TDashboardNotice& notice, TDateTime date);
std::string NoticeJson(const TDashboardNotice& notice);
// ",\"notices\":[...]" of the notices active at the dashboard's now, or nothing.
std::string NoticesJson(const TDashboard& dashboard);

// ---- CRM documents and attachments under the operator's rights --------------------------------
struct CrmFile {
    bool ok = false;
    std::string error, date;
    int64_t size = 0;
    std::string content, name;
    bool has_content = false;
};
// kind "dokument" or "zalacznik"; mode 1 always reads the content, 2 only for picture names.
CrmFile LoadCrmFile(std::string_view kind, int id, int operator_id, int mode);
std::string SniffMimeType(std::string_view content, std::string_view file_name);
struct DataUri {
    std::string uri, error;
};
DataUri ImageToDataUri(std::string_view content, std::string_view file_name, int largest_side);
std::string ResolveImageSource(TDashboardImage& image);
void LoadFileTile(TDashboardFile& file);

// ---- The root ---------------------------------------------------------------------------------
inline constexpr int kEngineVersion = 122;
inline constexpr const char* kEngineBuiltAt = "01.11.2026 15:15";

class TDashboard : public TDashboardBar {
public:
    TDashboard(std::string_view dashboard_key, std::string_view dashboard_title);
    ~TDashboard() override;

    // Makes an element of this dashboard; it is listed only once its constructor succeeded.
    template <class T, class... Args>
    T* Make(Args&&... args) {
        auto element = std::make_unique<T>(this, std::forward<Args>(args)...);
        T* raw = element.get();
        objects.push_back(std::move(element));
        return raw;
    }

    std::vector<std::unique_ptr<TDashboardObj>> objects;  // creation order
    std::string key, title, subtitle, icon, footer;
    int page_refresh = 0;
    bool dark = false;
    std::string theme;
    std::vector<std::pair<std::string, std::string>> event_names;
    std::vector<TDashboardSource*> sources;
    std::vector<TDashboardTab*> tabs;
    TDashboardTab* default_tab = nullptr;
    std::vector<std::string> added_css, added_js;
    std::vector<std::string> anchors;
    bool refresh_in_background = false;
    int operator_id;
    bool options_loaded = false;
    const std::vector<TDashboardTab*>* selected_tabs = nullptr;
    bool mobile = false;
    bool offline_build = false;
    TDashboardText* mail_header = nullptr;
    TDashboardText* mail_footer = nullptr;
    int script_version = 0;
    std::string app_version;
    int target_engine = 0;
    int log_mode = 0;
    bool destroying = false;
    // The binding module's list of the script's dashboards, when it made this one.
    std::vector<TDashboard*>* owner_list = nullptr;
    TDateTime now = 0;
    TDateTime data_time = 0;
    bool mockup = false;
    TDashMockup* active_mockup = nullptr;  // set only while a mock-up is built
    std::string mockup_keep;
    bool mockup_numbers = false;
    bool holidays_off = false;
    std::vector<std::pair<std::string, std::string>> days_off;
    std::vector<TDashboardNotice*> notices;

    TDashboardNotice* AddNotice(std::string_view notice_text);
    TDashboardContainer* TileContainer() override;
    TDashboardTab* AddTab(std::string_view tab_title, std::string_view tab_icon);
    TDashboardTab* DefaultTab();
    TDashboardSection* AddSection(std::string_view section_title);

    TDashboardSource* AddSourceSQL(std::string_view source_key, std::string_view sql);
    TDashboardSource* AddSourceFixed(std::string_view source_key);
    TDashboardSource* AddSourceFS(std::string_view source_key, std::string_view script);
    TDashboardSource* FindSource(std::string_view name) const;
    std::string ResolveSourceName(std::string_view argument);
    std::vector<std::string> SourceFilterKeys(std::string_view source_key) const;
    std::string SourceFilterKeysJson(std::string_view source_key) const;
    std::string MultiSelectFilterKeys() const;
    std::string RefreshEventCodes(const std::vector<std::string>& used_sources) const;

    TDateTime DashboardNow() const;
    void SetTheme(std::string_view theme_key);
    void AddDayOff(TDateTime date, std::string_view name);
    void AddEvent(std::string_view code, std::string_view caption);
    void SetVersion(int script);
    void SetTargetEngineVersion(int n);
    void SetLog(int mode);
    void SetMailPart(bool header, std::string_view text, std::string_view source);
    void SetOperator(int id);
    std::string PermissionWhere(int table, std::string_view alias, int mode) const;
    std::string PermissionJoins(int table, std::string_view alias, std::string_view existing, int mode) const;
    // The members a host program serves; raise here when it does not.
    void Register();
    void Show(std::string_view caption, int rect_index, bool in_browser, int image_index);
    std::string GetUrl();

    std::string Label() const;  // "Pulpit „title”"
};

void PrepareDashboardBuild(TDashboard& dashboard);
void ValidateDashboard(TDashboard& dashboard);
void LoadFilterOptions(TDashboard& dashboard);
struct OptionList {
    std::vector<std::string> values, captions;
};
OptionList ReadSourceOptionList(const TDashboardSource& source, std::string_view value_column,
                                std::string_view caption_column, std::string_view context);
std::string WriteDefinitionJson(TDashboard& dashboard);
std::string HolidaysJson(const TDashboard& dashboard);
std::string AppBuildPart(std::string_view app_version);
std::string VersionLine(const TDashboard& dashboard, TDateTime time);
std::string VersionDetails(const TDashboard& dashboard, TDateTime time);
std::string IsoDateTimeText(TDateTime value);  // yyyy-mm-ddThh:nn:ss

}  // namespace orvix::dashboards
