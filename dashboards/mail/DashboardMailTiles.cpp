// The e-mail form of the data tiles: KPI cards in rows of at most four, charts (HTML bars), tables,
// lists, gauges and stacked bars. Each writes at most a few dozen rows; sums, maxima and totals
// are taken over all rows of the data.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "dashboards/format/DashFormat.h"
#include "dashboards/mail/DashboardChartPng.h"
#include "dashboards/mail/DashboardMailRender.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "platform/service/EventLog.h"
#include "platform/text/Escape.h"
#include "service/helpers/ConversionUtils.h"

namespace orvix::dashboards::mail {

namespace {

// The KPI card compares against this code to state gaps and changes in points (pkt) instead of
// relative percent.
constexpr int kPercentFormat = 2;
// Field kinds with their own e-mail handling. Check and progress cells are drawn from the cell's
// number; icon and stack fields have no form here, so tables drop the column and lists skip the
// field.
constexpr int kCheckField = 6, kProgressField = 3, kIconField = 7, kStackField = 8;
// Among the HTML bars these two kinds differ only in the text: each value also carries its share
// of the total.
constexpr int kPieChart = 5, kDonutChart = 6;
// Limits on the rows written, not on the rows read: chart totals and table sums still run past
// them, and a note under the tile gives the number left out.
constexpr int kMailChartCategories = 25, kMailTableRows = 30, kMailListRows = 20;

// In the default rounding mode halves go to the even neighbour: 62.5 gives 62 and 63.5 gives 64.
int RoundEven(double x) { return static_cast<int>(std::nearbyint(x)); }

// The number of a cell; 0 for a missing column or row.
double CellNumber(const TDashTable* table, int column, int row = 0) {
    // A negative column is how a failed name lookup arrives here, so callers can pass the result
    // of ColumnIndex without testing it first.
    if (!table || column < 0 || row >= table->RowCount()) return 0;
    return table->CellFloat(row, column);
}

// Missing counts as null, so an unknown column is shown the same way as an empty cell. The order
// of the tests matters: IsNull is reached only with a table, a column and a row that exist.
bool CellIsNull(const TDashTable* table, int column, int row = 0) {
    return !table || column < 0 || row >= table->RowCount() || table->IsNull(row, column);
}

// Null, missing and empty text all come back as "", so callers that show them differently must
// also pass CellIsNull to the formatter.
std::string CellText(const TDashTable* table, int column, int row = 0) {
    return CellIsNull(table, column, row) ? std::string() : table->Cell(row, column);
}

// The column by name, or the fallback when the name is not found.
int ColumnOr(const TDashTable& table, std::string_view name, int fallback) {
    // An empty name means the setting was not made and goes straight to the fallback. The fallback
    // itself is not checked against the column count; callers that ask for the column's type do
    // that themselves.
    const int column = name.empty() ? -1 : table.ColumnIndex(name);
    return column >= 0 ? column : fallback;
}

// An empty result has two causes: no rule matched, or the matching rule's colour was refused by
// DataColor. WriteMailList has to tell them apart and matches the rules again for that.
std::string TextColorOf(const TMailRules& rules, const TDashTable* table, int row, double x) {
    const int rule = MatchMailRule(rules, table, row, x);
    return rule < 0 ? std::string() : DataColor(rules[static_cast<size_t>(rule)].color, false);
}

// A number of the goal or maximum setting: a quoted column name reads row 0 of that column.
double SettingNumber(std::string_view json_value, const TDashTable* table) {
    // Zero stands for "no goal": an empty setting, text that is not a number and a column without
    // a value all end there.
    if (json_value.empty()) return 0;
    if (json_value.front() == '"') {
        // The quoted name is wrapped in a one-field object so that the JSON reader removes the
        // quotes and escapes: "plan" in quotes becomes {"v":"plan"} and is read back as plan.
        const std::string column = JsonFieldText("{\"v\":" + std::string(json_value) + "}", "v");
        return table ? CellNumber(table, table->ColumnIndex(column)) : 0;
    }
    double x = 0;
    return TryStrToFloatDot(json_value, x) ? x : 0;
}

}  // namespace

// The tile's own caption wins. Otherwise the first filter of kind 7 in effect decides, and later
// ones are not looked at. Because it reads the filters, the result depends on which section is
// being rendered.
std::string MailRender::KpiCompareCaption(const TDashboardTile& tile) const {
    std::string caption = tile.EffectiveCompareCaption();
    if (!caption.empty()) return caption;
    for (const TDashboardFilter* f : filters)
        if (f->kind == 7) return f->compare == 1 ? std::string("vs poprz. okres") : std::string("r/r");
    return "r/r";
}

// ---- KPI --------------------------------------------------------------------------------------
void MailRender::WriteMailKpiRow() {
    // Writes the collected tiles in groups of up to four, each group a table of its own: nine
    // tiles give rows of 4, 4 and 1. With an empty list nothing is written, not even the spacer.
    size_t next = 0;
    while (next < kpi_row.size()) {
        const size_t n = std::min<size_t>(kpi_row.size() - next, 4);
        MailRowOpen();
        b.Append(kTable);
        b.Append("><tr>");
        for (size_t i = 0; i < n; ++i) {
            b.Append("<td valign=\"top\" width=\"");
            // Whole percents: three cards get 33 each, and a single card gets 100.
            b.AppendInt(static_cast<int64_t>(100 / n));
            b.Append("%\" style=\"padding:0 ");
            // The gap between cards is right padding inside the cell, left out on the last card so
            // that the row ends flush with the page.
            b.Append(i + 1 < n ? "8px" : "0");
            b.Append(" 0 0;\">");
            WriteMailKpi(*kpi_row[next + i]);
            b.Append("</td>");
        }
        b.Append("</tr></table>");
        MailRowClose();
        MailSpacer(10);
        next += n;
    }
    // The list holds plain pointers to tiles that were waiting for their row. Without the clear,
    // the next call would write the same cards again.
    kpi_row.clear();
}

// The shown text comes from a fixed value or from row 0 of the tile's data. With a fixed value the
// table stays null, so the parts that need a column (badge, comparison, colour column) drop out
// through their own null tests.
void MailRender::WriteMailKpi(TDashboardKpi& tile) {
    const TDashTable* table = nullptr;
    std::string text;
    bool is_null = false, is_number = false;
    if (tile.fixed_given) {
        is_number = IsNumericVariant(tile.fixed_value);
        text = is_number ? FloatToStrDot(tile.fixed_value.AsDouble()) : VariantText(tile.fixed_value);
    } else {
        table = MailTileTable(tile);
        if (!table) {
            // A tile without a source gets a shared table that holds only an error text, so it
            // takes the same path as a query that failed. It is built once and only read
            // afterwards.
            static const TDashTable kNoSource = [] {
                TDashTable t;
                t.ErrorText = "Brak źródła „”."_wa;
                return t;
            }();
            table = &kNoSource;
        }
        // The error card is complete in itself and returns before any cell is read: title, error
        // text, card closed.
        if (!table->ErrorText.empty()) {
            MailCardOpen({});
            b.Append("<div style=\"font-size:12px;color:#5a6477;\">");
            MailEscape(ExpandFilterPlaceholders(tile.title));
            b.Append("</div>");
            MailError(table->ErrorText);
            MailCardClose();
            return;
        }
        // Without a named column the first one is used. A name that is not found gives a negative
        // index, which the lines below turn into a null, non-numeric value.
        const int column = tile.value_column.empty() ? 0 : table->ColumnIndex(tile.value_column);
        is_null = CellIsNull(table, column);
        is_number = column >= 0 && column < table->ColumnCount() && table->IsNumberColumn(column);
        text = CellText(table, column);
    }
    // This number serves the arithmetic only (rules, goal, comparison), while the card shows the
    // text. Null and text that does not parse both count as 0.
    const double value = is_null ? 0 : StrToFloatDotDef(text, 0);

    FormattedValue shown = FormatValue(text, is_null, is_number, true, tile.format);
    // A fixed number of decimals replaces just the number part; the unit chosen by FormatValue
    // stays. It applies to formats 0, 2 and 3 only, so other formats keep their own rounding.
    if (!is_null && is_number && tile.decimals >= 0 && (tile.format == 0 || tile.format == 2 || tile.format == 3))
        shown.value = FormatDecimals(tile.decimals, tile.decimals_min, value);
    // The flag separates "not set" from "set to nothing": a unit given as empty text removes the
    // one the format supplied.
    if (tile.unit_given) shown.unit = tile.unit;

    std::string word, label;
    // Two exclusive ways to a colour: rules tested on the value, or a word read from a column.
    // When a colour column is set the rules are ignored, even if the value is fixed and there is
    // no row to read.
    if (tile.color_from.empty()) {
        if (!tile.color_rules.empty()) {
            const TMailRules rules = ParseMailRules(tile.color_rules, table);
            const int rule = MatchMailRule(rules, table, 0, value);
            if (rule >= 0) {
                word = rules[static_cast<size_t>(rule)].color;
                label = rules[static_cast<size_t>(rule)].label;
            }
        }
    } else if (table) {
        word = CellText(table, table->ColumnIndex(tile.color_from));
        if (!tile.color_label.empty()) label = CellText(table, table->ColumnIndex(tile.color_label));
    }
    // The strong shade colours the card and the other shade the value. If the word is not a usable
    // colour, strong is empty, the value takes the default dark blue and the label at the end of
    // the card is left out.
    const std::string strong = DataColor(word, true);
    const std::string value_color = strong.empty() ? std::string("#0b1f55") : DataColor(word, false);
    MailCardOpen(strong);

    b.Append("<div style=\"font-size:12px;color:#5a6477;\">");
    MailEscape(ExpandFilterPlaceholders(tile.title));
    b.Append("</div>");
    if (!tile.subtitle.empty()) {
        b.Append("<div style=\"font-size:11px;color:#8a94a6;\">");
        MailEscape(ExpandFilterPlaceholders(tile.subtitle));
        b.Append("</div>");
    }
    TileFilterLine(tile);

    // The badge depends on a count in row 0: zero, negative, null and missing all hide it.
    if (!tile.badge_column.empty() && table && CellNumber(table, table->ColumnIndex(tile.badge_column)) > 0) {
        b.Append(
            "<div style=\"margin-top:4px;\"><span style=\"font-size:11px;font-weight:bold;padding:1px 6px;"
            "border-radius:8px;");
        if (tile.badge_color == 3)
            b.Append("background:#e6f4ea;color:#1c7c3a;\">&#10003; ");
        else if (tile.badge_color == 5)
            b.Append("background:#fbe7e6;color:#b3261e;\">&#9888; ");
        else
            b.Append("background:#fdf0e1;color:#8a4a0a;\">! ");
        ExpandCellTemplate(b, tile.badge_template, table, true, 0);
        b.Append("</span></div>");
    }

    b.Append("<div style=\"font-size:26px;font-weight:bold;color:");
    b.Append(value_color);
    b.Append(";line-height:1.2;padding:4px 0 2px;\">");
    MailEscape(shown.value);
    if (!shown.unit.empty()) {
        b.Append("<span style=\"font-size:13px;font-weight:normal;color:#5a6477;\">&nbsp;");
        MailEscape(shown.unit);
        b.Append("</span>");
    }
    b.Append("</div>");

    const double goal = SettingNumber(tile.goal, table);
    // Testing for zero both skips a missing goal and protects the division below.
    if (goal != 0) {
        b.Append("<div style=\"font-size:12px;color:#5a6477;\">");
        // Value 45 against goal 60 gives 75, and the bar turns green from 100 on. The unrounded
        // figure goes to the bar.
        const double p = value / goal * 100;
        MailProgressBar(p >= 100 ? "#2e9d57" : "#1f6fc5", 5, p);
        // For a percentage the distance to the goal is a plain difference in points: goal 95 and
        // value 92.5 read as 2.5 pkt missing. Other formats state the share of the goal reached
        // instead.
        if (tile.format == kPercentFormat) {
            b.Append("cel <b>");
            MailEscape(FormatValueText(FloatToStrDot(goal), false, true, kPercentFormat));
            b.Append("</b> · "_w);
            if (goal <= value) {
                b.Append("<span style=\"color:#1c7c3a;\">&#10003; osiągnięty</span>"_wa);
            } else {
                b.Append("<span style=\"color:#b3261e;\">brakuje ");
                MailEscape(FormatFixed(1, goal - value));
                b.Append(" pkt</span>");
            }
        } else {
            b.Append("<b>");
            MailEscape(FormatFixed(0, p));
            b.Append("%</b> celu · "_w);
            MailEscape(FormatValueText(FloatToStrDot(goal), false, true, tile.format));
        }
        // Reached only without a goal, so a card shows either its goal or its comparison and sub
        // text, not both.
        b.Append("</div>");
    } else if ((!tile.previous_column.empty() && table) || !tile.sub.empty()) {
        b.Append("<div style=\"font-size:12px;color:#5a6477;\">");
        bool written = false;
        if (!tile.previous_column.empty() && table) {
            const int column = table->ColumnIndex(tile.previous_column);
            const double m = CellNumber(table, column);
            // A previous value of zero is treated like a missing one, since a relative change from
            // zero has no meaning and would divide by zero.
            if (CellIsNull(table, column) || m == 0) {
                b.Append("<span style=\"color:#8a94a6;\">— "_wa);
                MailEscape(KpiCompareCaption(tile) + ": brak danych");
                b.Append("</span>");
            } else {
                const bool percent = tile.format == kPercentFormat;
                // Dividing by the absolute value keeps the sign of the change right for negative
                // figures: from -50 to -25 is 25 / 50, or +50%. For percentages 12 to 14 is simply
                // 2 points.
                const double h = percent ? value - m : (value - m) / std::fabs(m) * 100;
                // The colour says whether the change is welcome, the arrow only which way it went.
                // With lower_is_better a fall of 3 is green with a down arrow. No change counts as
                // a rise.
                const bool good = (h >= 0) != tile.lower_is_better;
                b.Append("<span style=\"color:");
                b.Append(good ? "#1c7c3a" : "#b3261e");
                b.Append(";font-weight:bold;\">");
                b.Append(h >= 0 ? "&#9650; " : "&#9660; ");
                // The sign is already carried by the arrow, so the number is written without it.
                MailEscape(FormatFixed(1, std::fabs(h)) + (percent ? " pkt" : "%"));
                b.Append("</span> ");
                MailEscape(KpiCompareCaption(tile));
            }
            written = true;
        }
        if (!tile.sub.empty()) {
            // The separator is needed only when the comparison came before the sub text.
            if (written) b.Append(" · "_w);
            ExpandCellTemplate(b, ExpandFilterPlaceholders(tile.sub), table, true, 0);
        }
        b.Append("</div>");
    }
    // The label explains the colour, so it is written only when that colour was accepted and used.
    if (!strong.empty() && !label.empty()) {
        b.Append("<div style=\"font-size:11px;color:");
        b.Append(value_color);
        b.Append(";padding-top:2px;\">&#9632; ");
        MailEscape(label);
        b.Append("</div>");
    }
    MailCardClose();
}

// ---- Chart ------------------------------------------------------------------------------------
bool MailRender::WriteChartPicture(const TDashboardChart& tile, const std::vector<std::string>& labels,
                                   const std::vector<MailSeries>& series, const std::vector<int>& category_colors) {
    // Without a hook the caller falls back to HTML bars, so false is a normal outcome and not an
    // error.
    const auto& hook = Hooks().DashboardChartPngHook;
    if (!hook) return false;
    TDashboardChartImage image;
    image.kind = tile.kind;
    image.format = tile.format;
    image.categories = labels;
    // The setting is a fragment of name and colour pairs led by one separator character. Dropping
    // that character and adding braces makes it an object in which a colour can be looked up by
    // series name.
    const std::string named_colors =
        "{" + (tile.series_colors.empty() ? std::string() : tile.series_colors.substr(1)) + "}";
    for (size_t i = 0; i < series.size(); ++i) {
        // Colours are settled from weakest to strongest: the palette, which repeats after six (the
        // seventh series gets colour 1 again), then the pale tone for the second series of a
        // comparison, then a colour set by name.
        std::string color = PaletteColor(static_cast<int>(i % 6) + 1);
        if (i == 1 && tile.compare) color = "#b7cdea";
        const std::string word = JsonFieldText(named_colors, series[i].name);
        if (const std::string strong = DataColor(word, true); !word.empty() && !strong.empty()) color = strong;
        image.series.push_back({series[i].caption, HexToColor(color)});
    }
    // Must come before the loop below, which writes into the per-series arrays by index.
    image.SetSize(static_cast<int>(series.size()), static_cast<int>(labels.size()));
    const bool from_mode = !tile.series_from.empty();
    for (size_t i = 0; i < series.size(); ++i) {
        image.values[i] = series[i].values;
        image.nulls[i] = series[i].nulls;
        // Here the series names come from the data, so the settings that mark lines and the right
        // axis by column name are not applied.
        if (from_mode) continue;
        image.is_line[i] =
            std::find(tile.line_series.begin(), tile.line_series.end(), series[i].name) != tile.line_series.end();
        image.is_right[i] =
            std::find(tile.right_series.begin(), tile.right_series.end(), series[i].name) != tile.right_series.end();
    }
    image.category_colors = category_colors;
    double goal = 0;
    // Only a goal given as a number is drawn. A quoted column name, which a KPI accepts, is passed
    // over here.
    if (!tile.goal.empty() && tile.goal.front() != '"' && TryStrToFloatDot(tile.goal, goal)) {
        image.has_goal = true;
        image.goal = goal;
        image.goal_label = tile.goal_caption.empty() ? std::string("cel") : tile.goal_caption;
    }
    // Horizontal bars need height per category: 10 categories give 310 pixels. The cap of 600
    // takes effect from 22 categories on, where the sum would be 622.
    if (tile.kind == ckBars || tile.kind == ckFunnelBar) image.height = 26 * static_cast<int>(labels.size()) + 50;
    image.height = std::min(image.height, 600);
    // The hook draws into this file, so the name has to exist before the call and the file has to
    // be removed again if the drawing fails.
    const std::string file = MailImageFile(".png");
    bool drawn = false;
    try {
        drawn = hook(image, file);
    } catch (const std::exception&) {
        // A chart that cannot be drawn is shown as bars; the administrator learns why.
        LogSwallowed("Wykres e-mail „"_wa + tile.title + "”"_wa);
        drawn = false;
    }
    // A failed attempt may leave a partial file that the page would not refer to. Nothing has been
    // written to the page yet, so the caller can go on with the bars.
    if (!drawn) {
        RemoveMailFile(file);
        return false;
    }
    // Width and height are read after the hook has run, from the same image object it was given.
    WriteMailImage(file, "image/png", image.width, tile.title, image.height);
    return true;
}

// Brings both data layouts to one form, labels plus series with one value per label, then tries
// the picture and falls back to HTML bars. Everything after the branches relies on each series
// being exactly as long as the labels.
void MailRender::WriteMailChart(const TDashboardChart& tile, const TDashTable& table) {
    using Series = MailSeries;
    const int category = ColumnOr(table, tile.category, 0);
    // The bound is needed because the fallback column 0 does not exist in a table without columns.
    const bool category_number = category < table.ColumnCount() && table.IsNumberColumn(category);
    std::vector<std::string> labels;
    std::vector<Series> series;
    const int rows = table.RowCount();
    // Long layout: each row names its category and its series. The first pass collects both in
    // order of appearance and notes their positions per row; the second adds up the values, once
    // the number of categories is known.
    if (!tile.series_from.empty()) {
        const int from = table.ColumnIndex(tile.series_from);
        const int value = table.ColumnIndex(tile.series_from_value);
        std::vector<std::string> keys;
        std::vector<int> row_category(static_cast<size_t>(rows)), row_series(static_cast<size_t>(rows));
        for (int r = 0; r < rows; ++r) {
            const std::string key = CellText(&table, category, r);
            auto at = std::find(keys.begin(), keys.end(), key);
            if (at == keys.end()) at = keys.insert(keys.end(), key);
            row_category[static_cast<size_t>(r)] = static_cast<int>(at - keys.begin());
            const std::string name = CellText(&table, from, r);
            auto s = std::find_if(series.begin(), series.end(), [&](const Series& x) { return x.name == name; });
            // Inserting can move the elements of the vector, which is why rows remember positions
            // and not pointers.
            if (s == series.end()) s = series.insert(series.end(), Series{name, name, -1, {}, {}});
            row_series[static_cast<size_t>(r)] = static_cast<int>(s - series.begin());
        }
        for (const std::string& key : keys)
            labels.push_back(FormatValueText(key, false, category_number, tile.category_format));
        // Cells start as zero and null, so a pair of category and series that no row mentions
        // stays a gap and not a real zero.
        for (Series& s : series) {
            s.values.assign(keys.size(), 0);
            s.nulls.assign(keys.size(), true);
        }
        for (int r = 0; r < rows; ++r) {
            Series& s = series[static_cast<size_t>(row_series[static_cast<size_t>(r)])];
            const size_t c = static_cast<size_t>(row_category[static_cast<size_t>(r)]);
            // Rows with the same category and series are added together: 10 and 5 for one pair
            // give 15.
            s.values[c] += CellNumber(&table, value, r);
            s.nulls[c] = false;
        }
    } else {
        // Wide layout: each series is a column and each row a category, so equal category names
        // stay separate entries here.
        for (const std::string& object : tile.series) {
            Series s;
            s.name = JsonFieldText(object, "column");
            s.caption = JsonFieldText(object, "label");
            if (s.caption.empty()) s.caption = s.name;
            // A column that is not found keeps its series, filled with zeros that are all marked
            // null.
            s.column = table.ColumnIndex(s.name);
            series.push_back(s);
        }
        // With no series set, each numeric column except the category becomes one.
        if (series.empty())
            for (int c = 0; c < table.ColumnCount(); ++c)
                if (c != category && table.IsNumberColumn(c))
                    series.push_back(Series{table.ColumnName(c), table.ColumnName(c), c, {}, {}});
        for (int r = 0; r < rows; ++r)
            labels.push_back(FormatValueText(CellText(&table, category, r), CellIsNull(&table, category, r),
                                             category_number, tile.category_format));
        for (Series& s : series)
            for (int r = 0; r < rows; ++r) {
                s.values.push_back(CellNumber(&table, s.column, r));
                s.nulls.push_back(CellIsNull(&table, s.column, r));
            }
    }
    // Stops here because the code below reads series[0] without a further check.
    if (series.empty() || labels.empty()) {
        MailNote("Brak danych.");
        return;
    }
    // Category colours from the rules on the first series.
    std::vector<int> category_colors(labels.size(), -1);
    if (!tile.color_rules.empty()) {
        const TMailRules rules = ParseMailRules(tile.color_rules, &table);
        for (size_t i = 0; i < labels.size(); ++i) {
            const int rule = MatchMailRule(rules, &table, static_cast<int>(i), series[0].values[i]);
            // A category without a match keeps -1, which the bars below read as the first palette
            // colour.
            if (rule < 0) continue;
            const std::string strong = DataColor(rules[static_cast<size_t>(rule)].color, true);
            if (!strong.empty()) category_colors[i] = HexToColor(strong);
        }
    }
    if (WriteChartPicture(tile, labels, series, category_colors)) return;

    const Series& first = series[0];
    // The bars show the first series only. Starting the maximum at zero means that data with no
    // positive value draws no bars, and the total covers categories beyond the written limit too.
    double max = 0, total = 0;
    for (size_t j = 0; j < labels.size(); ++j) {
        max = std::max(max, first.values[j]);
        total += first.values[j];
    }
    const bool round_chart = tile.kind == kPieChart || tile.kind == kDonutChart;
    b.Append(kTable);
    b.Append(">");
    for (size_t j = 0; j < labels.size() && j < static_cast<size_t>(kMailChartCategories); ++j) {
        const double v = first.values[j];
        const FormattedValue f = FormatValue(FloatToStrDot(v), first.nulls[j], true, true, tile.format);
        std::string text = f.value;
        // The non-breaking space keeps the number and its unit on one line.
        if (!f.unit.empty()) text += std::string(1, kNbsp) + f.unit;
        // With a total of 120 a value of 30 gets " (25%)". A total of zero or less has no
        // meaningful shares, so none are written.
        if (round_chart && total > 0) text += " (" + FormatFixed(0, v / total * 100) + "%)";
        const std::string color =
            category_colors[j] < 0 ? PaletteColor(1) : "#" + IntToHex(static_cast<int32_t>(category_colors[j]), 6);
        // Width is relative to the largest value: 50 against 80 is 62.5, written as 62. Negative
        // values get no bar, only their text.
        const int w = max > 0 && v > 0 ? RoundEven(v / max * 100) : 0;
        b.Append("<tr><td style=\"");
        b.Append(kFont);
        b.Append("font-size:12px;color:#5a6477;width:30%;padding:2px 8px 2px 0;\">");
        MailEscape(labels[j]);
        b.Append("</td><td style=\"padding:2px 0;\">");
        // A bar that rounds to zero is left out altogether, but its cell stays so that the columns
        // line up.
        if (w > 0) {
            b.Append("<table role=\"presentation\" width=\"");
            b.AppendInt(w);
            b.Append("%\" cellpadding=\"0\" cellspacing=\"0\" border=\"0\"><tr><td style=\"background:");
            b.Append(color);
            b.Append(";height:12px;font-size:0;line-height:0;\">&nbsp;</td></tr></table>");
        }
        b.Append("</td><td align=\"right\" style=\"");
        b.Append(kFont);
        b.Append("font-size:12px;color:#0b1f55;width:120px;padding-left:8px;white-space:nowrap;\">");
        MailEscape(text);
        b.Append("</td></tr>");
    }
    b.Append("</table>");
    // The note gives the remainder: 40 categories leave 15 unmentioned.
    if (labels.size() > static_cast<size_t>(kMailChartCategories))
        MailNote("… i "_wa + IntToStr(static_cast<int64_t>(labels.size()) - kMailChartCategories) +
                 " kolejnych pozycji – całość w pełnej wersji pulpitu."_wa);
    if (series.size() > 1) MailNote("Seria: " + first.caption + " – pozostałe w pełnej wersji pulpitu."_wa);
}

// ---- Table ------------------------------------------------------------------------------------
void MailRender::WriteMailTable(const TDashboardTable& tile, const TDashTable& table) {
    // The defaults describe a plain column: data -1 is a name not found in the data, which still
    // gets its heading and empty cells.
    struct Column {
        std::string caption;
        int data = -1, kind = 0, format = -1, decimals = -1, decimals_min = -1;
        bool sum = false, number = false;
        TMailRules rules;
        double total = 0;
    };
    std::vector<Column> columns;
    for (const TDashboardColumn* c : tile.columns) {
        if (c->kind == kIconField || c->kind == kStackField) continue;
        Column col;
        col.caption = c->title.empty() ? c->column : c->title;
        col.data = table.ColumnIndex(c->column);
        col.kind = c->kind;
        col.format = c->format;
        col.decimals = c->decimals;
        col.decimals_min = c->decimals_min;
        col.sum = c->sum;
        col.rules = ParseMailRules(c->color_rules, &table);
        columns.push_back(std::move(col));
    }
    // Asks for the tile's own list and not the resolved one, so a tile whose columns were all
    // skipped above does not suddenly show the whole table. Binary columns are left out of the
    // automatic choice.
    if (tile.columns.empty())
        for (int c = 0; c < table.ColumnCount(); ++c)
            if (table.ColumnType(c) != "binary") {
                Column col;
                col.caption = table.ColumnName(c);
                col.data = c;
                columns.push_back(std::move(col));
            }
    bool any_sum = false;
    for (Column& col : columns) {
        // Done after both ways of filling the list, so that configured and automatic columns are
        // aligned by the same test.
        col.number = col.data >= 0 && table.IsNumberColumn(col.data);
        any_sum = any_sum || col.sum;
    }
    b.Append(kTable);
    b.Append(" style=\"border-collapse:collapse;\"><tr>");
    for (const Column& col : columns) {
        b.Append("<th align=\"");
        b.Append(col.number ? "right" : "left");
        b.Append("\" style=\"");
        b.Append(kFont);
        b.Append("font-size:11px;font-weight:bold;color:#5a6477;padding:4px 6px;border-bottom:1px solid #e6ebf2;\">");
        MailEscape(col.caption);
        b.Append("</th>");
    }
    b.Append("</tr>");
    const int rows = table.RowCount();
    for (int r = 0; r < rows; ++r) {
        // Sums come before the row limit, and the limit continues instead of breaking: with 100
        // rows, 30 are written and all 100 are added. Null cells add 0.
        for (Column& col : columns)
            if (col.sum) col.total += CellNumber(&table, col.data, r);
        if (r >= kMailTableRows) continue;
        b.Append("<tr>");
        for (const Column& col : columns) {
            const double x = CellNumber(&table, col.data, r);
            b.Append("<td align=\"");
            b.Append(col.number ? "right" : "left");
            b.Append("\" style=\"");
            b.Append(kFont);
            b.Append("font-size:12px;color:#0b1f55;padding:4px 6px;border-bottom:1px solid #e6ebf2;");
            if (!col.rules.empty()) {
                const std::string color = TextColorOf(col.rules, &table, r, x);
                // Appended after the default colour in the same style attribute, where the later
                // declaration wins.
                if (!color.empty()) {
                    b.Append("color:");
                    b.Append(color);
                    b.Append(";font-weight:bold;");
                }
            }
            b.Append("\">");
            // Any non-zero number is a tick and zero or null leaves the cell blank. Progress is
            // given as text alone, so 42 becomes "42%" without a bar.
            if (col.kind == kCheckField) {
                if (x != 0) b.Append("&#10003;");
            } else if (col.kind == kProgressField) {
                MailEscape(FormatFixed(0, x) + "%");
            } else {
                MailEscape(FormatFieldValue(CellText(&table, col.data, r), CellIsNull(&table, col.data, r), col.number,
                                            col.decimals_min, col.decimals, col.format));
            }
            b.Append("</td>");
        }
        b.Append("</tr>");
    }
    if (any_sum) {
        b.Append("<tr>");
        // Each column needs a cell here, summed or not, or the totals would slip under the wrong
        // headings. The word for the total goes into the first column only if that one has no sum
        // of its own.
        for (size_t i = 0; i < columns.size(); ++i) {
            const Column& col = columns[i];
            b.Append("<td align=\"");
            b.Append(col.sum ? "right" : "left");
            b.Append("\" style=\"");
            b.Append(kFont);
            b.Append("font-size:12px;font-weight:bold;color:#0b1f55;padding:4px 6px;\">");
            if (col.sum)
                MailEscape(FormatFieldValue(FloatToStrDot(col.total), false, true, col.decimals_min, col.decimals,
                                            col.format));
            else if (i == 0)
                b.Append("Razem");
            b.Append("</td>");
        }
        b.Append("</tr>");
    }
    b.Append("</table>");
    if (rows > kMailTableRows)
        MailNote("… i "_wa + IntToStr(rows - kMailTableRows) +
                 " kolejnych wierszy – całość w pełnej wersji pulpitu."_wa);
    // The heading row is already written at this point, so an empty table still shows its columns
    // above the note.
    if (rows == 0) MailNote("Brak danych.");
}

// ---- List -------------------------------------------------------------------------------------
void MailRender::WriteMailList(const TDashboardList& tile, const TDashTable& table) {
    struct Field {
        int data = -1, kind = 0, format = -1, decimals = -1, decimals_min = -1, color_column = -1;
        bool number = false;
        TMailRules rules;
    };
    const int label = ColumnOr(table, tile.label_column, 0);
    const int sub = tile.sub_column.empty() ? -1 : table.ColumnIndex(tile.sub_column);
    std::vector<Field> fields;
    for (const TDashboardListField* f : tile.fields) {
        Field field;
        // Icon and stack fields keep data at -1, which the row loop skips in the same way as a
        // column that was not found.
        if (f->kind != kIconField && f->kind != kStackField) field.data = table.ColumnIndex(f->column);
        field.kind = f->kind;
        field.format = f->format;
        field.decimals = f->decimals;
        field.decimals_min = f->decimals_min;
        field.color_column = f->color_from.empty() ? -1 : table.ColumnIndex(f->color_from);
        field.number = field.data >= 0 && table.IsNumberColumn(field.data);
        field.rules = ParseMailRules(f->color_rules, &table);
        fields.push_back(std::move(field));
    }
    b.Append(kTable);
    b.Append(" style=\"border-collapse:collapse;\">");
    const int rows = table.RowCount();
    for (int r = 0; r < rows && r < kMailListRows; ++r) {
        b.Append("<tr><td style=\"");
        b.Append(kFont);
        b.Append("font-size:13px;color:#0b1f55;padding:5px 0;border-bottom:1px solid #e6ebf2;\">");
        if (tile.numbered) {
            b.Append("<span style=\"color:#8a94a6;\">");
            b.AppendInt(r + 1);
            b.Append(".&nbsp;</span>");
        }
        MailEscape(FormatValueText(CellText(&table, label, r), CellIsNull(&table, label, r),
                                   label < table.ColumnCount() && table.IsNumberColumn(label), -1));
        // A null sub text leaves out its whole line instead of an empty one.
        if (sub >= 0 && !table.IsNull(r, sub)) {
            b.Append("<div style=\"font-size:11px;color:#5a6477;\">");
            MailEscape(FormatValueText(table.Cell(r, sub), false, table.IsNumberColumn(sub), -1));
            b.Append("</div>");
        }
        b.Append("</td><td align=\"right\" valign=\"top\" style=\"");
        b.Append(kFont);
        b.Append(
            "font-size:12px;color:#0b1f55;padding:5px 0 5px 8px;border-bottom:1px solid "
            "#e6ebf2;white-space:nowrap;\">");
        bool any = false;
        for (const Field& field : fields) {
            if (field.data < 0) continue;
            const double x = CellNumber(&table, field.data, r);
            std::string text;
            if (field.kind == kCheckField) {
                // Skipping before the separator is written keeps an unticked field from leaving a
                // stray gap.
                if (x == 0) continue;
                // This text is markup and is appended as it stands, so the other two branches must
                // escape theirs before the shared output below.
                text = "&#10003;";
            } else if (field.kind == kProgressField) {
                text = HtmlEscape(FormatFixed(0, x) + "%");
            } else {
                text = HtmlEscape(FormatFieldValue(CellText(&table, field.data, r), CellIsNull(&table, field.data, r),
                                                   field.number, field.decimals_min, field.decimals, field.format));
            }
            std::string color = TextColorOf(field.rules, &table, r, x);
            // The colour column is a fallback for rows where no rule matched. A rule that matched
            // but gave no usable colour still counts, and the text then keeps its default colour.
            if (color.empty() && MatchMailRule(field.rules, &table, r, x) < 0 && field.color_column >= 0)
                color = DataColor(CellText(&table, field.color_column, r), false);
            // Placed in front of each field after the first one written, so fields that were
            // skipped do not add spacing.
            if (any) b.Append("&nbsp;&nbsp; ");
            any = true;
            if (!color.empty()) {
                b.Append("<span style=\"color:");
                b.Append(color);
                b.Append(";font-weight:bold;\">");
                b.Append(text);
                b.Append("</span>");
            } else {
                b.Append(text);
            }
        }
        b.Append("</td></tr>");
    }
    b.Append("</table>");
    if (rows > kMailListRows) MailNote("… i "_wa + IntToStr(rows - kMailListRows) + " kolejnych pozycji."_wa);
    if (rows == 0) MailNote("Brak danych.");
}

// ---- Gauge and stacked bar --------------------------------------------------------------------
void MailRender::WriteMailGauge(const TDashboardGauge& tile, const TDashTable& table) {
    // Both the value and a maximum read from a column come from row 0; later rows are not used.
    const int column = ColumnOr(table, tile.value_column, 0);
    const double v = CellNumber(&table, column);
    // Without a maximum the value is taken as a percentage already, so 73 shows as 73%.
    const bool has_max = !tile.maximum.IsEmpty();
    double m = 0, p = v;
    if (has_max) {
        m = IsNumericVariant(tile.maximum) ? tile.maximum.AsDouble()
                                           : CellNumber(&table, table.ColumnIndex(VariantText(tile.maximum)));
        // With a maximum, 45 of 60 gives 75. A maximum that is zero or missing gives 0% instead of
        // dividing by zero.
        p = m != 0 ? v / m * 100 : 0;
    }
    std::string bar = "#1f6fc5", text_color, label;
    if (!tile.color_rules.empty()) {
        const TMailRules rules = ParseMailRules(tile.color_rules, &table);
        // The rules are tested on the percentage and not on the raw value, so their limits mean
        // the same whatever the maximum is.
        const int rule = MatchMailRule(rules, &table, 0, p);
        if (rule >= 0) {
            const TMailRule& r = rules[static_cast<size_t>(rule)];
            const std::string strong = DataColor(r.color, true);
            // Bar colour, text colour and label are taken together, so a label cannot appear
            // without the colour it explains.
            if (!strong.empty()) {
                bar = strong;
                text_color = DataColor(r.color, false);
                label = r.label;
            }
        }
    }
    b.Append("<div style=\"font-size:26px;font-weight:bold;color:#0b1f55;\">");
    MailEscape(FormatFixed(0, p));
    b.Append("<span style=\"font-size:14px;font-weight:normal;color:#5a6477;\">&nbsp;%</span></div>");
    MailProgressBar(bar, 8, p);
    if (!tile.sub.empty() || has_max) {
        b.Append("<div style=\"font-size:12px;color:#5a6477;\">");
        // A sub text of the tile replaces the automatic "value z maximum" line.
        if (!tile.sub.empty())
            ExpandCellTemplate(b, ExpandFilterPlaceholders(tile.sub), &table, true, 0);
        else
            MailEscape(FormatValueText(FloatToStrDot(v), false, true, tile.format) + " z " +
                       FormatValueText(FloatToStrDot(m), false, true, tile.format));
        b.Append("</div>");
    }
    if (!label.empty()) {
        b.Append("<div style=\"font-size:11px;color:");
        b.Append(text_color);
        b.Append(";\">&#9632; ");
        MailEscape(label);
        b.Append("</div>");
    }
}

// One bar with a slice per row, then a legend. The total is needed before the first slice, hence
// the separate loop over the rows.
void MailRender::WriteMailStacked(const TDashboardStacked& tile, const TDashTable& table) {
    const int label = ColumnOr(table, tile.label_column, 0);
    // Falls back to the second column, as the first is the fallback for the label.
    const int value = ColumnOr(table, tile.value_column, 1);
    const int rows = table.RowCount();
    double total = 0;
    for (int r = 0; r < rows; ++r) total += CellNumber(&table, value, r);
    // With a total of zero or less there are no shares to draw: the bar is left out here and the
    // percentages below, while the legend still lists its values.
    if (total > 0) {
        b.Append(kTable);
        b.Append(" style=\"margin:2px 0 8px;\"><tr>");
        for (int r = 0; r < rows; ++r) {
            const double share = CellNumber(&table, value, r) / total * 100;
            // Slices under one percent are dropped from the bar: with 199 and 1 the second has
            // 0.5% and appears in the legend only. Negative rows fall out by the same test.
            if (share < 1) continue;
            b.Append("<td width=\"");
            b.AppendInt(RoundEven(share));
            b.Append("%\" style=\"background:");
            // The colour follows the row number and not the count of slices drawn, so it agrees
            // with the legend even after skipped rows. From the seventh row on the colours repeat.
            b.Append(PaletteColor(r % 6 + 1));
            b.Append(";height:14px;font-size:0;line-height:0;\">&nbsp;</td>");
        }
        b.Append("</tr></table>");
    }
    b.Append(kTable);
    b.Append(">");
    // The legend covers each row, including those too small for a slice, so its values account for
    // the whole total.
    for (int r = 0; r < rows; ++r) {
        const double x = CellNumber(&table, value, r);
        b.Append("<tr><td style=\"");
        b.Append(kFont);
        b.Append("font-size:12px;color:#0b1f55;padding:2px 0;\"><span style=\"color:");
        b.Append(PaletteColor(r % 6 + 1));
        b.Append(";\">&#9632;</span>&nbsp;");
        MailEscape(CellText(&table, label, r));
        b.Append("</td><td align=\"right\" style=\"");
        b.Append(kFont);
        b.Append("font-size:12px;color:#0b1f55;padding:2px 0;white-space:nowrap;\">");
        MailEscape(FormatValueText(FloatToStrDot(x), false, true, tile.format));
        if (total > 0) {
            b.Append("<span style=\"color:#8a94a6;\">&nbsp;(");
            MailEscape(FormatFixed(0, x / total * 100) + "%");
            b.Append(")</span>");
        }
        b.Append("</td></tr>");
    }
    b.Append("</table>");
    // The note may contain filter placeholders, which are filled in before it is written.
    if (!tile.note.empty()) MailNote(ExpandFilterPlaceholders(tile.note));
}

}  // namespace orvix::dashboards::mail
