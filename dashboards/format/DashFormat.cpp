// Polish value formatting, colours and rules, templates, links, mini markdown and list parameters.
#include "dashboards/format/DashFormat.h"

#include <cmath>
#include <cstdio>

#include "platform/rtl/Ascii.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"
#include "platform/text/Escape.h"
#include "platform/text/Hex.h"
#include "service/helpers/ConversionUtils.h"
#include "service/helpers/TextBuilder.h"

namespace orvix::dashboards {

namespace {

// The order is a contract: FormatIndexOf returns a position in the FormatWord list, and FormatCell
// passes that position to FormatValue as one of these numbers. Renumbering a constant without
// moving its word would show cells in another format. kAuto shares -1 with the "not found" result
// and lands in FormatValue's default branch.
constexpr int kNumber = 0, kMoney = 1, kPercent = 2, kHours = 3, kDate = 4, kText = 5, kMonth = 6, kDay = 7,
              kDateTime = 8, kDuration = 9, kDurationMs = 10, kTime = 11, kRelative = 12, kAuto = -1;

std::string Pad2(int n) { return n < 10 && n >= 0 ? "0" + IntToStr(n) : IntToStr(n); }

// The non-breaking space keeps the number and its unit on one line when the text wraps.
std::string Nbsp(std::string_view value, std::string_view unit) {
    std::string out(value);
    out += kNbsp;
    out += unit;
    return out;
}

std::string DatePart(const IsoParts& p) { return Pad2(p.day) + "." + Pad2(p.month) + "." + IntToStr(p.year); }

// A time of 00:00 is left out, so a plain date, whose missing time parts parse as 0, and a
// timestamp at midnight both print as the date alone. Seconds are not looked at.
std::string DateTimePart(const IsoParts& p) {
    std::string out = DatePart(p);
    if (p.hour != 0 || p.minute != 0) out += " " + Pad2(p.hour) + ":" + Pad2(p.minute);
    return out;
}

// Text that is too short or not a number yields 0 rather than an error; ParseIsoParts relies on
// this and decides afterwards through ok whether the parts form a date.
int PartAt(std::string_view text, size_t first, size_t count) {
    if (first >= text.size()) return 0;
    int32_t n = 0;
    return TryStrToInt(text.substr(first, count), n) ? n : 0;
}

// The colon is allowed because template placeholders carry a format after it, as in name:format.
// The blank flag admits spaces for the double-brace templates, where the name is trimmed later.
bool IsNameChar(char c, bool blank) { return IsAsciiAlphanumeric(c) || c == '_' || c == ':' || (blank && c == ' '); }

void AppendText(TAITextBuilder& builder, std::string_view text, bool escape) {
    if (escape)
        builder.Append(HtmlEscape(text));
    else
        builder.Append(text);
}

// substr clamps to the length of text, so a text shorter than head compares unequal instead of
// reading past its end.
bool StartsWith(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }

// Each marker and the next one after it wrapped in the tags; a marker without a partner stays.
std::string WrapPairs(const std::string& text, std::string_view marker, std::string_view open, std::string_view close) {
    std::string out;
    size_t pos = 0;
    for (;;) {
        // A pair is taken only when both markers exist; otherwise the rest is copied as it stands.
        // With marker ** the text "**a** b **c" gives a bold a, then finds one marker without a
        // partner and keeps " b **c" unchanged. Searching resumes after the closing marker, so one
        // marker cannot serve two pairs.
        const size_t a = text.find(marker, pos);
        const size_t b = a == std::string::npos ? a : text.find(marker, a + marker.size());
        if (b == std::string::npos) return out + text.substr(pos);
        out += text.substr(pos, a - pos);
        out += open;
        out += text.substr(a + marker.size(), b - a - marker.size());
        out += close;
        pos = b + marker.size();
    }
}

// Turns [text](target) into a link and [[text]](target) into a button. The input must already be
// HTML-escaped, as MarkdownToMailHtml does, because text and target are placed into the markup
// without further escaping.
std::string ReplaceLinks(const std::string& p) {
    std::string out;
    size_t i = 0;
    while (i < p.size()) {
        if (p[i] != '[') {
            out += p[i++];
            continue;
        }
        const bool button = p.compare(i, 2, "[[") == 0;
        const size_t text_start = i + (button ? 2 : 1);
        const size_t text_end = p.find(']', text_start);
        const std::string_view closing = button ? "]](" : "](";
        // When the form is incomplete, only the bracket is copied and scanning goes on with the
        // next character. In "[1] [b](t)" the first bracket stays text and the second still
        // becomes a link. An empty link text counts as incomplete.
        if (text_end == std::string::npos || text_end == text_start ||
            p.compare(text_end, closing.size(), closing) != 0) {
            out += p[i++];
            continue;
        }
        const size_t target_start = text_end + closing.size();
        const size_t target_end = p.find(')', target_start);
        if (target_end == std::string::npos) {
            out += p[i++];
            continue;
        }
        const std::string text = p.substr(text_start, text_end - text_start);
        const std::string target = ClassifyLink(Trim(p.substr(target_start, target_end - target_start)));
        // An empty result from ClassifyLink means the target has no use in an e-mail, so the
        // reader gets the bare text without a link.
        if (target.empty())
            out += text;
        else if (button)
            out += "<a href=\"" + target +
                   "\" style=\"display:inline-block;background:#1f6fc5;border:solid #1f6fc5;border-width:9px 18px;"
                   "border-radius:6px;color:#ffffff;font-weight:bold;text-decoration:none;line-height:1.2;\">" +
                   text + "</a>";
        else
            out += "<a href=\"" + target + "\" style=\"color:#1f6fc5;\">" + text + "</a>";
        i = target_end + 1;
    }
    return out;
}

}  // namespace

// Formats by rounding a scaled whole number and then cutting its digits, so the output does not
// depend on the locale. FormatFixed(2, 1234.5) scales to 123450, splits into 1234 and 50, and
// gives 1 234,50 with a non-breaking space between thousands.
std::string FormatFixed(int decimals, double x) {
    // Infinity and NaN print as zero, and negative decimals count as none.
    if (!std::isfinite(x)) x = 0;
    const int places = decimals > 0 ? decimals : 0;
    long double scale = 1;
    for (int i = 0; i < places; ++i) scale *= 10;
    // Works on the absolute value, so halves round away from zero for both signs: 2.5 becomes 3
    // and -2.5 becomes -3 at zero decimals.
    const long double n = std::floor(std::fabs(static_cast<long double>(x)) * scale + 0.5L);
    char digits[8192];
    std::snprintf(digits, sizeof digits, "%.0Lf", n);
    std::string s = digits;
    while (s.size() <= static_cast<size_t>(places)) s.insert(s.begin(), '0');
    const std::string whole = s.substr(0, s.size() - static_cast<size_t>(places));
    std::string out;
    for (size_t i = 0; i < whole.size(); ++i) {
        // Counts from the right: a gap goes before each digit that has a multiple of three digits
        // from itself to the end, except before the first one.
        if (i > 0 && (whole.size() - i) % 3 == 0) out += kNbsp;
        out += whole[i];
    }
    if (places > 0) out += "," + s.substr(whole.size());
    // The sign depends on the rounded value as well, so -0.4 at zero decimals prints 0 and not -0.
    if (x < 0 && n != 0) out.insert(out.begin(), '-');
    return out;
}

// Whole values get no decimals and others exactly one: 12 stays 12, while 12.04 becomes 12,0.
std::string FormatNumberAuto(double x) { return FormatFixed(x == std::trunc(x) ? 0 : 1, x); }

// Shortens by absolute size, so negative amounts follow the same limits. 1250000 gives 1,25 mln,
// 12500 gives 13 tys. after rounding, and 9999 is still written in full. The currency is not added
// here; FormatValue returns it as the unit.
std::string FormatMoneyShort(double x) {
    if (std::fabs(x) >= 1000000) return Nbsp(FormatFixed(2, x / 1000000), "mln");
    if (std::fabs(x) >= 10000) return Nbsp(FormatFixed(0, x / 1000), "tys.");
    return FormatNumberAuto(x);
}

std::string FormatAxisNumber(double x) {
    if (std::fabs(x) >= 1000000) return FormatNumberAuto(x / 1000000) + " mln";
    if (std::fabs(x) >= 1000) return FormatNumberAuto(x / 1000) + "k";
    return FormatNumberAuto(x);
}

// Rounds to decimals places, then strips trailing zeros down to min_decimals. With 2 and 0, 12
// goes from 12,00 to 12; with 2 and 1, 12.5 gives 12,5. A negative min_decimals, or one not below
// decimals, switches the stripping off.
std::string FormatDecimals(int decimals, int min_decimals, double x) {
    std::string s = FormatFixed(decimals, x);
    if (min_decimals >= 0 && min_decimals < decimals) {
        int removed = 0;
        // The limit on removed zeros protects the whole part: 100 with two decimals loses two
        // zeros after the comma and none before it.
        while (removed < decimals - min_decimals && !s.empty() && s.back() == '0') {
            s.pop_back();
            ++removed;
        }
        // The comma goes only when the entire fraction was removed, which needs min_decimals to be
        // 0.
        if (removed == decimals && !s.empty() && s.back() == ',') s.pop_back();
    }
    return s;
}

// Shows the largest unit and at most one smaller unit, leaving out a smaller unit that is zero.
// The rest is cut off, not rounded: 3725 seconds gives 1 h 2 min, and 90000 gives 1 dzień 1 h.
std::string FormatDuration(double seconds) {
    const double b = std::fabs(seconds);
    const int64_t whole = static_cast<int64_t>(b);
    std::string out;
    if (b < 60) {
        // Below a minute, whole seconds have no decimals, fractions under ten seconds have two and
        // larger ones have one: 5, then 5,25, then 12,3 for 12.34.
        out = Nbsp(FormatFixed(b == std::floor(b) ? 0 : b < 10 ? 2 : 1, b), "s");
    } else if (b < 3600) {
        out = Nbsp(IntToStr(whole / 60), "min");
        if (whole % 60 > 0) out += " " + Nbsp(IntToStr(whole % 60), "s");
    } else if (b < 86400) {
        out = Nbsp(IntToStr(whole / 3600), "h");
        if (whole % 3600 / 60 > 0) out += " " + Nbsp(IntToStr(whole % 3600 / 60), "min");
    } else {
        const int64_t days = whole / 86400;
        out = Nbsp(IntToStr(days), days == 1 ? "dzień"_w : "dni"_w);
        if (whole % 86400 / 3600 > 0) out += " " + Nbsp(IntToStr(whole % 86400 / 3600), "h");
    }
    return seconds < 0 ? "-" + out : out;
}

// Reads the parts by fixed position, as in 2024-03-05 14:30:00, so the character between date and
// time may be a space or a T. Callers must check ok before using the parts; a text shorter than
// ten characters is not accepted as a date.
IsoParts ParseIsoParts(std::string_view text) {
    IsoParts p;
    p.year = PartAt(text, 0, 4);
    p.month = PartAt(text, 5, 2);
    p.day = PartAt(text, 8, 2);
    p.hour = PartAt(text, 11, 2);
    p.minute = PartAt(text, 14, 2);
    p.second = PartAt(text, 17, 2);
    p.ok = text.size() >= 10 && text[4] == '-' && p.year > 0 && p.month >= 1 && p.month <= 12 && p.day > 0;
    return p;
}

// Returns value and unit separately so that a caller can place or style the unit on its own;
// FormatValueText and FormatFloatAs join them. Null and empty text become a dash without a unit,
// before any format is considered. Date formats fall back to the raw text when it does not parse.
FormattedValue FormatValue(std::string_view text, bool is_null, bool is_number, bool short_money, int format) {
    if (is_null || text.empty()) return {std::string("—"_w), {}};
    static const std::string_view kMonths[12] = {"sty", "lut", "mar", "kwi",   "maj", "cze",
                                                 "lip", "sie", "wrz", "paź"_w, "lis", "gru"};
    // Both readings are prepared up front and the format picks one; text that is no number counts
    // as 0 in the numeric formats.
    const double x = StrToFloatDotDef(text, 0);
    const IsoParts p = ParseIsoParts(text);
    const std::string raw(text);
    switch (format) {
        case kMoney:
            return {short_money ? FormatMoneyShort(x) : FormatFixed(0, x), std::string("zł"_w)};
        case kPercent:
            return {FormatFixed(1, x), "%"};
        case kHours:
            return {FormatFixed(1, x), "h"};
        case kDate:
        case kRelative:
            return {p.ok ? DatePart(p) : raw, {}};
        case kText:
            return {raw, {}};
        case kMonth:
            // The index stays in range because ok requires a month from 1 to 12.
            return {p.ok ? std::string(kMonths[p.month - 1]) + " " + IntToStr(p.year) : raw, {}};
        case kDay:
            return {p.ok ? Pad2(p.day) + "." + Pad2(p.month) : raw, {}};
        case kDateTime:
            return {p.ok ? DateTimePart(p) : raw, {}};
        case kDuration:
            return {FormatDuration(x), {}};
        case kDurationMs:
            // From 1000 ms on the value is handed over in seconds: 850 stays 850 ms, while 1500
            // becomes 1,50 s.
            return {std::fabs(x) >= 1000 ? FormatDuration(x / 1000) : Nbsp(FormatFixed(0, x), "ms"), {}};
        case kTime:
            // A bare time such as 12:34:56.789 is not a date, so its first eight characters are
            // kept, which drops the fraction.
            return {p.ok ? Pad2(p.hour) + ":" + Pad2(p.minute) + ":" + Pad2(p.second) : raw.substr(0, 8), {}};
        default:  // dfNumber, dfAuto and anything outside the formats
            if (is_number) return {FormatNumberAuto(x), {}};
            return {p.ok ? DateTimePart(p) : raw, {}};
    }
}

std::string FormatValueText(std::string_view text, bool is_null, bool is_number, int format) {
    FormattedValue v = FormatValue(text, is_null, is_number, false, format);
    return v.unit.empty() ? v.value : Nbsp(v.value, v.unit);
}

// Sends the number through its dot-decimal text so that it is formatted by the same rules as a
// table cell. Only here can short_money reach the joined form; FormatValueText always passes
// false.
std::string FormatFloatAs(int format, bool short_money, double x) {
    FormattedValue v = FormatValue(FloatToStrDot(x), false, true, short_money, format);
    return v.unit.empty() ? v.value : Nbsp(v.value, v.unit);
}

// Explicit decimals apply just to number columns in a plain numeric format. Dates, durations,
// nulls, text and a negative decimals value go to FormatValueText with its own precision. The
// units repeated below must match those in FormatValue.
std::string FormatFieldValue(std::string_view text, bool is_null, bool is_number, int min_decimals, int decimals,
                             int format) {
    const bool numeric_format =
        format == kAuto || format == kNumber || format == kMoney || format == kPercent || format == kHours;
    if (is_null || decimals < 0 || text.empty() || !is_number || !numeric_format)
        return FormatValueText(text, is_null, is_number, format);
    const std::string value = FormatDecimals(decimals, min_decimals, StrToFloatDotDef(text, 0));
    if (format == kMoney) return Nbsp(value, "zł"_w);
    if (format == kPercent) return Nbsp(value, "%");
    if (format == kHours) return Nbsp(value, "h");
    return value;
}

int FormatIndexOf(std::string_view word) {
    for (int i = 0; i < kFormatCount; ++i)
        if (word == FormatWord(i)) return i;
    return -1;
}

// A word that names no format gives the cell's text unchanged, so the dash for null appears only
// when a format is named. Escaping comes last and covers the formatted result, units included.
std::string FormatCell(const TDashTable& table, int row, int column, bool escape, std::string_view word) {
    const int format = FormatIndexOf(word);
    std::string text = format < 0 ? table.Cell(row, column)
                                  : FormatValueText(table.Cell(row, column), table.IsNull(row, column),
                                                    table.IsNumberColumn(column), format);
    return escape ? HtmlEscape(text) : text;
}

// Accepts a colour name, s1 to s6, a text starting with #, or a decimal number; anything else
// gives an empty string. The strong flag changes only neutral, ok, warn and bad or danger.
std::string ColorToHex(std::string_view word, bool strong) {
    static const char* const kPalette[6] = {"#1f6fc5", "#d9730d", "#12877f", "#7b4fc9", "#c2477f", "#7d8a1f"};
    if (word == "accent") return "#1f6fc5";
    if (word == "muted" || word == "soft") return "#8a94a6";
    if (word == "neutral") return strong ? "#b9bfca" : "#5a6477";
    if (word == "ok") return strong ? "#2e9d57" : "#1c7c3a";
    if (word == "warn") return strong ? "#e0a526" : "#8a4a0a";
    if (word == "bad" || word == "danger") return strong ? "#d64a3f" : "#b3261e";
    if (word.size() == 2 && word[0] == 's' && word[1] >= '1' && word[1] <= '6') return kPalette[word[1] - '1'];
    if (!word.empty() && word[0] == '#') return std::string(word);
    // The digit check comes before the conversion, so signs and blanks are refused too.
    if (word.empty() || word.find_first_not_of("0123456789") != std::string_view::npos) return {};
    int64_t value = 0;
    if (!TryStrToInt64(word, value)) return {};
    char hex[8];
    // The number holds red in its lowest byte: 255 gives #FF0000 and 16711680 gives #0000FF.
    // Masking each part to one byte keeps the text at seven characters, which with the terminator
    // fills the buffer exactly.
    std::snprintf(hex, sizeof hex, "#%02X%02X%02X", static_cast<unsigned>(value & 0xFF),
                  static_cast<unsigned>((value >> 8) & 0xFF), static_cast<unsigned>((value >> 16) & 0xFF));
    return hex;
}

// Skips the first character and reads up to six hex digits, first pair highest, so #FF0000 gives
// 16711680. Red is thus the high byte, while the decimal numbers read by ColorToHex have it in the
// low byte. A bad digit gives 0, the same as black.
int HexToColor(std::string_view text) {
    const std::string_view digits = text.size() > 1 ? text.substr(1, 6) : std::string_view();
    if (digits.empty()) return 0;
    int value = 0;
    for (char c : digits) {
        const int digit = HexDigitValue(c);
        if (digit < 0) return 0;
        value = value * 16 + digit;
    }
    return value;
}

// Produces one rule per text in the same order, so an index from MatchMailRule also points into
// rule_texts.
TMailRules ParseMailRules(const std::vector<std::string>& rule_texts, const TDashTable* table) {
    TMailRules rules;
    for (const std::string& text : rule_texts) {
        TMailRule r;
        r.op = JsonFieldText(text, "op");
        const std::string column = JsonFieldText(text, "column");
        if (!column.empty() && table) r.column = table->ColumnIndex(column);
        r.value = JsonFieldText(text, "value");
        // Whether the value parses as a number decides here, once, if MatchMailRule compares
        // numbers or texts.
        r.numeric = TryStrToFloatDot(r.value, r.number);
        r.color = JsonFieldText(text, "color");
        r.label = JsonFieldText(text, "label");
        rules.push_back(std::move(r));
    }
    return rules;
}

// Returns the index of the first rule that matches, or -1, so order matters. With >= 100 before >=
// 50, 120 gives 0 and 70 gives 1; in the reverse order both would give 0.
int MatchMailRule(const TMailRules& rules, const TDashTable* table, int row, double x) {
    for (size_t i = 0; i < rules.size(); ++i) {
        const TMailRule& r = rules[i];
        // A rule with its own column tests that cell of the row; without a column or a table it
        // tests x.
        const bool from_cell = r.column >= 0 && table;
        bool match = false;
        // A rule without an operator matches everything, so it works as a default and hides the
        // rules after it.
        if (r.op.empty()) {
            match = true;
        } else if (r.numeric) {
            const double d = from_cell ? table->CellFloat(row, r.column) : x;
            if (r.op == "<")
                match = d < r.number;
            else if (r.op == "<=")
                match = d <= r.number;
            else if (r.op == ">")
                match = d > r.number;
            else if (r.op == ">=")
                match = d >= r.number;
            else if (r.op == "=")
                match = d == r.number;
            else
                match = d != r.number;
        } else {
            const std::string s = from_cell ? table->Cell(row, r.column) : FloatToStrDot(x);
            // Texts know only equality and inequality; another operator with a value that is not a
            // number does not match.
            match = (r.op == "=" && s == r.value) || (r.op == "<>" && s != r.value);
        }
        if (match) return static_cast<int>(i);
    }
    return -1;
}

// Replaces {column} and {column:format} with values from the given row. The variable literal marks
// the start of text not yet written and moves only after a replacement, so rejected braces stay in
// the output as typed.
void ExpandCellTemplate(TAITextBuilder& builder, std::string_view text, const TDashTable* table, bool escape, int row) {
    size_t literal = 0, i = 0;
    while (i < text.size()) {
        if (text[i] != '{' || !table) {
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < text.size() && IsNameChar(text[j], false)) ++j;
        if (j == i + 1 || j >= text.size() || text[j] != '}') {
            ++i;
            continue;
        }
        const std::string_view name = text.substr(i + 1, j - i - 1);
        const size_t colon = name.find(':');
        const int column = table->ColumnIndex(name.substr(0, colon));
        // An unknown column or a null cell leaves the placeholder visible, unlike
        // ExpandHtmlTemplate, which removes a placeholder whose column is unknown.
        if (column < 0 || table->IsNull(row, column)) {
            ++i;
            continue;
        }
        AppendText(builder, text.substr(literal, i - literal), escape);
        builder.Append(FormatCell(*table, row, column, escape,
                                  colon == std::string_view::npos ? std::string_view() : name.substr(colon + 1)));
        i = literal = j + 1;
    }
    AppendText(builder, text.substr(literal), escape);
}

// Fills {{column}} or {{column:format}} from row 0. Triple braces insert the value without
// escaping and take no format, so a colon there belongs to the column name. The surrounding text
// is copied as it is, even when escape is set.
void ExpandHtmlTemplate(TAITextBuilder& builder, std::string_view text, const TDashTable* table, bool escape) {
    size_t literal = 0, i = 0;
    while (i < text.size()) {
        if (text.compare(i, 2, "{{") != 0) {
            ++i;
            continue;
        }
        const size_t braces = text.compare(i, 3, "{{{") == 0 ? 3 : 2;
        size_t j = i + braces;
        while (j < text.size() && IsNameChar(text[j], true)) ++j;
        size_t closing = 0;
        while (j + closing < text.size() && text[j + closing] == '}') ++closing;
        // The closing run must be as long as the opening one; {{a}}} has two against three and
        // stays literal.
        if (closing != braces) {
            i += braces;
            continue;
        }
        builder.Append(text.substr(literal, i - literal));
        const std::string name = Trim(text.substr(i + braces, j - i - braces));
        const size_t colon = braces == 2 ? name.find(':') : std::string::npos;
        const int column = table ? table->ColumnIndex(std::string_view(name).substr(0, colon)) : -1;
        // An unknown column, or no table, writes nothing, yet the placeholder is still skipped.
        if (column >= 0)
            builder.Append(
                FormatCell(*table, 0, column, escape && braces == 2,
                           colon == std::string::npos ? std::string_view() : std::string_view(name).substr(colon + 1)));
        i = literal = j + closing;
    }
    builder.Append(text.substr(literal));
}

std::string ExpandTemplate(std::string_view text, const TDashTable* table) {
    TAITextBuilder builder(static_cast<int>(text.size()) + 16);
    ExpandHtmlTemplate(builder, text, table, false);
    return builder.GetText();
}

// Returns the address to put in the link, or an empty string when there should be none. The
// lower-case copy serves the comparisons, and results keep the target's own letter case.
std::string ClassifyLink(std::string_view target) {
    const std::string lower = LowerCase(target);
    if (lower.empty() || StartsWith(lower, "goto:") || StartsWith(lower, "set:") || StartsWith(lower, "#")) return {};
    // The accepted schemes must be tested before the general check for "://", which would refuse
    // the web ones as well.
    for (const char* scheme : {"http://", "https://", "mailto:", "tel:", "cid:", "orvix://"})
        if (StartsWith(lower, scheme)) return std::string(target);
    // Any other scheme (javascript://, data://, file://...) has no place in an e-mail link; the
    // script schemes are refused without slashes too, so such a target stays text.
    if (lower.find("://") != std::string::npos) return {};
    for (const char* scheme : {"javascript:", "vbscript:", "data:", "file:"})
        if (StartsWith(lower, scheme)) return {};
    if (lower.find_first_of("/:") != std::string::npos || lower.find('.') == std::string::npos)
        return "orvix://" + std::string(target);
    return std::string(target);
}

void MarkdownToMailHtml(TAITextBuilder& builder, std::string_view text) {
    std::string all(text);
    // Line ends are unified first, because the paragraph search looks for two \n in a row and
    // would miss a blank line written with \r\n.
    for (size_t at; (at = all.find("\r\n")) != std::string::npos;) all.replace(at, 2, "\n");
    size_t pos = 0;
    while (pos <= all.size()) {
        size_t end = all.find("\n\n", pos);
        if (end == std::string::npos) end = all.size();
        const std::string paragraph = Trim(all.substr(pos, end - pos));
        pos = end + 2;
        if (paragraph.empty()) continue;
        // Escaping must precede the steps that insert tags, or it would turn those tags into
        // visible text.
        std::string p = HtmlEscape(paragraph);
        if (p.find("](") != std::string::npos) p = ReplaceLinks(p);
        p = WrapPairs(p, "**", "<b>", "</b>");
        builder.Append("<p style=\"margin:0 0 8px;\">");
        std::string lines;
        // A single line break within a paragraph becomes a <br>; blank lines have already split
        // the paragraphs.
        for (char c : p) lines += c == '\n' ? std::string("<br>") : std::string(1, c);
        builder.Append(WrapPairs(lines, "`", "<code>", "</code>"));
        builder.Append("</p>");
    }
}

// Replaces a parameter holding a list with one parameter per item. With multi_keys "ids" and the
// value "3, 7", :ids becomes :ids__0, :ids__1, and params gains the values 3 and 7. Parentheses
// are not added, so the SQL must supply them, as in IN (:ids).
std::string ExpandListParams(std::string_view sql, SqlParams& params, std::string_view multi_keys) {
    std::vector<std::string> keys;
    size_t start = 0;
    while (start <= multi_keys.size()) {
        size_t end = multi_keys.find(',', start);
        if (end == std::string_view::npos) end = multi_keys.size();
        const std::string key = AnsiUpperCase(Trim(multi_keys.substr(start, end - start)));
        if (!key.empty()) keys.push_back(key);
        start = end + 1;
    }
    auto is_key = [&keys](const std::string& name) {
        const std::string upper = AnsiUpperCase(name);
        for (const auto& k : keys)
            if (k == upper) return true;
        return false;
    };
    std::string out;
    size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        // Quoted parts are copied whole so that a colon inside them is not taken for a parameter.
        // A doubled quote needs no special case: it ends one part and starts the next. An unclosed
        // quote runs to the end.
        if (c == '\'' || c == '"') {
            size_t close = sql.find(c, i + 1);
            close = close == std::string_view::npos ? sql.size() : close + 1;
            out.append(sql.substr(i, close - i));
            i = close;
            continue;
        }
        if (c != ':') {
            out += c;
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < sql.size() && (IsNameChar(sql[j], false) || sql[j] == '$') && sql[j] != ':') ++j;
        const std::string name(sql.substr(i + 1, j - i - 1));
        std::string value = Trim(ParamValue(params, name));
        // Parameters not listed, and lists without a value, keep their single placeholder.
        if (name.empty() || !is_key(name) || value.empty()) {
            out.append(sql.substr(i, j - i));
            i = j;
            continue;
        }
        // Commas and line ends both separate items, so \r\n is reduced to one character first;
        // otherwise each line break would add an empty item.
        for (size_t at; (at = value.find("\r\n")) != std::string::npos;) value.replace(at, 2, "\n");
        size_t item_start = 0;
        int number = 0;
        while (item_start <= value.size()) {
            size_t item_end = value.find_first_of(",\r\n", item_start);
            if (item_end == std::string::npos) item_end = value.size();
            const std::string item_name = name + "__" + IntToStr(number);
            out += (number ? ", :" : ":") + item_name;
            bool known = false;
            // An item parameter that already exists keeps its value, so a list used twice in the
            // SQL shares one set of parameters.
            for (const auto& [n, v] : params) known = known || SameText(n, item_name);
            if (!known) SetParamValue(params, item_name, Trim(value.substr(item_start, item_end - item_start)));
            ++number;
            item_start = item_end + 1;
        }
        i = j;
    }
    return out;
}

}  // namespace orvix::dashboards
