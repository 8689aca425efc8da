// Polish value formatting, colour words and rules, placeholder templates, links and the mini
// markdown of the e-mail output, and the expansion of multi-value SQL parameters. Texts are
// Windows-1250; the no-break space is byte A0. Pure functions: no state, no locale.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dashboards/format/DashTable.h"
#include "dashboards/model/DashboardDefU.h"

namespace orvix {
class TAITextBuilder;
}

namespace orvix::dashboards {

inline constexpr char kNbsp = '\xA0';

// Numbers: digit groups joined by a no-break space, a decimal comma, half away from zero.
std::string FormatFixed(int decimals, double x);
std::string FormatNumberAuto(double x);
std::string FormatMoneyShort(double x);
std::string FormatAxisNumber(double x);
std::string FormatDecimals(int decimals, int min_decimals, double x);
std::string FormatDuration(double seconds);

struct IsoParts {
    bool ok = false;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
IsoParts ParseIsoParts(std::string_view text);

struct FormattedValue {
    std::string value, unit;
};
FormattedValue FormatValue(std::string_view text, bool is_null, bool is_number, bool short_money, int format);
std::string FormatValueText(std::string_view text, bool is_null, bool is_number, int format);
std::string FormatFloatAs(int format, bool short_money, double x);
std::string FormatFieldValue(std::string_view text, bool is_null, bool is_number, int min_decimals, int decimals,
                             int format);
int FormatIndexOf(std::string_view word);
std::string FormatCell(const TDashTable& table, int row, int column, bool escape, std::string_view word);

// Colours: the words of the rules and looks, "#rrggbb", or an integer with red in the low byte.
std::string ColorToHex(std::string_view word, bool strong);
int HexToColor(std::string_view text);
struct TMailRule {
    std::string op;
    int column = -1;
    std::string value;
    bool numeric = false;
    double number = 0;
    std::string color;
    std::string label;
};
using TMailRules = std::vector<TMailRule>;
TMailRules ParseMailRules(const std::vector<std::string>& rule_texts, const TDashTable* table);
int MatchMailRule(const TMailRules& rules, const TDashTable* table, int row, double x);

// Templates: {col} and {col:format} of one row; {{col:format}} escaped as asked and {{{col}}}
// always raw (a cell written as HTML on purpose), of the first row.
void ExpandCellTemplate(TAITextBuilder& builder, std::string_view text, const TDashTable* table, bool escape, int row);
void ExpandHtmlTemplate(TAITextBuilder& builder, std::string_view text, const TDashTable* table, bool escape);
std::string ExpandTemplate(std::string_view text, const TDashTable* table);

// The e-mail form of a link target: empty for in-page navigation and for schemes an e-mail
// link must not carry; "orvix://" + target for a record link.
std::string ClassifyLink(std::string_view target);
void MarkdownToMailHtml(TAITextBuilder& builder, std::string_view text);

// ":name" of a multi-value key becomes ":name__0, :name__1, ..." with the items added to params.
std::string ExpandListParams(std::string_view sql, SqlParams& params, std::string_view multi_keys);

}  // namespace orvix::dashboards
