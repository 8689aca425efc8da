// The chart tile: its kinds, series options, the checks of what the page can draw, and its JSON.
#include <algorithm>
#include <utility>

#include "dashboards/model/DashboardDefU.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "platform/text/Escape.h"

namespace orvix::dashboards {

namespace {

// Collects a chart tile's settings from setter calls and writes them out as JSON for the page.
// Most setters check only their own argument; Validate judges the combinations once everything is
// set, so most setters may come in any order. Series are kept as finished JSON objects and found
// again by the text they open with, which ties AddSeries and SeriesPrefix to one format. The line,
// right-axis and dashed settings are separate name lists that Validate matches against those
// series. AppendJson then writes the stored state without checking it again.
constexpr int kChartKindCount = 10;
// Validate tests the one-series kinds as the range 5 to 8 (pie, donut, funnel, funnelbar), so
// these words must stay next to each other in ChartKindWord's table.
constexpr int kPie = 5, kFunnelBar = 8;

// The index is not checked here; SetKind refuses values outside 0 to 9 before storing them. Kind
// 3, for example, gives "stacked".
const char* ChartKindWord(int kind) {
    static const char* const kWords[kChartKindCount] = {"columns", "line",  "bars",   "stacked",   "stacked100",
                                                        "pie",     "donut", "funnel", "funnelbar", "radar"};
    return kWords[kind];
}

// The series object's opening for a name: the lookups compare the exact text.
std::string SeriesPrefix(std::string_view name) { return "{\"column\":" + JsonStr(name) + ","; }

bool Contains(const std::vector<std::string>& list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

// Adding a listed name or removing an absent one changes nothing, so the list holds no name twice.
// NameObject turns the names into JSON keys and Validate compares list sizes, and both rely on
// that.
void Toggle(std::vector<std::string>& list, std::string_view name, bool on) {
    auto it = std::find(list.begin(), list.end(), name);
    if (on && it == list.end()) list.emplace_back(name);
    if (!on && it != list.end()) list.erase(it);
}

// Gives the names one shared word: A and B with "line" become {"A":"line","B":"line"}. The names
// come from the caller, so they are escaped before they serve as keys.
std::string NameObject(const std::vector<std::string>& names, std::string_view word) {
    std::string f;
    for (const auto& n : names) JsonAddRaw(f, JsonEscape(n), JsonStr(word));
    return JsonObject(std::move(f));
}

}  // namespace

TDashboardChart::TDashboardChart(TDashboard* owner, std::string_view tile_title, std::string_view source,
                                 int tile_width)
    : TDashboardColored(owner, tile_title, source, tile_width) {}

std::string TDashboardChart::ChartLabel() const { return "Wykres „"_wa + title + "”"_wa; }

// Only the range is checked here. Whether the kind suits the goal, labels or series is left to
// Validate, because those may be set later.
void TDashboardChart::SetKind(int value) {
    if (value < 0 || value >= kChartKindCount)
        throw Exception(ChartLabel() + ": nieznany rodzaj "_wa + IntToStr(value) + " (użyj stałej ck...)."_wa);
    kind = value;
}

// The column key must be written first and the label second, because SeriesPrefix expects the
// object to open with the column followed by a comma. AddSeries("SUMA", "") stores
// {"column":"SUMA","label":"SUMA"}.
void TDashboardChart::AddSeries(std::string_view column, std::string_view caption) {
    std::string f;
    JsonAddRaw(f, "column", JsonStr(column));
    JsonAddRaw(f, "label", JsonStr(caption.empty() ? column : caption));
    series.push_back(JsonObject(f));
}

void TDashboardChart::SetFormat(int value) {
    CheckFormat(ChartLabel(), value);
    format = value;
}

void TDashboardChart::SetCategoryFormat(int value) {
    CheckFormat(ChartLabel(), value);
    category_format = value;
}

// The goal is stored already encoded as JSON, so AppendJson can insert it raw and an empty string
// can stand for no goal.
void TDashboardChart::SetGoal(const Variant& column_or_value, std::string_view caption) {
    goal = JsonVariant(column_or_value);
    goal_caption = caption;
}

// ColorWord throws on an unknown colour before series_colors is touched. Each entry starts with a
// comma, the form JsonObject is given in AppendJson: name A with colour 3 adds ,"A":"ok".
void TDashboardChart::SetSeriesColor(std::string_view name, int color) {
    const std::string word = ColorWord(color);
    series_colors += "," + JsonStr(name) + ":" + JsonStr(word);
}

// Only the lines are remembered: value 1 lists the name and value 0 takes it off, since a column
// is the default. The name is not looked up here, so the call may precede AddSeries; Validate
// reports unknown names.
void TDashboardChart::SetSeriesKind(std::string_view name, int value) {
    if (value != 0 && value != 1)
        throw Exception(ChartLabel() + ": SetSeriesKind – seria może być ckColumns (słupek) albo ckLine (linia)."_wa);
    Toggle(line_series, name, value == 1);
}

// Works like SetSeriesKind: the list holds the right-axis names, and axis 0 puts a series back on
// the left.
void TDashboardChart::SetSeriesAxis(std::string_view name, int axis) {
    if (axis != 0 && axis != 1) throw Exception(ChartLabel() + ": SetSeriesAxis – oś caLeft albo caRight."_wa);
    Toggle(right_series, name, axis == 1);
}

// Validate later requires each dashed name to be a line series too, so this call may come before
// or after SetSeriesKind.
void TDashboardChart::SetSeriesLine(std::string_view name, int style) {
    if (style != 0 && style != 1) throw Exception(ChartLabel() + ": SetSeriesLine – styl slSolid albo slDashed."_wa);
    Toggle(dashed_series, name, style == 1);
}

// Unlike the other per-series setters, this one edits the stored series object, so AddSeries must
// have run first. It cuts the closing brace and appends the format key with a new brace, which is
// possible because the object is flat text.
void TDashboardChart::SetSeriesFormat(std::string_view name, int value) {
    if (value < 0 || value >= kFormatCount)
        throw Exception(ChartLabel() + ": SetSeriesFormat – nieznany format "_wa + IntToStr(value) +
                        " (użyj stałej df...)."_wa);
    // The prefix includes the closing quote and comma of the name, so looking for SUM does not hit
    // a series called SUMA.
    const std::string prefix = SeriesPrefix(name);
    auto it = std::find_if(series.begin(), series.end(), [&](const std::string& s) { return s.starts_with(prefix); });
    if (it == series.end())
        throw Exception(ChartLabel() + ": SetSeriesFormat – nie ma serii „"_wa + std::string(name) +
                        "” (najpierw AddSeries z tą kolumną)."_wa);
    // A second format would put the same key into the object twice. Quotes inside a column or
    // caption are escaped, so such text cannot be mistaken for this key.
    if (it->find("\"format\":") != std::string::npos)
        throw Exception(ChartLabel() + ": SetSeriesFormat – seria „"_wa + std::string(name) + "” ma już format."_wa);
    *it = it->substr(0, it->size() - 1) + ",\"format\":" + JsonStr(FormatWord(value)) + "}";
}

// A separate flag records that labels are wanted, because both -1 (automatic) and 0 are valid
// formats and neither could mean "off".
void TDashboardChart::SetValueLabels(int value) {
    if (value < -1 || value >= kFormatCount)
        throw Exception(ChartLabel() + ": SetValueLabels – nieznany format "_wa + IntToStr(value) +
                        " (użyj dfAuto albo stałej df...)."_wa);
    value_labels = true;
    value_label_format = value;
}

// The style is later an index into kChangeWords in AppendJson, so the range 0 to 2 must match that
// table; 0 means no labels and writes no key.
void TDashboardChart::SetChangeLabels(int style) {
    if (style < 0 || style > 2)
        throw Exception(ChartLabel() + ": SetChangeLabels – styl csArc, csAbove albo csNone."_wa);
    change_labels = style;
}

void TDashboardChart::SetDecimals(int count, int minimum) {
    CheckDecimals(ChartLabel(), count, minimum);
    decimals = count;
    decimals_min = minimum;
}

bool TDashboardChart::HasSeries(std::string_view name) const {
    const std::string prefix = SeriesPrefix(name);
    return std::any_of(series.begin(), series.end(), [&](const std::string& s) { return s.starts_with(prefix); });
}

// Throws on the first broken rule. The general rules come first; those after the early return
// concern only charts with line or right-axis series.
void TDashboardChart::Validate() {
    TDashboardColored::Validate();
    const std::string l = ChartLabel();
    auto fail = [&](const std::string& text) { throw Exception(l + text); };
    const bool one_series_kind = kind >= kPie && kind <= kFunnelBar;
    if (source_key.empty()) fail(": brak źródła danych."_wa);
    if (category.empty()) fail(": brak kolumny osi X (SetCategory)."_wa);
    if (series.empty() && series_from.empty()) fail(": brak serii (AddSeries albo SetSeriesFrom)."_wa);
    // Kinds 0, 1 and 3 are columns, line and stacked; the forecast below is narrower and leaves
    // stacked out.
    if ((!goal.empty() || trend) && kind != 0 && kind != 1 && kind != 3)
        fail(": SetGoal i SetTrend działają na ckColumns, ckLine i ckStacked."_wa);
    if (!forecast.empty() && kind != 0 && kind != 1) fail(": SetForecast działa na ckColumns i ckLine."_wa);
    if ((value_labels || change_labels != 0) && kind != 0)
        fail(": SetValueLabels i SetChangeLabels działają tylko na ckColumns."_wa);
    if (!series_colors.empty() && one_series_kind)
        fail(
            ": kołowy, pierścień i lejek mają kolory kategorii – SetSeriesColor nie dotyczy (kolor z danych: "
            "SetColorFrom)."_wa);
    if (one_series_kind && (series.size() > 1 || !series_from.empty()))
        fail(
            ": kołowy, pierścień i lejek mają jedną serię (jedno AddSeries, bez SetSeriesFrom) – kategorie to "
            "wycinki / etapy."_wa);
    if (!dashed_series.empty() && line_series.empty())
        fail(": SetSeriesLine dotyczy serii-linii – najpierw SetSeriesKind(..., ckLine)."_wa);
    // Nothing below applies without line or right-axis series. Dashed names cannot slip through
    // here, because the check above has already thrown if they exist without any line.
    if (line_series.empty() && right_series.empty()) return;
    if (kind != 0) fail(": SetSeriesKind i SetSeriesAxis działają tylko na ckColumns (słupki z liniami)."_wa);
    // Series made by SetSeriesFrom get their names from the data, so HasSeries could not confirm
    // the listed names.
    if (!series_from.empty())
        fail(": SetSeriesKind i SetSeriesAxis wymagają serii z AddSeries (nie SetSeriesFrom)."_wa);
    if (compare) fail(": SetSeriesKind i SetSeriesAxis nie łączą się z SetCompare."_wa);
    for (const auto& n : line_series)
        if (!HasSeries(n)) fail(": SetSeriesKind – nie ma serii „"_wa + n + "” (podaj kolumnę z AddSeries)."_wa);
    for (const auto& n : right_series)
        if (!HasSeries(n)) fail(": SetSeriesAxis – nie ma serii „"_wa + n + "” (podaj kolumnę z AddSeries)."_wa);
    for (const auto& n : dashed_series)
        if (!Contains(line_series, n))
            fail(": SetSeriesLine – seria „"_wa + n + "” nie jest linią (najpierw SetSeriesKind(..., ckLine))."_wa);
    // Each right-axis name was found above and is listed once, so with distinct series columns the
    // sizes tell whether one stays on the left. Series A and B with both on the right give 2 >= 2
    // and fail.
    if (right_series.size() >= series.size())
        fail(": co najmniej jedna seria musi zostać na lewej osi (SetSeriesAxis)."_wa);
    // The goal, forecast and trend are reckoned from the first series, so only series.front() has
    // to be on the left axis; later ones may be on the right.
    if (goal.empty() && forecast.empty() && !trend) return;
    for (const auto& n : right_series)
        if (series.front().starts_with(SeriesPrefix(n)))
            fail(
                ": cel, prognoza i trend liczą się z pierwszej serii na lewej osi – pierwsza seria nie może być "
                "na prawej (SetSeriesAxis)."_wa);
}

void TDashboardChart::AppendJson(std::string& f) {
    // The buffer may already hold other output. The keys are appended after this mark, and
    // CloseJsonAt puts the braces around that part alone.
    const size_t start = f.size();
    AppendTileJson(f, "chart");
    JsonAddRaw(f, "kind", JsonStr(ChartKindWord(kind)));
    JsonAddStr(f, "centerText", center_text);
    JsonAddStr(f, "category", category);
    if (!series.empty()) {
        // The entries are complete JSON objects, so they are copied as they are; encoding them
        // again would turn them into strings.
        JsonAddArray(f, "series", series, [](std::string& out, const std::string& s) { out += s; });
    }
    if (!series_from.empty()) {
        std::string from;
        JsonAddRaw(from, "column", JsonStr(series_from));
        JsonAddRaw(from, "value", JsonStr(series_from_value));
        JsonAddRaw(f, "seriesFrom", JsonObject(from));
    }
    JsonAddTrue(f, "compare", compare);
    if (label_chars > 0) JsonAddInt(f, "labelChars", label_chars);
    if (format != 0) JsonAddStr(f, "format", FormatWord(format));
    // Here 0 is a format that gets written and a negative value means unset, whereas for the main
    // format above 0 is the default and is left out.
    if (category_format >= 0) JsonAddStr(f, "catFormat", FormatWord(category_format));
    JsonAddStr(f, "compareCaption", compare_caption);
    if (!goal.empty()) JsonAddRaw(f, "goal", goal);
    JsonAddStr(f, "goalCaption", goal_caption);
    JsonAddStr(f, "forecast", forecast);
    JsonAddStr(f, "forecastCaption", forecast_caption);
    JsonAddTrue(f, "trend", trend);
    if (!series_colors.empty()) JsonAddRaw(f, "seriesColors", JsonObject(series_colors));
    if (!line_series.empty()) JsonAddRaw(f, "seriesKinds", NameObject(line_series, "line"));
    if (!right_series.empty()) JsonAddRaw(f, "seriesAxis", NameObject(right_series, "right"));
    if (!dashed_series.empty()) JsonAddRaw(f, "seriesLines", NameObject(dashed_series, "dash"));
    if (value_labels)
        JsonAddRaw(f, "valueLabels", JsonStr(value_label_format < 0 ? "auto" : FormatWord(value_label_format)));
    static const char* const kChangeWords[] = {"", "arc", "above"};
    if (change_labels > 0) JsonAddRaw(f, "changeLabels", JsonStr(kChangeWords[change_labels]));
    JsonAddDecimals(f, decimals, decimals_min);
    // A chart passes no comparison column, so its colour rules go out as they were stored.
    f += WriteColorJson({});
    CloseJsonAt(f, start, '{', '}');
}

}  // namespace orvix::dashboards
