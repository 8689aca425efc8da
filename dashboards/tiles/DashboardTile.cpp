// The tile base (common keys, checks), coloured tiles with their rules, and the KPI tile.
#include "dashboards/model/DashboardDefU.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "service/helpers/ConversionUtils.h"

namespace orvix::dashboards {

// Holds what the tiles share: checking the common settings, writing the common JSON keys, and the
// colour rules that KPI and chart tiles build on. A tile resolves its source name when it is made,
// collects settings through setters, is checked by Validate and is then written. AppendTileJson
// produces key fragments without braces, to which each tile kind adds its own keys before closing
// the object. Colour rules are encoded when they are added, so a bad operator or colour throws at
// the script's call and not at output.
TDashboardTile::TDashboardTile(TDashboard* owner, std::string_view tile_title, std::string_view source, int tile_width)
    : TDashboardBar(owner, nullptr),
      title(tile_title),
      source_key(owner->ResolveSourceName(source)),
      width(tile_width) {}

std::string TDashboardTile::Label() const { return "Kafelek „"_wa + title + "”"_wa; }

// The action is made on the first call and returned again afterwards. Once made, it replaces the
// inherited click even if it stays empty, and an empty one switches clicking off for this tile.
TDashboardAction* TDashboardTile::SetOnClick() {
    if (!own_click) own_click = dashboard->Make<TDashboardAction>(std::string(), std::string());
    return own_click;
}

// 0 stands for the default width and is not written to the JSON.
void TDashboardTile::SetMinWidth(int pixels) {
    if (pixels < 0 || pixels > 2000)
        throw Exception(Label() + ": SetMinWidth – szerokość w pikselach od 0 do 2000 (0 – domyślna)."_wa);
    min_width = pixels;
}

void TDashboardTile::SetAlign(int value) {
    if (value < 0 || value > 2)
        throw Exception("SetAlign: nieznane wyrównanie "_wa + IntToStr(value) +
                        " (użyj haLeft, haCenter, haRight)."_wa);
    align = value;
}

// The width arrives unchecked from the constructor, so its range is tested here. An empty source
// passes, because some tiles need no data; charts and KPIs add their own test for that.
void TDashboardTile::Validate() {
    if (width < 0 || width > 12)
        throw Exception(Label() + ": szerokość "_wa + IntToStr(width) + " – dozwolone 1–12 albo 0 (auto)."_wa);
    if (height < -1)
        throw Exception(Label() + ": wysokość "_wa + IntToStr(height) + " – podaj piksele albo -1 (do dołu okna)."_wa);
    if (!source_key.empty() && !dashboard->FindSource(source_key))
        throw Exception(Label() + ": nie ma źródła „"_wa + source_key +
                        "” (AddSourceSQL / AddSourceFS / AddSourceFixed)."_wa);
}

// Returns only the common keys without braces, for tiles such as the KPI that build their JSON as
// a string and wrap it at the end.
std::string TDashboardTile::WriteTileJson(std::string_view kind_word) const {
    std::string f;
    f.reserve(512);  // a tile's keys: grown once, not doubled from empty
    AppendTileJson(f, kind_word);
    return f;
}

// Lets a tile that writes through AppendJson also return its JSON as a separate string.
std::string TDashboardTile::WrittenByAppend() {
    std::string out;
    out.reserve(512);
    AppendJson(out);
    return out;
}

void TDashboardTile::AppendTileJson(std::string& f, std::string_view kind_word) const {
    JsonAddRaw(f, "type", JsonStr(kind_word));
    JsonAddStr(f, "title", title);
    JsonAddStr(f, "source", source_key);
    static const char* const kAlign[] = {"left", "center", "right"};
    if (align >= 0 && align <= 2) JsonAddStr(f, "align", kAlign[align]);
    // A width of 0 becomes the word "auto", while 1 to 12 goes out as a number.
    if (width <= 0)
        JsonAddStr(f, "width", "auto");
    else
        JsonAddInt(f, "width", width);
    JsonAddStr(f, "icon", icon);
    JsonAddStr(f, "subtitle", subtitle);
    JsonAddStr(f, "tip", tip);
    // The empty first word keeps index and constant equal, so background 3 gives "ok"; 0 means no
    // background and writes no key.
    static const char* const kBackground[] = {"", "accent", "soft", "ok", "warn", "bad"};
    if (background >= 1 && background <= 5) JsonAddStr(f, "bg", kBackground[background]);
    JsonAddStr(f, "footer", footer);
    // 0 means not set, but -1 (down to the bottom of the window) must reach the page, so the test
    // is for non-zero and not for above zero.
    if (height != 0) JsonAddInt(f, "height", height);
    if (min_width > 0) JsonAddInt(f, "minWidth", min_width);
    JsonAddTrue(f, "newRow", start_new_row);
    // The tile's own action goes before the inherited one. An empty action is written as noClick,
    // which is how a tile opts out of a click set further up.
    if (const TDashboardAction* click = own_click ? own_click : inherited_click) {
        if (IsEmptyAction(*click))
            JsonAddTrue(f, "noClick", true);
        else
            JsonAddRaw(f, "action", ClickActionJson(*click));
    }
    // 0 is a real setting and is written; only a negative interval means not set.
    if (refresh_interval >= 0) JsonAddInt(f, "refresh", refresh_interval);
    // A tile writes its buttons before its filters.
    f += BarActionsJson(*this) + BarFiltersJson(*this);
    if (!source_key.empty()) {
        JsonAddRaw(f, "uses", dashboard->SourceFilterKeysJson(source_key));
        // The tile's own refresh events are joined with those of its source into one comma list. A
        // tile without a source writes neither uses nor events, even if it has events of its own.
        std::string events = refresh_events;
        if (const TDashboardSource* s = dashboard->FindSource(source_key); s && !Trim(s->refresh_events).empty())
            events += "," + s->refresh_events;
        if (!Trim(events).empty()) JsonAddRaw(f, "events", CommaListToJsonUpper(events));
    }
    f += BarShowJson(*this);
}

// Colours 6 to 11 are numbered from one, so 8 gives "s3". 0 is not a colour and throws, so callers
// that use 0 for "none" must test it first.
std::string ColorWord(int color) {
    if (color >= 1 && color <= 5) {
        static const char* const kWords[] = {"", "accent", "muted", "ok", "warn", "bad"};
        return kWords[color];
    }
    if (color >= 6 && color <= 11) return "s" + IntToStr(color - 5);
    if (color == 12) return "neutral";
    throw Exception("Nieznany kolor " + IntToStr(color) + " (użyj stałej dc...)."_wa);
}

// With an operator the rule is a condition; with an empty one it holds only a colour and a label,
// which is the "else" rule. value_json is inserted raw and must already be valid JSON.
std::string ColorRuleJson(std::string_view label, std::string_view column, std::string_view op,
                          std::string_view value_json, int color, std::string_view caption) {
    static const std::string_view kOps[] = {"<", "<=", ">", ">=", "=", "<>"};
    std::string f;
    if (!op.empty()) {
        // The operator has to match one of the listed spellings exactly, so "==" or "!=" throws.
        bool known = false;
        for (auto k : kOps) known = known || k == op;
        if (!known)
            throw Exception(std::string(label) + ": reguła koloru – nieznany operator „"_wa + std::string(op) +
                            "” (dozwolone: <, <=, >, >=, =, <>)."_wa);
        JsonAddStr(f, "column", column);
        JsonAddRaw(f, "op", JsonStr(op));
        JsonAddRaw(f, "value", value_json);
    }
    JsonAddRaw(f, "color", JsonStr(ColorWord(color)));
    JsonAddStr(f, "label", caption);
    return JsonObject(f);
}

// The number is inserted as raw JSON, where the decimal separator must be a point whatever the
// regional settings, hence FloatToStrDot.
std::string NumberColorRuleJson(std::string_view label, std::string_view op, int color, std::string_view caption,
                                double number) {
    return ColorRuleJson(label, {}, op, FloatToStrDot(number), color, caption);
}

std::string RulesToJsonArray(const std::vector<std::string>& rules) {
    std::string items;
    for (const auto& r : rules) items += "," + r;
    return JsonArray(items);
}

// Puts the column in front of each stored rule by replacing its opening brace: {"color":"ok"} with
// column X becomes {"column":"X","color":"ok"}. An empty object {} has nothing to join, so it gets
// only a closing brace and no comma.
std::string RulesToJsonArrayWithColumn(const std::vector<std::string>& rules, std::string_view column) {
    std::string items;
    for (const auto& r : rules) {
        std::string with = "{\"column\":" + JsonStr(column);
        with += r.size() > 2 ? "," + r.substr(1) : std::string("}");
        items += "," + with;
    }
    return JsonArray(items);
}

void TDashboardColored::AddColorRule(std::string_view op, double value, int color, std::string_view caption) {
    // An empty operator would make ColorRuleJson drop the value and produce an "else" rule, so it
    // is refused here and SetColorElse is the way to get one.
    if (op.empty()) throw Exception(Label() + ": reguła koloru bez operatora (dozwolone: <, <=, >, >=, =)."_wa);
    color_rules.push_back(NumberColorRuleJson(Label(), op, color, caption, value));
}

void TDashboardColored::SetColorElse(int color, std::string_view caption) {
    // The rule goes into the same list as the conditions, at the place where the script called it.
    color_rules.push_back(ColorRuleJson(Label(), {}, {}, {}, color, caption));
}

void TDashboardColored::SetColorFrom(std::string_view column, std::string_view caption_column) {
    color_from = column;
    color_label = caption_column;
}

// Returns a fragment for the caller to append. A given compare_column is added to each rule in the
// output only; the stored rules stay as they are.
std::string TDashboardColored::WriteColorJson(std::string_view compare_column) const {
    std::string f;
    if (!color_rules.empty())
        JsonAddRaw(f, "colorRules",
                   compare_column.empty() ? RulesToJsonArray(color_rules)
                                          : RulesToJsonArrayWithColumn(color_rules, compare_column));
    JsonAddStr(f, "colorFrom", color_from);
    JsonAddStr(f, "colorLabel", color_label);
    JsonAddTrue(f, "colorScale", color_scale);
    return f;
}

// ---- KPI --------------------------------------------------------------------------------------
TDashboardKpi::TDashboardKpi(TDashboard* owner, std::string_view tile_title, std::string_view source, int tile_width)
    : TDashboardColored(owner, tile_title, source, tile_width) {}

std::string TDashboardKpi::KpiLabel() const { return "Wskaźnik „"_wa + title + "”"_wa; }

void TDashboardKpi::SetValue(std::string_view column, std::string_view previous) {
    value_column = column;
    // An empty second argument keeps a previous column set earlier instead of clearing it.
    if (!previous.empty()) previous_column = previous;
}

void TDashboardKpi::SetFixedValue(const Variant& value) {
    if (value.IsEmptyOrNull()) throw Exception(KpiLabel() + ": SetFixedValue – podaj liczbę albo tekst."_wa);
    fixed_value = value;
    fixed_given = true;
    // A source the tile merely inherited gives way to the fixed value. One given explicitly stays,
    // so that Validate can report the conflict.
    if (source_inherited) source_key.clear();
}

void TDashboardKpi::SetFormat(int value) {
    CheckFormat(KpiLabel(), value);
    format = value;
}

void TDashboardKpi::SetDecimals(int count, int minimum) {
    CheckDecimals(KpiLabel(), count, minimum);
    decimals = count;
    decimals_min = minimum;
}

void TDashboardKpi::SetUnit(std::string_view text) {
    unit = text;
    // The flag tells an empty unit given on purpose from none at all: the first is written as an
    // empty string, the second leaves the key out.
    unit_given = true;
}

// Exactly one of source and fixed value must be present, so both having neither and having both
// are errors.
void TDashboardKpi::Validate() {
    TDashboardTile::Validate();
    if (source_key.empty() && !fixed_given)
        throw Exception(KpiLabel() + ": brak źródła danych – podaj źródło albo SetFixedValue."_wa);
    if (!source_key.empty() && fixed_given)
        throw Exception(KpiLabel() + ": SetFixedValue wyklucza źródło „"_wa + source_key +
                        "” – podaj jedno albo drugie."_wa);
}

std::string TDashboardKpi::WriteJson() {
    std::string f = WriteTileJson("kpi");
    if (fixed_given) {
        // The value key still names a column when the value is fixed, with WARTOSC as the fallback
        // name; the value itself travels in the fixed key.
        JsonAddStr(f, "value", value_column.empty() ? std::string("WARTOSC") : value_column);
        JsonAddRaw(f, "fixed", JsonVariant(fixed_value));
    } else {
        JsonAddStr(f, "value", value_column);
    }
    JsonAddStr(f, "previous", previous_column);
    // The tile's own caption is used when it has one; otherwise the parent's is taken. Without a
    // parent the empty caption is passed on, which keeps the null pointer from being followed.
    JsonAddStr(f, "compareLabel",
               !compare_caption.empty() || !parent ? compare_caption : parent->EffectiveCompareCaption());
    JsonAddTrue(f, "lowerIsBetter", lower_is_better);
    if (!goal.empty()) JsonAddRaw(f, "goal", goal);
    JsonAddStr(f, "sub", sub);
    if (!badge_column.empty()) {
        std::string badge;
        JsonAddRaw(badge, "column", JsonStr(badge_column));
        JsonAddRaw(badge, "text", JsonStr(badge_template));
        static const char* const kLevels[] = {"ok", "warn", "bad"};
        // Only colours 3 to 5 have a level, shifted to index 0 to 2, so 4 gives "warn". Any other
        // colour leaves the level out.
        if (badge_color >= 3 && badge_color <= 5) JsonAddRaw(badge, "level", JsonStr(kLevels[badge_color - 3]));
        JsonAddRaw(f, "badge", JsonObject(badge));
    }
    if (format != 0) JsonAddStr(f, "format", FormatWord(format));
    JsonAddDecimals(f, decimals, decimals_min);
    if (unit_given) JsonAddRaw(f, "unit", JsonStr(unit));
    if (!spark_source.empty()) {
        std::string spark;
        JsonAddRaw(spark, "source", JsonStr(spark_source));
        JsonAddRaw(spark, "column", JsonStr(spark_column));
        JsonAddRaw(f, "spark", JsonObject(spark));
    }
    // Up to this point f is a list of keys, so the colour fragment can be joined to it before
    // JsonObject closes the whole tile.
    return JsonObject(f + WriteColorJson({}));
}

std::string TDashboardHeatmap::DisplayLabel() const { return "Mapa ciepła „"_wa + title + "”"_wa; }
std::string TDashboardPivot::DisplayLabel() const { return "Tabela przestawna „"_wa + title + "”"_wa; }

}  // namespace orvix::dashboards
