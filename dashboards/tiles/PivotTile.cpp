// The cross-tabulating tiles: the heatmap and the pivot table with its cell values.
#include <utility>

#include "dashboards/model/DashboardDefU.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"

namespace orvix::dashboards {

namespace {
constexpr int kAgSum = 0, kAgCount = 1, kAgFirst = 5;
constexpr int kPtRight = 1, kPtBoth = 3;

const char* TotalsWord(int totals) {
    static const char* const kWords[] = {"", "right", "bottom", "both"};
    return totals >= 0 && totals <= 3 ? kWords[totals] : "";
}

std::string RangeJson(const Variant& minimum, const Variant& maximum) {
    return "[" + JsonVariant(minimum) + "," + JsonVariant(maximum) + "]";
}
}  // namespace

void CheckAggregate(std::string_view label, int aggregate, bool first_allowed) {
    if (first_allowed && aggregate == kAgFirst) return;
    if (aggregate == kAgFirst)
        throw Exception(std::string(label) +
                        ": agFirst (pierwsza wartość, tekst) tylko w tabeli przestawnej – tu potrzebna liczba "
                        "(agSum, agCount, agMin, agMax, agAvg)."_wa);
    if (aggregate < 0 || aggregate > 4)
        throw Exception(std::string(label) + ": nieznana agregacja "_wa + IntToStr(aggregate) +
                        " (użyj agSum, agCount, agMin, agMax, agAvg)."_wa);
}

const char* AggregateWord(int aggregate) {
    static const char* const kWords[] = {"sum", "count", "min", "max", "avg", "first"};
    return aggregate >= 0 && aggregate <= kAgFirst ? kWords[aggregate] : "";
}

void CheckTotals(std::string_view label, int totals) {
    if (totals < 0 || totals > 3)
        throw Exception(std::string(label) + ": nieznane podsumowanie "_wa + IntToStr(totals) +
                        " (użyj ptNone, ptRight, ptBottom, ptBoth)."_wa);
}

// ---- Cross ------------------------------------------------------------------------------------
void TDashboardCross::SetRowFormat(int value) {
    CheckFormat(DisplayLabel(), value);
    row_format = value;
}

void TDashboardCross::SetColumnFormat(int value) {
    CheckFormat(DisplayLabel(), value);
    column_format = value;
}

void TDashboardCross::Validate() {
    TDashboardColored::Validate();
    if (source_key.empty() || row_column.empty() || column_column.empty())
        throw Exception(DisplayLabel() + ": potrzebne źródło oraz kolumny wiersza i kolumny (SetRow, SetColumn)."_wa);
}

std::string TDashboardCross::CrossJson() const {
    std::string f;
    JsonAddStr(f, "row", row_column);
    JsonAddStr(f, "col", column_column);
    if (row_format >= 0) JsonAddStr(f, "rowFormat", FormatWord(row_format));
    if (column_format >= 0) JsonAddStr(f, "colFormat", FormatWord(column_format));
    if (!Trim(row_order).empty()) JsonAddRaw(f, "rowOrder", CommaListToJson(row_order));
    if (!Trim(column_order).empty()) JsonAddRaw(f, "colOrder", CommaListToJson(column_order));
    return f;
}

// ---- Heatmap ----------------------------------------------------------------------------------
void TDashboardHeatmap::SetValue(std::string_view column, int aggregate_kind) {
    CheckAggregate(DisplayLabel(), aggregate_kind, false);
    value_column = Trim(column);
    aggregate = aggregate_kind;
}

void TDashboardHeatmap::SetFormat(int value) {
    CheckFormat(DisplayLabel(), value);
    format = value;
}

void TDashboardHeatmap::SetCellFontSize(int pixels) {
    if (pixels != 0 && (pixels < 6 || pixels > 24))
        throw Exception(DisplayLabel() + ": SetCellFontSize – rozmiar od 6 do 24 px (0 = domyślny, 11 px)."_wa);
    cell_font_size = pixels;
}

void TDashboardHeatmap::SetTotals(int value) {
    CheckTotals(DisplayLabel(), value);
    totals = value;
}

void TDashboardHeatmap::SetTotalValue(std::string_view column, int aggregate_kind, std::string_view caption) {
    CheckAggregate(DisplayLabel() + ", SetTotalValue", aggregate_kind, false);
    const std::string trimmed = Trim(column);
    if (trimmed.empty() && aggregate_kind != kAgCount)
        throw Exception(DisplayLabel() + ": SetTotalValue bez kolumny – tylko z agCount (liczba rekordów)."_wa);
    total_column = trimmed.empty() ? std::string("*") : trimmed;
    total_aggregate = aggregate_kind;
    total_caption = caption;
}

void TDashboardHeatmap::SetNorm(std::string_view column, std::string_view caption) {
    const std::string trimmed = Trim(column);
    if (trimmed.empty())
        throw Exception(DisplayLabel() + ": SetNorm – podaj kolumnę normy (np. wymiar godzin wiersza)."_wa);
    norm_column = trimmed;
    norm_caption = caption;
}

void TDashboardHeatmap::AddTotalColorRule(std::string_view op, double value, int color, std::string_view caption) {
    if (op.empty())
        throw Exception(DisplayLabel() + ": reguła koloru „Razem” bez operatora (dozwolone: <, <=, >, >=, =, <>)."_wa);
    total_rules.push_back(NumberColorRuleJson(DisplayLabel() + ", „Razem”"_wa, op, color, caption, value));
}

void TDashboardHeatmap::SetTotalColorElse(int color, std::string_view caption) {
    total_rules.push_back(ColorRuleJson(DisplayLabel() + ", „Razem”"_wa, {}, {}, {}, color, caption));
}

void TDashboardHeatmap::AddNormColorRule(std::string_view op, double value, int color, std::string_view caption) {
    if (op.empty())
        throw Exception(DisplayLabel() +
                        ": reguła koloru różnicy do normy bez operatora (dozwolone: <, <=, >, >=, =, <>)."_wa);
    norm_rules.push_back(NumberColorRuleJson(DisplayLabel() + ", różnica do normy"_wa, op, color, caption, value));
}

void TDashboardHeatmap::SetNormColorElse(int color, std::string_view caption) {
    norm_rules.push_back(ColorRuleJson(DisplayLabel() + ", różnica do normy"_wa, {}, {}, {}, color, caption));
}

void TDashboardHeatmap::SetDecimals(int count, int minimum) {
    CheckDecimals(DisplayLabel(), count, minimum);
    decimals = count;
    decimals_min = minimum;
}

void TDashboardHeatmap::Validate() {
    TDashboardCross::Validate();
    if (value_column.empty() && aggregate != kAgCount)
        throw Exception(DisplayLabel() + ": brak kolumny wartości (SetValue) – bez niej tylko agCount."_wa);
    if (!total_rules.empty() && totals != kPtRight && totals != kPtBoth)
        throw Exception(DisplayLabel() +
                        ": AddTotalColorRule / SetTotalColorElse barwią kolumnę „Razem” – potrzebne "
                        "SetTotals(ptRight) albo SetTotals(ptBoth)."_wa);
    if (!norm_rules.empty() && norm_column.empty())
        throw Exception(DisplayLabel() +
                        ": AddNormColorRule / SetNormColorElse barwią różnicę do normy – potrzebne SetNorm."_wa);
}

void TDashboardHeatmap::AppendJson(std::string& f) {
    const size_t start = f.size();
    AppendTileJson(f, "heatmap");
    f += CrossJson();
    JsonAddStr(f, "value", value_column);
    if (aggregate != kAgSum) JsonAddStr(f, "agg", AggregateWord(aggregate));
    if (format != 0) JsonAddStr(f, "format", FormatWord(format));
    JsonAddStr(f, "unit", unit);
    JsonAddStr(f, "cellCaption", cell_caption);
    JsonAddStr(f, "cellTip", cell_tip);
    if (!range_min.IsEmpty()) JsonAddRaw(f, "colorRange", RangeJson(range_min, range_max));
    f += WriteColorJson(color_column);
    if (cell_font_size > 0) JsonAddInt(f, "cellFontSize", cell_font_size);
    JsonAddStr(f, "totals", TotalsWord(totals));
    if (!total_column.empty()) {
        JsonAddStr(f, "totalColumn", total_column);
        JsonAddStr(f, "totalAgg", AggregateWord(total_aggregate));
    }
    JsonAddStr(f, "totalTitle", total_caption);
    if (!norm_column.empty()) {
        std::string norm;
        JsonAddStr(norm, "column", norm_column);
        JsonAddStr(norm, "title", norm_caption);
        JsonAddRaw(f, "norm", JsonObject(norm));
    }
    if (!total_rules.empty()) JsonAddRaw(f, "totalColorRules", RulesToJsonArray(total_rules));
    if (!norm_rules.empty()) JsonAddRaw(f, "normColorRules", RulesToJsonArray(norm_rules));
    JsonAddDecimals(f, decimals, decimals_min);
    CloseJsonAt(f, start, '{', '}');
}

// ---- Pivot values -----------------------------------------------------------------------------
TDashboardPivotValue::TDashboardPivotValue(TDashboard* owner, std::string_view owner_text,
                                           std::string_view value_column, int aggregate_kind, std::string_view caption)
    : TDashboardObj(owner),
      owner_label(owner_text),
      column(Trim(value_column)),
      aggregate(aggregate_kind),
      title(!caption.empty()             ? std::string(caption)
            : aggregate_kind == kAgCount ? "Liczba"
                                         : column) {}

std::string TDashboardPivotValue::ValueLabel() const { return owner_label + ", wartość „"_wa + title + "”"_wa; }

void TDashboardPivotValue::SetFormat(int value) {
    CheckFormat(ValueLabel(), value);
    format = value;
}

void TDashboardPivotValue::SetShare(int value) {
    if (value < 0 || value > 3)
        throw Exception(ValueLabel() + ": nieznany udział "_wa + IntToStr(value) +
                        " (użyj shNone, shRow, shColumn, shTotal)."_wa);
    if (value != 0 && aggregate != kAgSum && aggregate != kAgCount)
        throw Exception(ValueLabel() +
                        ": udział procentowy tylko dla agSum i agCount (udział minimum czy średniej nie ma "
                        "sensu)."_wa);
    share = value;
}

void TDashboardPivotValue::SetColorRange(const Variant& minimum, const Variant& maximum) {
    if (aggregate == kAgFirst)
        throw Exception(ValueLabel() +
                        ": SetColorRange potrzebuje liczb – przy agFirst kolor z reguł (SetColorColumn + "
                        "AddColorRule, SetColorBackground)."_wa);
    range_min = minimum;
    range_max = maximum;
}

void TDashboardPivotValue::AddColorRule(std::string_view op, double value, int color, std::string_view caption) {
    if (op.empty()) throw Exception(ValueLabel() + ": reguła koloru bez operatora (dozwolone: <, <=, >, >=, =)."_wa);
    color_rules.push_back(NumberColorRuleJson(ValueLabel(), op, color, caption, value));
}

void TDashboardPivotValue::SetColorElse(int color, std::string_view caption) {
    color_rules.push_back(ColorRuleJson(ValueLabel(), {}, {}, {}, color, caption));
}

void TDashboardPivotValue::SetDecimals(int count, int minimum) {
    CheckDecimals(ValueLabel(), count, minimum);
    decimals = count;
    decimals_min = minimum;
}

std::string TDashboardPivotValue::ValueJson() const {
    std::string f;
    JsonAddStr(f, "column", column);
    JsonAddRaw(f, "agg", JsonStr(AggregateWord(aggregate)));
    JsonAddStr(f, "title", title);
    if (format != 0) JsonAddStr(f, "format", FormatWord(format));
    JsonAddStr(f, "unit", unit);
    if (share != 0) JsonAddStr(f, "share", share == 1 ? "row" : share == 2 ? "column" : "total");
    JsonAddStr(f, "empty", empty_text);
    if (!range_min.IsEmpty()) JsonAddRaw(f, "colorRange", RangeJson(range_min, range_max));
    if (!color_rules.empty())
        JsonAddRaw(f, "colorRules",
                   color_column.empty() ? RulesToJsonArray(color_rules)
                                        : RulesToJsonArrayWithColumn(color_rules, color_column));
    JsonAddTrue(f, "colorBg", color_background);
    JsonAddDecimals(f, decimals, decimals_min);
    return JsonObject(std::move(f));
}

// ---- Pivot ------------------------------------------------------------------------------------
TDashboardPivot::TDashboardPivot(TDashboard* owner, std::string_view tile_title, std::string_view source,
                                 int tile_width)
    : TDashboardCross(owner, tile_title, source, tile_width), empty_text("–"_wa) {}

TDashboardPivotValue* TDashboardPivot::AddValue(std::string_view column, int aggregate_kind, std::string_view caption) {
    CheckAggregate(DisplayLabel(), aggregate_kind, true);
    if (Trim(column).empty() && aggregate_kind != kAgCount)
        throw Exception(DisplayLabel() + ": AddValue bez kolumny – tylko z agCount (liczba rekordów)."_wa);
    auto* value = dashboard->Make<TDashboardPivotValue>(DisplayLabel(), column, aggregate_kind, caption);
    values.push_back(value);
    return value;
}

void TDashboardPivot::SetTotals(int value) {
    CheckTotals(DisplayLabel(), value);
    totals = value;
}

void TDashboardPivot::SetValueLayout(int value) {
    if (value < 0 || value > 1)
        throw Exception(DisplayLabel() + ": nieznany układ wartości "_wa + IntToStr(value) +
                        " (użyj plLines, plColumns)."_wa);
    layout = value;
}

void TDashboardPivot::Validate() {
    TDashboardCross::Validate();
    if (values.empty()) throw Exception(DisplayLabel() + ": brak wartości w komórkach (AddValue)."_wa);
}

void TDashboardPivot::AppendJson(std::string& f) {
    const size_t start = f.size();
    AppendTileJson(f, "pivot");
    f += CrossJson();
    JsonAddArray(f, "values", values, [](std::string& out, const TDashboardPivotValue* v) { out += v->ValueJson(); });
    JsonAddStr(f, "totals", TotalsWord(totals));
    if (layout == 1) JsonAddStr(f, "layout", "columns");
    JsonAddRaw(f, "empty", JsonStr(empty_text));
    if (sort_by_total != 0) JsonAddStr(f, "sortByTotal", sort_by_total < 0 ? "desc" : "asc");
    CloseJsonAt(f, start, '{', '}');
}

}  // namespace orvix::dashboards
