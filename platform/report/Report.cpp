#include "platform/report/Report.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <optional>
#include <set>
#include <unordered_map>

#include "platform/report/Barcode.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"

namespace orvix::report {

using orvix::operator""_w;

namespace {

constexpr double kMmToPt = 72.0 / 25.4;
constexpr double kEps = 0.01;
// Stands for the page count until every page of the preparation exists.
constexpr std::string_view kTotalPagesMarker = "\x01TOTALPAGES\x01";
// [Page#] in a subreport printed on its parent band: its rows are laid out before the band
// knows the page each will land on.
constexpr std::string_view kPageMarker = "\x01PAGE\x01";

bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

std::string Quote(std::string_view s) { return QuotedStr(s); }

// A Pascal string literal at `at` ('' inside standing for '), read into out; the length it takes, 0 if none.
size_t ReadQuoted(std::string_view s, size_t at, std::string& out) {
    if (at >= s.size() || s[at] != '\'') return 0;
    out.clear();
    for (size_t i = at + 1; i < s.size(); ++i) {
        if (s[i] != '\'') {
            out += s[i];
            continue;
        }
        if (i + 1 < s.size() && s[i + 1] == '\'') {
            out += '\'';
            ++i;
            continue;
        }
        return i + 1 - at;
    }
    return 0;
}

// True when a translated expression is nothing but one field read, whose dataset and field it gives.
bool LoneFieldRead(std::string_view tr, std::string& data_set, std::string& field) {
    constexpr std::string_view kCall = "__Field(";
    if (tr.substr(0, kCall.size()) != kCall) return false;
    std::string d, f;
    size_t at = kCall.size(), len = ReadQuoted(tr, at, d);
    if (!len || tr.substr(at + len, 2) != ", ") return false;
    at += len + 2;
    len = ReadQuoted(tr, at, f);
    if (!len || at + len + 1 != tr.size() || tr[at + len] != ')') return false;
    data_set = std::move(d);
    field = std::move(f);
    return true;
}

std::string Trim(std::string_view s) { return std::string(TrimView(s, kLineBlanks)); }

bool IsDataBand(const Band& b) {
    return b.kind == BandKind::MasterData || b.kind == BandKind::DetailData || b.kind == BandKind::SubdetailData;
}

// Bands that flow in the page's columns; the page's own bands span the page.
bool IsColumnBand(const Band& b) {
    return b.kind != BandKind::ReportTitle && b.kind != BandKind::ReportSummary && b.kind != BandKind::PageHeader &&
           b.kind != BandKind::PageFooter && b.kind != BandKind::ColumnHeader && b.kind != BandKind::ColumnFooter;
}

// A memo's text in lines `across` points wide. A plain text that stays one line keeps none: the
// writer draws the text itself, and the report saves a line and a run per item.
void LayLines(PreparedItem& it, double across, bool wrap) {
    const ItemLook& look = it.Look();
    it.one_line = !it.html && FitsOneLine(it.text, look.font, 0, across, look.char_spacing, wrap);
    if (it.one_line)
        it.lines.clear();
    else
        it.lines = BreakLines(ParseRuns(it.text, look.font, it.html), across, look.char_spacing, wrap);
}

// A value as a check box reads it.
bool Truth(const orvix::Variant& v) {
    if (v.IsEmptyOrNull()) return false;
    if (v.IsString()) {
        std::string s = UpperCase(Trim(v.AsString()));
        return s == "1" || s == "T" || s == "TRUE" || s == "Y" || s == "TAK" || s == "-1";
    }
    try {
        return v.AsDouble() != 0;
    } catch (const orvix::Exception&) {
        // error-policy: a value that is no number is an unchecked box, as the designer shows it.
        return false;
    }
}

}  // namespace

PreparedItem::PreparedItem(const PreparedItem& o)
    : kind(o.kind),
      shape(o.shape),
      halign(o.halign),
      valign(o.valign),
      word_wrap(o.word_wrap),
      html(o.html),
      printable(o.printable),
      diagonal(o.diagonal),
      one_line(o.one_line),
      x(o.x),
      y(o.y),
      w(o.w),
      h(o.h),
      text(o.text),
      lines(o.lines),
      look_(o.look_),
      extra_(o.extra_ ? std::make_unique<ItemExtra>(*o.extra_) : nullptr) {}

PreparedItem& PreparedItem::operator=(const PreparedItem& o) {
    if (this != &o) *this = PreparedItem(o);
    return *this;
}

const ItemLook& PreparedItem::DefaultLook() {
    static const ItemLook kDefault;
    return kDefault;
}

ItemLook& PreparedItem::MutableLook() {
    if (!look_)
        look_ = std::make_shared<ItemLook>();
    else if (look_.use_count() > 1)
        look_ = std::make_shared<ItemLook>(*look_);
    return *look_;
}

void PreparedItem::ShareLook(std::vector<std::shared_ptr<ItemLook>>& recent) {
    constexpr size_t kKept = 4;  // enough for rows that take turns (a highlight on every other row)
    for (auto at = recent.rbegin(); at != recent.rend(); ++at)
        if (*at == look_ || **at == Look()) {
            look_ = *at;
            return;
        }
    if (!look_) return;
    if (recent.size() == kKept) recent.erase(recent.begin());
    recent.push_back(look_);
}

const ItemExtra& PreparedItem::Extra() const {
    static const ItemExtra kNone;
    return extra_ ? *extra_ : kNone;
}

ItemExtra& PreparedItem::MutableExtra() {
    if (!extra_) extra_ = std::make_unique<ItemExtra>();
    return *extra_;
}

// Named, not anonymous: Report::Run, declared in the header, holds these.
namespace detail {

// The current row of a dataset as it was before its cursor moved on.
class RowCursor : public DataCursor {
public:
    std::vector<std::pair<std::string, orvix::Variant>> fields;
    bool Next() override { return false; }
    bool Field(std::string_view name, orvix::Variant& value) const override {
        for (const auto& [n, v] : fields)
            if (SameText(n, name)) {
                value = v;
                return true;
            }
        return false;
    }
    bool Row(std::vector<std::pair<std::string, orvix::Variant>>& out) const override {
        out = fields;
        return true;
    }
};

// The runtime state of a template object the script reaches by name.
struct ObjState {
    std::string name;
    const View* view = nullptr;
    const Band* band = nullptr;
    std::string text;
    bool text_changed = false;
    bool visible = true;
    std::string last_text;  // what the memo showed last time (repeated values suppressed)
    bool has_last = false;
};

struct ReportState {
    int* tag;
    bool* terminated;
    std::string name;
};

// A data band with the bands that belong to it: its header and footer, the groups around it and
// the detail bands under it.
struct Section {
    const Band* data = nullptr;
    const Band* header = nullptr;
    const Band* footer = nullptr;
    std::vector<const Band*> groups;         // outermost first
    std::vector<const Band*> group_footers;  // [g] closes groups[g]; may be null
    std::deque<Section> details;
};

struct PageLayout {
    const Page* page = nullptr;
    const Band* title = nullptr;
    const Band* summary = nullptr;
    const Band* header = nullptr;
    const Band* footer = nullptr;
    const Band* column_header = nullptr;
    const Band* column_footer = nullptr;
    std::deque<Section> sections;
    bool subreport = false;  // printed only through a subreport object
};

// One aggregate call of a memo, and what it has summed so far.
struct Aggregate {
    std::string function;
    size_t expr = SIZE_MAX;  // compiled expression (not for COUNT)
    const Band* data_band = nullptr;
    int flags = 0;
    const Band* holder = nullptr;
    bool page_scope = false;  // in a page footer: the rows of each page
    double sum = 0;
    int64_t count = 0;
    orvix::Variant min, max;
    // Page footers: the values of rows on pages whose footer is still to come. A running total
    // keeps the pages already finished in sum, count, min and max.
    struct PageValue {
        size_t page = 0;
        uint64_t serial = 0;  // the placement that put the row there
        orvix::Variant value;
    };
    std::vector<PageValue> page_values;

    void Reset() {
        sum = 0;
        count = 0;
        min = max = orvix::Variant();
    }
    static bool Less(const orvix::Variant& a, const orvix::Variant& b) {
        if (a.IsString() || b.IsString()) return a.AsString() < b.AsString();
        return a.AsDouble() < b.AsDouble();
    }
    void Add(const orvix::Variant& v) {
        if (function == "COUNT") {
            ++count;
            return;
        }
        if (v.IsEmptyOrNull()) return;
        ++count;
        if (function == "SUM" || function == "AVG") {
            sum += v.AsDouble();
        } else {
            if (min.IsEmpty() || Less(v, min)) min = v;
            if (max.IsEmpty() || Less(max, v)) max = v;
        }
    }
    orvix::Variant Value() const {
        if (function == "COUNT") return orvix::Variant(static_cast<int64_t>(count));
        if (function == "SUM") return orvix::Variant(sum);
        if (function == "AVG") return orvix::Variant(count ? sum / static_cast<double>(count) : 0.0);
        const orvix::Variant& v = function == "MIN" ? min : max;
        return v.IsEmpty() ? orvix::Variant(0.0) : v;
    }
};

}  // namespace detail

using detail::Aggregate;
using detail::ObjState;
using detail::PageLayout;
using detail::ReportState;
using detail::RowCursor;
using detail::Section;

std::vector<TextPart> SplitMemoText(std::string_view text) {
    std::vector<TextPart> parts;
    std::string literal;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '[') {
            literal += text[i++];
            continue;
        }
        int depth = 0;
        bool in_string = false;
        size_t j = i;
        for (; j < text.size(); ++j) {
            char c = text[j];
            if (in_string) {
                if (c == '\'') in_string = false;
            } else if (c == '\'')
                in_string = true;
            else if (c == '[')
                ++depth;
            else if (c == ']' && --depth == 0)
                break;
        }
        if (j >= text.size()) {  // no closing bracket: the rest is text
            literal.append(text.substr(i));
            break;
        }
        if (!literal.empty()) parts.push_back({false, std::move(literal)});
        literal.clear();
        parts.push_back({true, std::string(text.substr(i + 1, j - i - 1))});
        i = j + 1;
    }
    if (!literal.empty()) parts.push_back({false, std::move(literal)});
    return parts;
}

std::string TranslateExpression(std::string_view expr, const std::vector<std::string>& data_sets,
                                const std::vector<std::string>& variables, bool whole_text) {
    static const std::pair<std::string_view, int> kSystem[] = {{"PAGE#", 0}, {"TOTALPAGES#", 1}, {"LINE#", 2}};
    // Longer names first, so that "Dane 2" is not read as "Dane" followed by text.
    std::vector<std::string> names(data_sets);
    std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
    auto system_of = [&](std::string_view s) {
        for (const auto& [n, code] : kSystem)
            if (UpperCase(s) == n) return code;
        return -1;
    };
    auto variable_of = [&](std::string_view s) -> const std::string* {
        std::string u = UpperCase(s);
        for (const auto& n : variables)
            if (!n.empty() && n[0] != ' ' && UpperCase(n) == u) return &n;
        return nullptr;
    };
    // A field reference at `at`: Data."FIELD"; gives its call and the length it takes.
    auto field_at = [&](size_t at, size_t& len) -> std::string {
        if (at > 0 && IsIdentChar(expr[at - 1])) return {};
        for (const auto& ds : names) {
            if (ds.empty() || expr.size() < at + ds.size() + 3) continue;
            if (UpperCase(expr.substr(at, ds.size())) != UpperCase(ds)) continue;
            if (expr.substr(at + ds.size(), 2) != ".\"") continue;
            size_t close = expr.find('"', at + ds.size() + 2);
            if (close == std::string_view::npos) continue;
            len = close + 1 - at;
            // The dataset by its upper-case name: the name the engine keeps its open datasets under.
            return "__Field(" + Quote(UpperCase(ds)) + ", " +
                   Quote(expr.substr(at + ds.size() + 2, close - at - ds.size() - 2)) + ")";
        }
        return {};
    };
    if (!whole_text) {
        std::string trimmed(expr);
        trimmed.erase(0, trimmed.find_first_not_of(' '));
        trimmed.erase(trimmed.find_last_not_of(' ') + 1);
        if (const std::string* v = variable_of(trimmed)) return "__Var(" + Quote(*v) + ")";
    }

    std::string out;
    size_t i = 0;
    // String literals and comments are copied as they are.
    auto copy_until = [&](size_t from, std::string_view end) {
        size_t j = expr.find(end, from);
        j = j == std::string_view::npos ? expr.size() : j + end.size();
        out.append(expr.substr(i, j - i));
        i = j;
    };
    while (i < expr.size()) {
        char c = expr[i];
        if (c == '\'') {
            copy_until(i + 1, "'");
            continue;
        }
        if (c == '{') {
            copy_until(i + 1, "}");
            continue;
        }
        if (c == '(' && i + 1 < expr.size() && expr[i + 1] == '*') {
            copy_until(i + 2, "*)");
            continue;
        }
        if (c == '/' && i + 1 < expr.size() && expr[i + 1] == '/') {
            copy_until(i + 2, "\n");
            continue;
        }
        if (c == '<') {
            size_t close = expr.find('>', i + 1);
            if (close != std::string_view::npos) {
                std::string_view inner = expr.substr(i + 1, close - i - 1);
                size_t len = 0;
                std::string call = field_at(i + 1, len);
                if (!call.empty() && len == inner.size()) {
                    out += call;
                    i = close + 1;
                    continue;
                }
                if (int code = system_of(inner); code >= 0) {
                    out += "__Sys(" + std::to_string(code) + ")";
                    i = close + 1;
                    continue;
                }
                if (const std::string* v = variable_of(inner)) {
                    out += "__Var(" + Quote(*v) + ")";
                    i = close + 1;
                    continue;
                }
            }
        }
        size_t len = 0;
        if (std::string call = field_at(i, len); !call.empty()) {
            out += call;
            i += len;
            continue;
        }
        if ((i == 0 || !IsIdentChar(expr[i - 1])) && std::isalpha(static_cast<unsigned char>(c))) {
            size_t j = i;
            while (j < expr.size() && IsIdentChar(expr[j])) ++j;
            if (j < expr.size() && expr[j] == '#') {
                if (int code = system_of(expr.substr(i, j + 1 - i)); code >= 0) {
                    out += "__Sys(" + std::to_string(code) + ")";
                    i = j + 1;
                    continue;
                }
            }
            out.append(expr.substr(i, j - i));
            i = j;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

std::vector<AggregateCall> FindAggregates(std::string_view expr, const std::vector<std::string>& bands) {
    std::vector<AggregateCall> out;
    auto is_band = [&](std::string_view s) {
        for (const auto& b : bands)
            if (SameText(b, s)) return true;
        return false;
    };
    size_t i = 0;
    while (i < expr.size()) {
        char c = expr[i];
        if (c == '\'') {
            size_t j = expr.find('\'', i + 1);
            i = j == std::string_view::npos ? expr.size() : j + 1;
            continue;
        }
        if (c == '<') {  // a field or variable reference: no call inside
            size_t j = expr.find('>', i + 1);
            if (j != std::string_view::npos && expr.substr(i + 1, j - i - 1).find('(') == std::string_view::npos) {
                i = j + 1;
                continue;
            }
        }
        if (!std::isalpha(static_cast<unsigned char>(c)) ||
            (i > 0 && (IsIdentChar(expr[i - 1]) || expr[i - 1] == '.'))) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < expr.size() && IsIdentChar(expr[j])) ++j;
        std::string name = UpperCase(expr.substr(i, j - i));
        size_t open = j;
        while (open < expr.size() && expr[open] == ' ') ++open;
        if ((name != "SUM" && name != "AVG" && name != "MIN" && name != "MAX" && name != "COUNT") ||
            open >= expr.size() || expr[open] != '(') {
            i = j;
            continue;
        }
        // The arguments, split at the commas outside brackets, strings and field names.
        std::vector<std::string> args;
        std::string arg;
        int depth = 0;
        size_t k = open + 1;
        bool closed = false;
        for (; k < expr.size(); ++k) {
            char d = expr[k];
            if (d == '\'' || d == '"') {
                size_t e = expr.find(d, k + 1);
                if (e == std::string_view::npos) e = expr.size() - 1;
                arg.append(expr.substr(k, e + 1 - k));
                k = e;
                continue;
            }
            if (d == '(') ++depth;
            if (d == ')') {
                if (depth == 0) {
                    closed = true;
                    break;
                }
                --depth;
            }
            if (d == ',' && depth == 0) {
                args.push_back(Trim(arg));
                arg.clear();
                continue;
            }
            arg += d;
        }
        if (!closed) break;
        args.push_back(Trim(arg));
        if (args.size() == 1 && args[0].empty()) args.clear();
        AggregateCall call;
        call.begin = i;
        call.end = k + 1;
        call.function = name;
        size_t band_at = 1;
        if (name == "COUNT") {
            band_at = 0;
        } else {
            if (args.empty() || args.size() > 3 ||
                ((name == "MIN" || name == "MAX") && args.size() >= 2 && !is_band(args[1]))) {
                i = j;
                continue;
            }
            call.expression = args[0];
        }
        if (args.size() > band_at) call.band = args[band_at];
        if (args.size() > band_at + 1) {
            double f = 0;
            if (ParseDesignerNumber(args[band_at + 1], f) && f >= 0 && f <= 3) call.flags = static_cast<int>(f);
        }
        out.push_back(std::move(call));
        i = k + 1;
    }
    return out;
}

std::string DisplayText(const orvix::Variant& value, DisplayKind kind, std::string_view format,
                        std::string_view decimal_separator) {
    if (value.IsEmptyOrNull()) return {};
    if (kind == DisplayKind::Text || format.empty()) return value.AsString();
    // The settings are made once (a report shows thousands of values), and copied only for a
    // decimal separator of the memo's own.
    static const orvix::TFormatSettings kPolish = orvix::TFormatSettings::Polish();
    std::optional<orvix::TFormatSettings> own;
    auto fs = [&]() -> const orvix::TFormatSettings& {
        if (decimal_separator.empty()) return kPolish;
        if (!own) {
            own = kPolish;
            own->DecimalSeparator = decimal_separator[0];
        }
        return *own;
    };
    switch (kind) {
        case DisplayKind::Numeric:
            if (format.empty()) break;
            if (format.find('%') != std::string_view::npos) return orvix::Format(format, {value}, fs());
            return orvix::FormatFloat(format, value.AsDouble(), fs());
        case DisplayKind::DateTime:
            if (format.empty()) break;
            return orvix::FormatDateTime(format, value.AsDateTime(), fs());
        case DisplayKind::Boolean: {
            size_t comma = format.find(',');
            if (comma == std::string_view::npos) break;
            bool b = value.IsString() ? !value.AsString().empty() : value.AsDouble() != 0;
            return std::string(b ? format.substr(comma + 1) : format.substr(0, comma));
        }
        case DisplayKind::Text:
            break;
    }
    return value.AsString();
}

// One preparation of one template.
struct Report::Run {
    Report& r;
    const Template& t;
    script::Engine& e;
    std::vector<std::string> data_set_names;
    std::vector<std::string> variable_names;
    std::vector<std::string> data_band_names;

    // Compiled expressions: every text is translated and compiled with the script, once.
    std::map<std::string, size_t> expr_index;  // translated expression -> compiled index
    std::vector<std::string> exprs;
    std::vector<std::string> expr_errors;
    struct Part {
        bool is_expression = false;
        std::string text;  // literal text, or the expression as written
        size_t index = 0;
        // An expression that only reads a field: its dataset (upper case) and field.
        std::string data_set, field;
    };
    std::map<const View*, std::vector<Part>> memo_parts;
    std::map<const View*, size_t> value_expr;  // bar codes and check boxes: Expression
    std::map<const Highlight*, size_t> highlight_expr;
    std::map<const Band*, size_t> condition_expr;          // group headers
    std::map<std::string, const Variable*> template_vars;  // upper-case name
    std::map<std::string, size_t> variable_expr;           // upper-case name -> compiled index
    std::set<std::string> evaluating;                      // variables being evaluated (cycles)
    orvix::Variant memo_value;                             // the memo's value for its highlights

    std::vector<Aggregate> aggregates;
    std::map<const Band*, std::vector<size_t>> aggregates_of_data;  // by data band
    std::map<const Band*, std::vector<size_t>> aggregates_held;     // by the band that shows them
    std::vector<std::pair<size_t, orvix::Variant>> pending_page_values;

    std::deque<ObjState> objects;
    std::map<const View*, ObjState*> view_state;
    std::map<const Band*, ObjState*> band_state;
    std::map<std::string, DataCursor*> cursors;  // upper-case data-set name -> current rows
    // The prepared pages outlive the template; each view's picture is copied once, and every
    // drawing of the view shares that copy.
    std::map<const std::string*, std::shared_ptr<const std::string>> pictures;
    // The looks each object's last items took: the next one shares one when it looks the same.
    std::unordered_map<const View*, std::vector<std::shared_ptr<ItemLook>>> looks;
    ReportState report_state;
    bool failed = false;
    bool stopped = false;

    std::deque<PageLayout> layouts;
    std::map<std::string, const PageLayout*> layout_by_name;  // upper-case page name
    std::map<std::string, const Band*> band_by_name;          // upper-case band name
    std::map<const Band*, const Band*> data_band_of;          // the data band a band belongs to

    // The page being filled.
    const PageLayout* layout = nullptr;
    PreparedPage* out = nullptr;
    size_t first_page = 0;
    double y = 0, bottom = 0, content_top = 0;
    const Band* page_footer = nullptr;  // the footer of the physical page
    const Band* column_footer = nullptr;
    // Subreports side by side: the pages an earlier one ran on to, up to this one, are taken
    // again by the next (SIZE_MAX: none); where the flow went on on each page after its headers.
    size_t revisit_last = SIZE_MAX;
    std::vector<double> flow_top;
    int line = 0;
    uint64_t serial = 0;  // placements so far
    // Page columns, subreports and band columns.
    std::vector<double> column_x{0};
    size_t column = 0;
    double column_top = -1, page_max_y = 0;
    double x_base = 0;
    int subreport_depth = 0, child_depth = 0;
    const Band* line_band = nullptr;
    int line_column = 0;
    double line_top = 0, line_height = 0;
    // Keeping bands together: the outermost block since its start.
    struct Keep {
        size_t page = 0, item = 0, column = 0;
        double y = 0;
        uint64_t serial = 0;
        bool moved = false;  // a block moves once: taller than a frame, it runs on over frames
    } keep;
    int keep_depth = 0;
    // Headers printed again on each new page while their data runs.
    struct Reprint {
        const Band* band = nullptr;
        uint64_t serial = 0;
        double x_base = 0;  // where its own report stands
    };
    std::vector<Reprint> reprint;
    // Headers from here on belong to the subreport running now; those before it, to the reports
    // around it.
    size_t reprint_base = 0;
    // Subreports side by side may come back to a page after it was left: its footer waits until
    // the last of them is done.
    struct DeferredFooter {
        size_t page = 0;
        const Band* footer = nullptr;  // none: the page shows no footer
        double y = 0;
    };
    int defer_footers = 0;
    std::vector<DeferredFooter> deferred_footers;
    // Subreports printed on their parent band are laid out on a page of their own first, whose
    // items then join the band; meanwhile the flow stands on `scratch_page` of the document.
    int scratch_depth = 0;
    PreparedPage* scratch_out = nullptr;
    size_t scratch_page = 0;
    // Page footers' values of rows printed there: by the item of the row (SIZE_MAX: none, at `y`).
    struct ScratchValue {
        size_t item = SIZE_MAX;
        double y = 0;
        size_t k = 0;
        orvix::Variant value;
    };
    std::vector<ScratchValue> scratch_values;

    Run(Report& report, const Template& tmpl) : r(report), t(tmpl), e(*report.engine_) {}

    void Error(std::string text) {
        if (std::find(r.errors_.begin(), r.errors_.end(), text) == r.errors_.end())
            r.errors_.push_back(std::move(text));
    }
    void Fail(std::string text) {
        Error(std::move(text));
        failed = true;
    }

    const DataSet* FindDataSet(std::string_view name) const {
        for (const auto& d : t.data_sets)
            if (UpperCase(d.name) == UpperCase(name)) return &d;
        return nullptr;
    }

    size_t AddExpression(std::string_view raw) {
        std::string tr = TranslateExpression(raw, data_set_names, variable_names);
        auto [it, added] = expr_index.emplace(tr, exprs.size());
        if (added) exprs.push_back(tr);
        return it->second;
    }

    // ---- the page structure ----

    void BuildLayouts() {
        std::set<std::string> subreport_pages;
        for (const auto& p : t.pages)
            for (const auto& b : p.bands) {
                band_by_name.emplace(UpperCase(b.name), &b);
                if (IsDataBand(b)) data_band_names.push_back(b.name);
                for (const auto& v : b.views)
                    if (v.kind == ViewKind::Subreport) subreport_pages.insert(UpperCase(v.subreport_page));
            }
        for (const auto& p : t.pages) {
            PageLayout& l = layouts.emplace_back();
            l.page = &p;
            l.subreport = subreport_pages.count(UpperCase(p.name)) > 0;
            layout_by_name.emplace(UpperCase(p.name), &l);
            std::vector<const Band*> bands;
            for (const auto& b : p.bands) bands.push_back(&b);
            std::stable_sort(bands.begin(), bands.end(), [](const Band* a, const Band* b) { return a->top < b->top; });
            std::vector<const Band*> pending_groups;
            const Band* pending_header = nullptr;
            std::vector<Section*> path;  // the open sections, master first
            for (const Band* b : bands) {
                switch (b->kind) {
                    case BandKind::ReportTitle:
                        if (!l.title) l.title = b;
                        break;
                    case BandKind::ReportSummary:
                        if (!l.summary) l.summary = b;
                        break;
                    case BandKind::PageHeader:
                        if (!l.header) l.header = b;
                        break;
                    case BandKind::PageFooter:
                        if (!l.footer) l.footer = b;
                        break;
                    case BandKind::ColumnHeader:
                        if (!l.column_header) l.column_header = b;
                        break;
                    case BandKind::ColumnFooter:
                        if (!l.column_footer) l.column_footer = b;
                        break;
                    case BandKind::Child:
                        break;  // printed after the band that names it
                    case BandKind::GroupHeader:
                        pending_groups.push_back(b);
                        break;
                    case BandKind::Header:
                        pending_header = b;
                        break;
                    case BandKind::MasterData:
                    case BandKind::DetailData:
                    case BandKind::SubdetailData: {
                        size_t level = b->kind == BandKind::MasterData ? 0 : b->kind == BandKind::DetailData ? 1 : 2;
                        if (level > path.size()) level = path.size();
                        Section s;
                        s.data = b;
                        s.header = pending_header;
                        s.groups = pending_groups;
                        s.group_footers.assign(s.groups.size(), nullptr);
                        pending_groups.clear();
                        pending_header = nullptr;
                        path.resize(level);
                        std::deque<Section>& list = level == 0 ? l.sections : path.back()->details;
                        list.push_back(std::move(s));
                        path.push_back(&list.back());
                        break;
                    }
                    case BandKind::Footer:
                        for (size_t i = path.size(); i-- > 0;)
                            if (!path[i]->footer) {
                                path[i]->footer = b;
                                path.resize(i + 1);
                                break;
                            }
                        break;
                    case BandKind::GroupFooter: {
                        bool placed = false;
                        for (size_t i = path.size(); i-- > 0 && !placed;)
                            for (size_t g = path[i]->groups.size(); g-- > 0;)
                                if (!path[i]->group_footers[g]) {
                                    path[i]->group_footers[g] = b;
                                    placed = true;
                                    break;
                                }
                        break;
                    }
                }
            }
            // The data band each band shows: what an aggregate without a band sums.
            const Band* first_data = nullptr;
            std::function<void(const Section&)> map_section = [&](const Section& s) {
                if (!first_data) first_data = s.data;
                data_band_of[s.data] = s.data;
                if (s.header) data_band_of[s.header] = s.data;
                if (s.footer) data_band_of[s.footer] = s.data;
                for (const Band* g : s.groups) data_band_of[g] = s.data;
                for (const Band* g : s.group_footers)
                    if (g) data_band_of[g] = s.data;
                for (const auto& d : s.details) map_section(d);
            };
            for (const auto& s : l.sections) map_section(s);
            for (const Band* b : bands)
                if (!data_band_of.count(b) && b->kind != BandKind::Child && first_data) data_band_of[b] = first_data;
            for (const Band* b : bands) {  // children show what their parent shows
                const Band* parent = b;
                for (int depth = 0; depth < 32 && !parent->child.empty(); ++depth) {
                    auto c = band_by_name.find(UpperCase(parent->child));
                    if (c == band_by_name.end()) break;
                    if (!data_band_of.count(c->second) && data_band_of.count(b))
                        data_band_of[c->second] = data_band_of[b];
                    parent = c->second;
                }
            }
        }
    }

    // ---- script registration and compilation ----

    void Register() {
        if (!r.engine_untouched_) e.Clear();
        r.engine_untouched_ = false;
        if (r.register_host_) r.register_host_(e);
        e.AddFunction("function __Field(const aDataSet, aField : String) : Variant", [this](script::Call& c) {
            std::string ds = c.args[0].AsString(), field = c.args[1].AsString();
            auto it = cursors.find(ds);
            if (it == cursors.end() || !it->second)
                throw script::ScriptError(std::string("Zbiór danych \""_w) + ds + "\" nie jest otwarty");
            if (!it->second->Field(field, c.result))
                throw script::ScriptError("Nie znaleziono pola \"" + field + "\" w zbiorze \"" + ds + "\"");
        });
        auto variable = [this](script::Call& c) { c.result = VariableValue(c.args[0].AsString()); };
        e.AddFunction("function __Var(const aName : String) : Variant", variable);
        e.AddFunction("function Get(const aName : String) : Variant", variable);
        e.AddFunction("function __Sys(aWhat : Integer) : Variant", [this](script::Call& c) {
            switch (c.args[0].AsInteger()) {
                case 0:  // the page being filled, which a subreport beside another may have come back to
                    if (scratch_depth > 0)
                        c.result = orvix::Variant(std::string(kPageMarker));
                    else
                        c.result = orvix::Variant(static_cast<int32_t>(CurrentPage() + 1));
                    break;
                case 1:
                    c.result = orvix::Variant(std::string(kTotalPagesMarker));
                    break;
                default:
                    c.result = orvix::Variant(static_cast<int32_t>(line));
            }
        });
        e.AddFunction("function __Agg(aIndex : Integer) : Variant", [this](script::Call& c) {
            size_t k = static_cast<size_t>(c.args[0].AsInteger());
            if (k >= aggregates.size()) throw script::ScriptError("Nieznany agregat");
            c.result = AggregateValue(aggregates[k]);
        });
        e.AddFunction("function __Value : Variant", [this](script::Call& c) { c.result = memo_value; });
        using script::ClassInfo;
        using script::Engine;
        using script::Value;
        auto state = [](Engine& en, const Value& v) { return static_cast<ObjState*>(en.Native(v)); };
        e.AddClass("TfrxComponent", "TObject", true)
            .Property("Name", "String",
                      [state](Engine& en, const Value& v, const ClassInfo&, const std::string&) {
                          return orvix::Variant(state(en, v)->name);
                      })
            .Property(
                "Visible", "Boolean",
                [state](Engine& en, const Value& v, const ClassInfo&, const std::string&) {
                    return orvix::Variant(state(en, v)->visible);
                },
                [state](Engine& en, const Value& v, const ClassInfo&, const std::string&, const orvix::Variant& x) {
                    state(en, v)->visible = x.AsBoolean();
                });
        e.AddClass("TfrxView", "TfrxComponent", true);
        e.AddClass("TfrxBand", "TfrxComponent", true);
        e.AddClass("TfrxMemoView", "TfrxView", true)
            .Property(
                "Text", "String",
                [state](Engine& en, const Value& v, const ClassInfo&, const std::string&) {
                    return orvix::Variant(state(en, v)->text);
                },
                [state](Engine& en, const Value& v, const ClassInfo&, const std::string&, const orvix::Variant& x) {
                    ObjState* s = state(en, v);
                    s->text = x.AsString();
                    s->text_changed = true;
                });
        e.AddClass("TfrxReport", "TfrxComponent", true)
            .Property(
                "Tag", "Integer",
                [](Engine& en, const Value& v, const ClassInfo&, const std::string&) {
                    return orvix::Variant(static_cast<int32_t>(*static_cast<ReportState*>(en.Native(v))->tag));
                },
                [](Engine& en, const Value& v, const ClassInfo&, const std::string&, const orvix::Variant& x) {
                    *static_cast<ReportState*>(en.Native(v))->tag = x.AsInteger();
                })
            .Property(
                "Terminated", "Boolean",
                [](Engine& en, const Value& v, const ClassInfo&, const std::string&) {
                    return orvix::Variant(*static_cast<ReportState*>(en.Native(v))->terminated);
                },
                [](Engine& en, const Value& v, const ClassInfo&, const std::string&, const orvix::Variant& x) {
                    *static_cast<ReportState*>(en.Native(v))->terminated = x.AsBoolean();
                });
        report_state = {&r.tag_, &r.terminated_, t.name};
        // The report object is not owned by the engine: a no-op deleter.
        Value rep = e.NewObject(*e.FindClass("TfrxReport"), std::shared_ptr<void>(&report_state, [](void*) {}));
        e.AddObjectVariable("Report", "TfrxReport", rep);
        for (const auto& p : t.pages)
            for (const auto& b : p.bands) {
                AddObject(b.name, "TfrxBand", nullptr, &b);
                for (const auto& v : b.views)
                    AddObject(v.name, v.kind == ViewKind::Memo ? "TfrxMemoView" : "TfrxView", &v, &b);
            }
    }

    void AddObject(const std::string& name, const char* cls, const View* v, const Band* b) {
        if (name.empty() || e.HasVariable(name)) return;
        objects.push_back({name, v, b, v ? v->text : std::string(), false, true, {}, false});
        ObjState* s = &objects.back();
        if (v)
            view_state[v] = s;
        else
            band_state[b] = s;
        script::Value obj = e.NewObject(*e.FindClass(cls), std::shared_ptr<void>(s, [](void*) {}));
        e.AddObjectVariable(name, cls, obj);
    }

    // An expression of a band's memo with its aggregate calls replaced by the engine's own.
    std::string WithAggregates(const std::string& raw, const Band& holder) {
        std::vector<AggregateCall> calls = FindAggregates(raw, data_band_names);
        if (calls.empty()) return raw;
        std::string out = raw;
        for (size_t c = calls.size(); c-- > 0;) {
            const AggregateCall& call = calls[c];
            Aggregate a;
            a.function = call.function;
            a.flags = call.flags;
            a.holder = &holder;
            a.page_scope = holder.kind == BandKind::PageFooter;
            if (!call.band.empty()) {
                auto b = band_by_name.find(UpperCase(call.band));
                if (b == band_by_name.end() || !IsDataBand(*b->second)) {
                    Fail(std::string("Nieznane pasmo danych \""_w) + call.band + "\" w [" + raw + "]");
                    continue;
                }
                a.data_band = b->second;
            } else {
                auto b = data_band_of.find(&holder);
                if (b == data_band_of.end()) {
                    Fail(std::string("Brak pasma danych dla ["_w) + raw + "]");
                    continue;
                }
                a.data_band = b->second;
            }
            if (call.function != "COUNT") a.expr = AddExpression(call.expression);
            size_t k = aggregates.size();
            aggregates.push_back(std::move(a));
            aggregates_of_data[aggregates[k].data_band].push_back(k);
            aggregates_held[&holder].push_back(k);
            out.replace(call.begin, call.end - call.begin, "__Agg(" + std::to_string(k) + ")");
        }
        return out;
    }

    // "Value" in a highlight's condition is the memo's value.
    static std::string WithMemoValue(std::string_view cond) {
        std::string out;
        for (size_t i = 0; i < cond.size();) {
            if (cond[i] == '\'') {
                size_t j = cond.find('\'', i + 1);
                j = j == std::string_view::npos ? cond.size() : j + 1;
                out.append(cond.substr(i, j - i));
                i = j;
                continue;
            }
            if (std::isalpha(static_cast<unsigned char>(cond[i])) &&
                (i == 0 || (!IsIdentChar(cond[i - 1]) && cond[i - 1] != '.'))) {
                size_t j = i;
                while (j < cond.size() && IsIdentChar(cond[j])) ++j;
                std::string_view word = cond.substr(i, j - i);
                out += SameText(word, "Value") ? std::string("__Value") : std::string(word);
                i = j;
                continue;
            }
            out += cond[i++];
        }
        return out;
    }

    std::vector<Part> CompileText(const std::string& text, const Band& holder) {
        std::vector<Part> parts;
        for (auto& part : SplitMemoText(text)) {
            if (!part.is_expression) {
                parts.push_back({false, std::move(part.text), 0});
                continue;
            }
            size_t index = AddExpression(WithAggregates(part.text, holder));
            Part& added = parts.emplace_back(Part{true, std::move(part.text), index, {}, {}});
            LoneFieldRead(exprs[index], added.data_set, added.field);
        }
        return parts;
    }

    // Every expression the template holds, compiled with the script.
    bool Compile() {
        for (const auto& d : t.data_sets) data_set_names.push_back(d.name);
        for (const auto& [name, factory] : r.data_sets_) data_set_names.push_back(name);
        for (const auto& [name, value] : r.variables_) variable_names.push_back(name);
        for (const auto& v : t.variables) {
            if (v.name.empty() || v.name[0] == ' ') continue;  // a category heading
            variable_names.push_back(v.name);
            template_vars.emplace(UpperCase(v.name), &v);
        }
        for (const auto& p : t.pages)
            for (const auto& b : p.bands) {
                if (b.kind == BandKind::GroupHeader && !b.condition.empty())
                    condition_expr[&b] = AddExpression(b.condition);
                for (const auto& v : b.views) {
                    if (v.kind == ViewKind::Memo || v.kind == ViewKind::Barcode || v.kind == ViewKind::Barcode2D)
                        memo_parts[&v] = CompileText(v.text, b);
                    if (!v.expression.empty() && v.kind != ViewKind::Memo) value_expr[&v] = AddExpression(v.expression);
                    for (const auto& h : v.highlights) highlight_expr[&h] = AddExpression(WithMemoValue(h.condition));
                }
            }
        // The template's own variables are compiled too, but a faulty one fails only where it is used.
        std::set<size_t> variable_indexes;
        for (const auto& [upper, v] : template_vars) {
            bool host = false;
            for (const auto& [name, value] : r.variables_) host = host || UpperCase(name) == upper;
            if (host) continue;
            std::string value = Trim(v->value);
            if (value.empty()) value = "''";
            size_t before = exprs.size();
            size_t index = AddExpression(value);
            if (exprs.size() > before) variable_indexes.insert(index);
            variable_expr[upper] = index;
        }
        if (failed) return false;
        if (!e.Compile(TranslateExpression(t.script, data_set_names, variable_names, true), exprs, expr_errors)) {
            Fail(std::string("Błąd kompilacji skryptu ("_w) + std::to_string(e.error().line) + ":" +
                 std::to_string(e.error().column) + "): " + e.error().message);
            return false;
        }
        for (const auto& [text, index] : expr_index)
            if (!variable_indexes.count(index) && index < expr_errors.size() && !expr_errors[index].empty())
                Fail(std::string("Błąd w wyrażeniu ["_w) + text + "]: " + expr_errors[index]);
        return !failed;
    }

    bool Call(const std::string& handler, ObjState* sender) {
        if (handler.empty() || stopped) return !stopped;
        std::vector<orvix::Variant> args;
        try {
            if (sender) args.push_back(e.GetVariable(sender->name));
            e.CallScript(handler, args);
        } catch (const orvix::Exception& ex) {
            Fail(handler + ": " + ex.Message());
            stopped = true;
        }
        if (r.terminated_) stopped = true;
        return !stopped;
    }

    orvix::Variant EvaluateIndex(size_t index, std::string_view raw) {
        if (stopped) return {};
        try {
            return e.Evaluate(index);
        } catch (const orvix::Exception& ex) {
            Fail(std::string("Błąd w wyrażeniu ["_w) + std::string(raw) + "]: " + ex.Message());
            stopped = true;
            return {};
        }
    }

    // Most memos only show a field: read it straight, as the engine's call of __Field would, with
    // the value passing the script's conversions the same way. Whatever that read cannot answer
    // (an unknown field, a closed dataset, a script stopped or watched by a hook) goes through
    // the engine, which gives its errors and runs its hooks.
    bool ReadField(const Part& part) {
        if (part.field.empty() || stopped || e.StopRequested() || e.Hooked()) return false;
        auto it = cursors.find(part.data_set);
        orvix::Variant value;
        if (it == cursors.end() || !it->second || !it->second->Field(part.field, value)) return false;
        switch (value.VarType()) {
            // These kinds come back from the script's conversions as they went in.
            case orvix::varEmpty:
            case orvix::varNull:
            case orvix::varBoolean:
            case orvix::varInteger:
            case orvix::varDouble:
            case orvix::varString:
                memo_value = std::move(value);
                break;
            default:
                memo_value = script::VariantOf(script::ValueOf(value));
        }
        return true;
    }

    // An expression the template did not hold when it was compiled (a memo text set by the script).
    orvix::Variant Evaluate(std::string_view raw) {
        std::string tr = TranslateExpression(raw, data_set_names, variable_names);
        auto it = expr_index.find(tr);
        if (it == expr_index.end()) {
            Fail(std::string("Wyrażenie ["_w) + std::string(raw) + "] nie jest znane w czasie przygotowania");
            return {};
        }
        return EvaluateIndex(it->second, raw);
    }

    orvix::Variant VariableValue(const std::string& name) {
        auto host = r.variables_.find(name);
        if (host != r.variables_.end()) return host->second;
        std::string upper = UpperCase(name);
        for (const auto& [n, v] : r.variables_)
            if (UpperCase(n) == upper) return v;
        auto it = variable_expr.find(upper);
        if (it == variable_expr.end()) throw script::ScriptError("Nieznana zmienna raportu \"" + name + "\"");
        if (it->second < expr_errors.size() && !expr_errors[it->second].empty())
            throw script::ScriptError(std::string("Błąd w zmiennej "_w) + name + ": " + expr_errors[it->second]);
        if (!evaluating.insert(upper).second)
            throw script::ScriptError(std::string("Zmienna "_w) + name + std::string(" odwołuje się do siebie"_w));
        struct Done {
            std::set<std::string>& set;
            std::string key;
            ~Done() { set.erase(key); }
        } done{evaluating, upper};
        return e.Evaluate(it->second);
    }

    // A page footer's aggregate: the rows of the page it is printed on, and for a running total
    // also those of the pages before it.
    orvix::Variant AggregateValue(const Aggregate& a) {
        if (!a.page_scope) return a.Value();
        Aggregate page;
        page.function = a.function;
        bool running = a.flags & 2;
        if (running) {
            page.sum = a.sum;
            page.count = a.count;
            page.min = a.min;
            page.max = a.max;
        }
        size_t at = CurrentPage();
        for (const auto& pv : a.page_values)
            if (pv.page == at || (running && pv.page < at)) page.Add(pv.value);
        return page.Value();
    }

    // The footer of a page is done: its rows leave the page footers' aggregates (a running total
    // keeps them in its carried sum).
    void FinishPageValues(size_t page) {
        for (auto& a : aggregates) {
            if (!a.page_scope) continue;
            auto done = std::stable_partition(a.page_values.begin(), a.page_values.end(),
                                              [&](const Aggregate::PageValue& pv) { return pv.page > page; });
            if (a.flags & 2)
                for (auto it = done; it != a.page_values.end(); ++it) a.Add(it->value);
            a.page_values.erase(done, a.page_values.end());
        }
    }

    // A row of a data band: its value goes into the aggregates that sum that band. Those of a
    // page footer wait until the row has its page.
    void AccumulateRow(const Band& data, bool visible) {
        auto it = aggregates_of_data.find(&data);
        if (it == aggregates_of_data.end()) return;
        for (size_t k : it->second) {
            Aggregate& a = aggregates[k];
            if (!visible && !(a.flags & 1)) continue;
            orvix::Variant v = a.expr == SIZE_MAX ? orvix::Variant() : EvaluateIndex(a.expr, a.function);
            if (stopped) return;
            if (a.page_scope && visible)
                pending_page_values.push_back({k, v});
            else if (a.page_scope)
                AddPageValue(k, std::move(v), SIZE_MAX, y);
            else
                a.Add(v);
        }
    }

    // A row's value for a page footer's aggregate, printed with item `item` of the page being
    // filled (SIZE_MAX: none, the row stood at `at_y`). On the page of a subreport printed on its
    // parent it waits for the page its item lands on when the parent band is placed.
    void AddPageValue(size_t k, orvix::Variant value, size_t item, double at_y) {
        if (scratch_depth > 0)
            scratch_values.push_back({item, at_y, k, std::move(value)});
        else
            aggregates[k].page_values.push_back({CurrentPage(), serial, std::move(value)});
    }

    void ResetHeld(const Band& b) {
        auto it = aggregates_held.find(&b);
        if (it == aggregates_held.end()) return;
        for (size_t k : it->second)
            if (!(aggregates[k].flags & 2) && !aggregates[k].page_scope) aggregates[k].Reset();
    }

    // ---- objects ----

    const Style* FindStyle(const std::string& name) const {
        for (const auto& s : r.extra_styles_)
            if (s.name == name) return &s;
        for (const auto& s : t.styles)
            if (s.name == name) return &s;
        return nullptr;
    }

    std::string ValueText(const View& v, const orvix::Variant& value) {
        if (v.hide_zeros && value.IsNumeric() && value.AsDouble() == 0) return {};
        try {
            return DisplayText(value, v.display_kind, v.display_format, v.decimal_separator);
        } catch (const orvix::Exception& ex) {
            Fail(std::string("Błąd formatu wartości w "_w) + v.name + ": " + ex.Message());
            return {};
        }
    }

    // The text of a memo (or of a code's data) with its expressions' values; memo_value is the
    // value of the last expression.
    std::string MemoText(const View& v, ObjState* s) {
        memo_value = orvix::Variant();
        bool changed = s && s->text_changed;
        const std::string& text = changed ? s->text : v.text;
        if (text.empty() && !v.data_field.empty()) {
            auto it = cursors.find(UpperCase(v.data_set));
            if (it != cursors.end() && it->second && it->second->Field(v.data_field, memo_value))
                return ValueText(v, memo_value);
            Fail("Nie znaleziono pola \"" + v.data_field + "\" w zbiorze \"" + v.data_set + "\"");
            return {};
        }
        std::string out;
        auto parts = memo_parts.find(&v);
        if (!changed && parts != memo_parts.end()) {
            for (const auto& part : parts->second) {
                if (!part.is_expression) {
                    out += part.text;
                    continue;
                }
                if (!ReadField(part)) memo_value = EvaluateIndex(part.index, part.text);
                if (out.empty())
                    out = ValueText(v, memo_value);
                else
                    out += ValueText(v, memo_value);
            }
            return out;
        }
        for (const auto& part : SplitMemoText(text)) {
            if (!part.is_expression) {
                out += part.text;
                continue;
            }
            memo_value = Evaluate(part.text);
            out += ValueText(v, memo_value);
        }
        return out;
    }

    // The value of a bar code or check box: its expression, else its field, else its text.
    orvix::Variant ObjectValue(const View& v, ObjState* s, bool& has) {
        has = true;
        if (auto it = value_expr.find(&v); it != value_expr.end()) return EvaluateIndex(it->second, v.expression);
        if (!v.data_field.empty()) {
            orvix::Variant value;
            auto it = cursors.find(UpperCase(v.data_set));
            if (it != cursors.end() && it->second && it->second->Field(v.data_field, value)) return value;
            Fail("Nie znaleziono pola \"" + v.data_field + "\" w zbiorze \"" + v.data_set + "\"");
            return {};
        }
        if (v.kind == ViewKind::CheckBox) {
            has = false;
            return {};
        }
        return orvix::Variant(MemoText(v, s));
    }

    // ---- bands laid out ----

    struct Laid {
        const View* view = nullptr;
        ObjState* state = nullptr;
        PreparedItem item;
        double top = 0, height = 0;                // points from the band's top
        double design_top = 0, design_height = 0;  // as designed
        double left = 0;                           // points from the band's left edge
        bool stretches = false;
        // A subreport printed on its parent band: `placeholder` stands for its object while the
        // band stretches, and the items it printed name that placeholder as their `group`.
        bool placeholder = false;
        size_t group = SIZE_MAX;
        // Rows of such a subreport counted in page footers: they count on the page this object
        // lands on. A marker draws nothing and only carries the values of rows that printed
        // nothing (hidden rows, empty bands) from where they stood.
        std::vector<std::pair<size_t, orvix::Variant>> values;
        bool marker = false;
    };
    struct BandLayout {
        std::vector<Laid> views;
        std::vector<const View*> subreports;
        double height = 0;
        bool grown = false;  // a stretching object made it taller than designed
    };

    BandLayout LayoutBand(const Band& b) {
        BandLayout lay;
        lay.height = b.height * kPxToPt;
        lay.views.reserve(b.views.size());
        for (const auto& v : b.views) {
            if (stopped) return lay;
            auto state = view_state.find(&v);
            ObjState* s = state == view_state.end() ? nullptr : state->second;
            if (s && !v.before_print.empty() && !Call(v.before_print, s)) return lay;
            if (s && !s->visible) continue;
            if (v.kind == ViewKind::Subreport) {
                if (v.print_on_parent)
                    LayoutOnParent(v, lay);
                else
                    lay.subreports.push_back(&v);
                if (stopped) return lay;
                continue;
            }
            Laid l;
            l.view = &v;
            l.state = s;
            l.left = v.left * kPxToPt;
            l.design_top = l.top = v.top * kPxToPt;
            l.design_height = l.height = v.height * kPxToPt;
            PreparedItem& it = l.item;
            ItemLook& look = it.MutableLook();
            look.name = v.name;
            it.w = v.width * kPxToPt;
            look.font = v.font;
            look.fill_color = v.fill_color;
            if (v.gradient.active || v.kind == ViewKind::Gradient) it.MutableExtra().gradient = v.gradient;
            const Frame* frame = &v.frame;
            if (!v.style.empty())
                if (const Style* st = FindStyle(v.style)) {
                    if (st->has_font) look.font = st->font;
                    if (st->fill_color >= 0) look.fill_color = st->fill_color;
                    if (st->has_frame) frame = &st->frame;
                }
            SetFrame(v, it, *frame);
            it.shape = v.shape;
            it.halign = v.halign;
            it.valign = v.valign;
            it.word_wrap = v.word_wrap;
            it.printable = v.printable;
            it.diagonal = v.diagonal;
            look.rotation = v.rotation;
            bool keep = true;
            switch (v.kind) {
                case ViewKind::Memo:
                    keep = LayoutMemo(v, s, l);
                    break;
                case ViewKind::Line:
                    it.kind = ItemKind::Line;
                    break;
                case ViewKind::Shape:
                    it.kind = ItemKind::Shape;
                    break;
                case ViewKind::Gradient:
                    it.kind = ItemKind::Gradient;
                    break;
                case ViewKind::Picture:
                    it.kind = ItemKind::Picture;
                    LayoutPicture(v, it.MutableExtra());
                    break;
                case ViewKind::Barcode:
                    LayoutBarcode(v, s, it);
                    break;
                case ViewKind::Barcode2D:
                    LayoutMatrix(v, s, it);
                    break;
                case ViewKind::CheckBox: {
                    it.kind = ItemKind::CheckBox;
                    bool has = false;
                    orvix::Variant value = ObjectValue(v, s, has);
                    ItemExtra& x = it.MutableExtra();
                    x.checked = has ? Truth(value) : v.checked;
                    x.check_color = v.check_color;
                    x.check_style = v.check_style;
                    x.uncheck_style = v.uncheck_style;
                    break;
                }
                case ViewKind::Subreport:
                    break;
            }
            if (stopped) return lay;
            if (s && !v.after_data.empty() && !Call(v.after_data, s)) return lay;
            if (!keep) continue;
            it.ShareLook(looks[&v]);
            lay.views.push_back(std::move(l));
        }
        bool on_parent = std::any_of(lay.views.begin(), lay.views.end(), [](const Laid& l) { return l.placeholder; });
        if (b.stretched || on_parent) Stretch(b, lay);
        if (on_parent)
            lay.views.erase(
                std::remove_if(lay.views.begin(), lay.views.end(), [](const Laid& l) { return l.placeholder; }),
                lay.views.end());
        return lay;
    }

    // A frame is kept only where it is drawn: lines and shapes always use its colour and width,
    // other objects its sides and shadow.
    static void SetFrame(const View& v, PreparedItem& it, const Frame& f) {
        bool drawn = v.kind == ViewKind::Line || v.kind == ViewKind::Shape || f.sides || f.shadow;
        if (drawn || it.HasExtra()) it.MutableExtra().frame = f;
    }

    void LayoutPicture(const View& v, ItemExtra& x) {
        x.picture_stretched = v.picture_stretched;
        x.picture_center = v.picture_center;
        x.picture_keep_aspect = v.picture_keep_aspect;
        if (v.picture.empty()) return;
        auto& copy = pictures[&v.picture];
        if (!copy) copy = std::make_shared<const std::string>(v.picture);
        x.picture = copy;
    }

    // A subreport printed on its parent band: its page is printed on a page of its own, as tall
    // as it needs, whose items join the band below the subreport's top, beside its left.
    void LayoutOnParent(const View& v, BandLayout& lay) {
        const PageLayout* sub = FindSubreport(v);
        if (!sub) return;
        PreparedPage scratch;
        scratch.width = out ? out->width : 0;
        scratch.height = std::numeric_limits<double>::infinity();
        // The flow of the page being filled, kept while the subreport prints.
        PreparedPage* saved_out = out;
        PreparedPage* saved_scratch = scratch_out;
        size_t saved_page = scratch_page, saved_revisit = revisit_last;
        double saved_y = y, saved_bottom = bottom, saved_top = content_top, saved_x = x_base,
               saved_column_top = column_top, saved_max = page_max_y;
        std::vector<double> saved_columns = column_x;
        size_t saved_column = column;
        const Band* saved_line = line_band;
        // The parent band's own row waits for the band's placing; the subreport's rows wait for
        // their items' pages.
        std::vector<std::pair<size_t, orvix::Variant>> saved_pending = std::move(pending_page_values);
        std::vector<ScratchValue> saved_values = std::move(scratch_values);
        pending_page_values.clear();
        scratch_values.clear();
        scratch_page = CurrentPage();
        scratch_out = out = &scratch;
        ++scratch_depth;
        y = content_top = page_max_y = 0;
        bottom = std::numeric_limits<double>::infinity();
        x_base = -layout->page->left_margin * kMmToPt;
        column_x = {0};
        column = 0;
        column_top = -1;
        line_band = nullptr;
        revisit_last = SIZE_MAX;
        ++subreport_depth;
        PrintBody(*sub);
        --subreport_depth;
        CloseLine();
        double content = std::max(y, page_max_y);
        --scratch_depth;
        out = saved_out;
        scratch_out = saved_scratch;
        scratch_page = saved_page;
        revisit_last = saved_revisit;
        y = saved_y;
        bottom = saved_bottom;
        content_top = saved_top;
        x_base = saved_x;
        column_top = saved_column_top;
        page_max_y = saved_max;
        column_x = std::move(saved_columns);
        column = saved_column;
        line_band = saved_line;
        std::vector<ScratchValue> values = std::move(scratch_values);
        scratch_values = std::move(saved_values);
        for (auto& pv : pending_page_values) saved_pending.push_back(std::move(pv));
        pending_page_values = std::move(saved_pending);
        if (stopped) return;
        Laid holder;
        holder.view = &v;
        holder.placeholder = true;
        holder.left = v.left * kPxToPt;
        holder.design_top = holder.top = v.top * kPxToPt;
        holder.design_height = v.height * kPxToPt;
        holder.height = content;
        size_t group = lay.views.size();
        lay.views.push_back(std::move(holder));
        for (auto& item : scratch.items) {
            Laid l;
            l.view = &v;
            l.group = group;
            l.left = v.left * kPxToPt + item.x;
            l.design_top = l.top = v.top * kPxToPt + item.y;
            l.design_height = l.height = item.h;
            l.item = std::move(item);
            lay.views.push_back(std::move(l));
        }
        for (auto& sv : values) {
            if (sv.item < scratch.items.size()) {
                lay.views[group + 1 + sv.item].values.push_back({sv.k, std::move(sv.value)});
                continue;
            }
            Laid m;
            m.view = &v;
            m.group = group;
            m.marker = true;
            m.design_top = m.top = v.top * kPxToPt + sv.y;
            m.values.push_back({sv.k, std::move(sv.value)});
            lay.views.push_back(std::move(m));
        }
    }

    const PageLayout* FindSubreport(const View& v) {
        auto it = layout_by_name.find(UpperCase(v.subreport_page));
        if (it == layout_by_name.end()) {
            Error("Nie znaleziono strony \"" + v.subreport_page + "\" podraportu " + v.name);
            return nullptr;
        }
        if (subreport_depth >= r.limits_.max_subreport_depth) {
            Error("Podraport " + v.name + std::string(" jest zagnieżdżony zbyt głęboko"_w));
            return nullptr;
        }
        return it->second;
    }

    bool LayoutMemo(const View& v, ObjState* s, Laid& l) {
        PreparedItem& it = l.item;
        it.kind = ItemKind::Memo;
        std::string text = MemoText(v, s);
        for (const auto& h : v.highlights) {
            auto at = highlight_expr.find(&h);
            if (at == highlight_expr.end()) continue;
            orvix::Variant c = EvaluateIndex(at->second, h.condition);
            if (stopped) return false;
            if (!Truth(c)) continue;
            if (!h.visible) return false;
            if (h.apply_font) it.MutableLook().font = h.font;
            if (h.apply_fill) it.MutableLook().fill_color = h.fill_color;
            if (h.apply_frame) SetFrame(v, it, h.frame);
        }
        if (v.suppress_repeated && s) {
            bool repeated = s->has_last && s->last_text == text;
            s->last_text = text;
            s->has_last = true;
            if (repeated) text.clear();
        }
        it.text = std::move(text);
        ItemLook& look = it.MutableLook();
        look.gap_x = v.gap_x * kPxToPt;
        look.gap_y = v.gap_y * kPxToPt;
        look.char_spacing = v.char_spacing * kPxToPt;
        look.line_height = LineHeight(look.font, v.line_spacing * kPxToPt);
        bool sideways = v.rotation == 90 || v.rotation == 270;
        double across = (sideways ? l.design_height : it.w) - 2 * look.gap_x;
        it.html = v.allow_html;
        LayLines(it, across, v.word_wrap);
        l.stretches = v.stretch != StretchMode::DontStretch && !sideways;
        return true;
    }

    void LayoutBarcode(const View& v, ObjState* s, PreparedItem& it) {
        it.kind = ItemKind::Barcode;
        bool has = false;
        orvix::Variant value = ObjectValue(v, s, has);
        if (stopped) return;
        std::string data = value.IsEmptyOrNull() ? std::string() : value.AsString();
        EncodedBarcode code;
        std::string error;
        if (!EncodeBarcode(v.barcode, data, v.calc_checksum, v.wide_bar_ratio, code, error)) {
            Error("Kod kreskowy " + v.name + ": " + error);
            return;
        }
        ItemExtra& x = it.MutableExtra();
        x.bars = std::move(code.elements);
        it.text = v.show_text ? code.text : std::string();
        x.module = v.zoom * kPxToPt;
    }

    void LayoutMatrix(const View& v, ObjState* s, PreparedItem& it) {
        it.kind = ItemKind::Matrix;
        bool has = false;
        orvix::Variant value = ObjectValue(v, s, has);
        if (stopped) return;
        std::string data = value.IsEmptyOrNull() ? std::string() : value.AsString();
        if (!r.matrix_encoder_) {
            Error("Kod 2D " + v.name + std::string(": brak kodera w tej usłudze"_w));
            return;
        }
        if (Trim(data).empty()) return;
        try {
            std::vector<std::vector<bool>> rows = r.matrix_encoder_(data, v.qr_level);
            int n = static_cast<int>(rows.size());
            int side = n + 2 * v.quiet_zone;
            ItemExtra& x = it.MutableExtra();
            x.matrix.assign(static_cast<size_t>(side) * static_cast<size_t>(side), 0);
            for (int row = 0; row < n; ++row)
                for (int col = 0; col < n && col < static_cast<int>(rows[row].size()); ++col)
                    x.matrix[static_cast<size_t>(row + v.quiet_zone) * side + col + v.quiet_zone] = rows[row][col];
            x.matrix_side = side;
            double fit = std::min(v.width, v.height) * kPxToPt / std::max(1, side);
            x.module = v.module_px > 0 ? v.module_px * v.zoom * kPxToPt : fit;
        } catch (const orvix::Exception& ex) {
            Error("Kod 2D " + v.name + ": " + ex.Message());
        }
    }

    // Stretching memos grow (or shrink) to their text, objects below them move down with them,
    // and the band takes the height its objects now need.
    // A subreport printed on the band counts as an object of its printed height, and its items
    // follow it; the band then ends where its lowest object ends, with the room designed under it,
    // so that it shrinks as well as grows. Memos stretch only in a band that stretches.
    void Stretch(const Band& b, BandLayout& lay) {
        bool any = false, on_parent = false;
        for (auto& l : lay.views) {
            if (l.placeholder) {
                any = on_parent = true;
                continue;
            }
            if (!l.stretches || !b.stretched) continue;
            const PreparedItem& it = l.item;
            double content = static_cast<double>(it.LineCount()) * it.Look().line_height + 2 * it.Look().gap_y;
            l.height = l.view->stretch == StretchMode::ActualHeight ? content : std::max(l.design_height, content);
            any = true;
        }
        if (!any) return;
        std::vector<Laid*> order;
        for (auto& l : lay.views)
            if (l.group == SIZE_MAX) order.push_back(&l);
        std::stable_sort(order.begin(), order.end(),
                         [](const Laid* a, const Laid* b) { return a->design_top < b->design_top; });
        for (Laid* below : order) {
            if (below->view->shift == ShiftMode::DontShift) continue;
            double shift = 0;
            for (Laid* above : order) {
                if (above == below || above->design_top + above->design_height > below->design_top + kEps) continue;
                if (above->design_top >= below->design_top) continue;
                double a0 = above->view->left, a1 = a0 + above->view->width;
                double b0 = below->view->left, b1 = b0 + below->view->width;
                bool overlap = a0 < b1 && b0 < a1;
                if (below->view->shift == ShiftMode::WhenOverlapped && !overlap) continue;
                shift = std::max(shift, (above->top + above->height) - (above->design_top + above->design_height));
            }
            below->top = below->design_top + shift;
        }
        for (auto& l : lay.views)
            if (l.group != SIZE_MAX) {
                const Laid& holder = lay.views[l.group];
                l.top = l.design_top + (holder.top - holder.design_top);
            }
        double delta = -1e9;
        if (on_parent) {
            double lowest = 0, designed_lowest = 0;
            for (const Laid* l : order) {
                lowest = std::max(lowest, l->top + l->height);
                designed_lowest = std::max(designed_lowest, l->design_top + l->design_height);
            }
            delta = lowest - designed_lowest;
        } else {
            for (const auto& l : lay.views)
                delta = std::max(delta, (l.top + l.height) - (l.design_top + l.design_height));
        }
        double designed = b.height * kPxToPt;
        lay.height = std::max(0.0, designed + delta);
        lay.grown = lay.height > designed + kEps;
        for (auto& l : lay.views)
            if (l.stretches && b.stretched && l.view->stretch == StretchMode::MaxHeight)
                l.height = std::max(l.height, lay.height - l.top);
    }

    // ---- pages ----

    bool AtFrameTop() const {
        double top = (column_x.size() > 1 && column_top >= 0) ? column_top : content_top;
        return y <= top + kEps;
    }
    bool FirstPage() const { return r.prepared_.pages.size() == first_page + 1; }

    bool NewPhysicalPage(bool with_header = true) {
        if (static_cast<int>(r.prepared_.pages.size()) >= r.limits_.max_pages) {
            Fail(std::string("Przekroczono liczbę stron wydruku (limit "_w) + std::to_string(r.limits_.max_pages) +
                 ")");
            stopped = true;
            return false;
        }
        const Page& p = *layout->page;
        // Pages of one report hold much the same: room for as many items as the last one saves
        // growing the list (and copying every item) a few times a page.
        size_t last_items = r.prepared_.pages.empty() ? 0 : r.prepared_.pages.back().items.size();
        r.prepared_.pages.emplace_back();
        out = &r.prepared_.pages.back();
        out->items.reserve(last_items);
        out->width = p.paper_width * kMmToPt;
        out->height = p.paper_height * kMmToPt;
        out->landscape = p.landscape;
        y = p.top_margin * kMmToPt;
        bottom = (p.paper_height - p.bottom_margin) * kMmToPt;
        page_footer = layout->footer;
        if (page_footer) bottom -= page_footer->height * kPxToPt;
        // Each column ends with its footer at the bottom, above the page footer.
        column_footer = layout->column_footer;
        if (column_footer) bottom -= column_footer->height * kPxToPt;
        column = 0;
        column_top = -1;
        page_max_y = y;
        line_band = nullptr;
        content_top = y;
        if (with_header) PrintPageHeader();
        return true;
    }

    void PrintPageHeader() {
        const Band* h = layout->header;
        if (h && !(FirstPage() && !h->print_on_first_page)) ShowNoBreak(*h, false);
        content_top = y;
        if (layout->column_header) ShowNoBreak(*layout->column_header, true);
    }

    // Where the flow stands is left as it was.
    void PrintColumnFooter() {
        if (!column_footer) return;
        double saved_y = y, saved_max = page_max_y;
        y = bottom;
        ShowNoBreak(*column_footer, true);
        y = saved_y;
        page_max_y = saved_max;
    }

    void EndPhysicalPage(bool last) {
        if (!out) return;
        CloseLine();
        PrintColumnFooter();
        size_t page = PageIndex();
        const Band* f = page_footer;
        if (f && ((last && !f->print_on_last_page) || (page == first_page && !f->print_on_first_page))) f = nullptr;
        double footer_y = bottom + (column_footer ? column_footer->height * kPxToPt : 0);
        if (defer_footers > 0 && !last) {
            deferred_footers.push_back({page, f, footer_y});
        } else {
            if (f) {
                y = footer_y;
                ShowNoBreak(*f, false);
            }
            FinishPageValues(page);
        }
        out = nullptr;
    }

    // The footers of the pages the subreports side by side have all left.
    void PrintDeferredFooters() {
        PreparedPage* saved_out = out;
        double saved_y = y, saved_max = page_max_y;
        for (const auto& d : deferred_footers) {
            if (stopped) break;
            out = &r.prepared_.pages[d.page];
            if (d.footer) {
                y = d.y;
                ShowNoBreak(*d.footer, false);
            }
            FinishPageValues(d.page);
        }
        deferred_footers.clear();
        out = saved_out;
        y = saved_y;
        page_max_y = saved_max;
    }

    void CloseLine() { line_band = nullptr; }

    size_t PageIndex() const {
        return scratch_depth > 0 ? scratch_page : static_cast<size_t>(out - r.prepared_.pages.data());
    }
    // The page being filled, or the last one between pages.
    size_t CurrentPage() const {
        if (out) return PageIndex();
        return r.prepared_.pages.empty() ? 0 : r.prepared_.pages.size() - 1;
    }

    void MarkFlowTop() {
        size_t at = PageIndex();
        if (flow_top.size() <= at) flow_top.resize(at + 1, 0);
        flow_top[at] = y;
    }

    // A subreport beside one that ran on over pages goes on where that one went on.
    bool TakeNextPage() {
        if (revisit_last == SIZE_MAX || !out || PageIndex() >= revisit_last) return false;
        CloseLine();
        size_t next = PageIndex() + 1;
        out = &r.prepared_.pages[next];
        y = next < flow_top.size() ? flow_top[next] : content_top;
        page_max_y = y;
        column = 0;
        column_top = -1;
        ReprintHeaders(UINT64_MAX, reprint_base, reprint.size());
        return true;
    }

    // The frame is full: the next column, or the next page. A block being kept together moves
    // along, unless it already starts its frame.
    void BreakPage(bool column_band) {
        if (scratch_depth > 0 || TakeNextPage()) return;
        size_t page_index = r.prepared_.pages.size() - 1;
        bool moving = keep_depth > 0 && !keep.moved && keep.page == page_index && keep.column == column &&
                      keep.y > content_top + kEps && !(column_top >= 0 && keep.y <= column_top + kEps);
        std::vector<PreparedItem> moved;
        std::vector<std::pair<size_t, Aggregate::PageValue>> moved_values;
        double moved_height = 0;
        size_t old_column = column;
        if (moving) {
            moved.assign(std::make_move_iterator(out->items.begin() + static_cast<long>(keep.item)),
                         std::make_move_iterator(out->items.end()));
            out->items.resize(keep.item);
            moved_height = y - keep.y;
            for (size_t k = 0; k < aggregates.size(); ++k) {
                auto& values = aggregates[k].page_values;
                auto split = std::stable_partition(values.begin(), values.end(),
                                                   [&](const auto& v) { return v.serial < keep.serial; });
                for (auto it = split; it != values.end(); ++it) moved_values.push_back({k, *it});
                values.erase(split, values.end());
            }
            y = keep.y;
        }
        CloseLine();
        if (column_band && column_x.size() > 1 && column + 1 < column_x.size()) {
            PrintColumnFooter();
            ++column;
            y = column_top >= 0 ? column_top : content_top;
            if (layout->column_header) ShowNoBreak(*layout->column_header, true);
        } else {
            EndPhysicalPage(false);
            if (!NewPhysicalPage()) return;
        }
        uint64_t before = moving ? keep.serial : UINT64_MAX;
        ReprintHeaders(before, 0, reprint_base);
        MarkFlowTop();
        ReprintHeaders(before, reprint_base, reprint.size());
        if (moving) {
            double dy = y - keep.y;
            double dx = column_x[column] - column_x[old_column];
            size_t first = out->items.size();
            for (auto& item : moved) {
                item.y += dy;
                item.x += dx;
                out->items.push_back(std::move(item));
            }
            keep.page = r.prepared_.pages.size() - 1;
            keep.item = first;
            keep.column = column;
            keep.y = y;
            keep.moved = true;
            y += moved_height;
            page_max_y = std::max(page_max_y, y);
            for (auto& [k, value] : moved_values) {
                value.page = PageIndex();
                aggregates[k].page_values.push_back(std::move(value));
            }
        }
    }

    // A new page whatever room is left (a band that starts a new page).
    void ForceNewPage() {
        if (scratch_depth > 0 || TakeNextPage()) return;
        EndPhysicalPage(false);
        if (!NewPhysicalPage()) return;
        ReprintHeaders(UINT64_MAX, 0, reprint_base);
        MarkFlowTop();
        ReprintHeaders(UINT64_MAX, reprint_base, reprint.size());
    }

    void BeginKeep() {
        if (keep_depth++ > 0 || !out) return;
        keep.page = r.prepared_.pages.size() - 1;
        keep.item = out->items.size();
        keep.column = column;
        keep.y = y;
        keep.serial = serial + 1;
        keep.moved = false;
    }
    void EndKeep() {
        if (keep_depth > 0) --keep_depth;
    }

    void PushReprint(const Band* b) { reprint.push_back({b, serial, x_base}); }
    void PopReprint(const Band* b) {
        for (size_t i = reprint.size(); i-- > 0;)
            if (reprint[i].band == b) {
                reprint.erase(reprint.begin() + static_cast<long>(i));
                return;
            }
    }
    // The headers [from, to) of the list that were placed before `before`, each where its own
    // report stands.
    void ReprintHeaders(uint64_t before, size_t from, size_t to) {
        std::vector<Reprint> now(reprint.begin() + static_cast<long>(std::min(from, reprint.size())),
                                 reprint.begin() + static_cast<long>(std::min(to, reprint.size())));
        double saved_x = x_base;
        for (const auto& h : now)
            if (h.serial < before) {
                x_base = h.x_base;
                ShowNoBreak(*h.band, true);
            }
        x_base = saved_x;
    }

    // `left`: the object's distance from the band's left edge, points.
    double ItemX(double left, bool column_band, double dx) const {
        return layout->page->left_margin * kMmToPt + x_base + (column_band ? column_x[column] : 0) + dx + left;
    }

    // A page with no page before it to size it (the first) makes room for as many items as the
    // part filled so far suggests for the whole page, at most four times what it holds, instead of
    // growing (and moving every item) step by step.
    void MakeRoom(size_t more, double band_top) {
        std::vector<PreparedItem>& items = out->items;
        size_t needed = items.size() + more;
        if (needed <= items.capacity() || scratch_depth > 0 || !std::isfinite(bottom)) return;
        double page_top = layout->page->top_margin * kMmToPt;
        double used = std::max(1.0, band_top - page_top), whole = std::max(used, bottom - page_top);
        auto guess = static_cast<size_t>(static_cast<double>(needed) * std::min(4.0, whole / used));
        items.reserve(std::max(needed, guess));
    }

    // Puts laid-out objects on the page with the band's top at `top`; the rows of a page
    // footer's aggregates take this page.
    // The items are moved out of the laid-out objects, which keep only their places.
    void Emit(std::vector<Laid>& views, double top, double dx, bool column_band, bool flow = true) {
        ++serial;
        MakeRoom(views.size(), top);
        size_t first = SIZE_MAX;
        for (auto& l : views) {
            size_t at = SIZE_MAX;
            if (!l.marker) {
                at = out->items.size();
                if (first == SIZE_MAX) first = at;
                PreparedItem& it = out->items.emplace_back(std::move(l.item));
                it.x = ItemX(l.left, column_band, dx);
                it.y = top + l.top;
                it.h = l.height;
                if (l.group != SIZE_MAX && scratch_depth == 0)
                    ReplaceMarker(it, kPageMarker, std::to_string(PageIndex() + 1));
            }
            for (auto& [k, value] : l.values) AddPageValue(k, std::move(value), at, top + l.top);
            l.values.clear();
        }
        if (flow) {
            for (auto& [k, value] : pending_page_values) AddPageValue(k, std::move(value), first, top);
            pending_page_values.clear();
        }
    }

    // A band where it stands, never moved to another page (page header and footer, reprinted
    // headers); what does not fit is cut.
    void ShowNoBreak(const Band& b, bool column_band) {
        if (stopped || !out) return;
        ObjState* s = band_state.count(&b) ? band_state[&b] : nullptr;
        if (!Call(b.before_print, s)) return;
        if (s && !s->visible) return;
        BandLayout lay = LayoutBand(b);
        if (stopped) return;
        double room = b.kind == BandKind::PageFooter || b.kind == BandKind::ColumnFooter ? out->height - y : bottom - y;
        if (lay.height > room + kEps) {
            Error("Pasmo " + b.name + std::string(" jest wyższe niż strona i zostało obcięte"_w));
            Clip(lay, std::max(0.0, room));
        }
        Emit(lay.views, y, 0, column_band, false);
        y += lay.height;
        page_max_y = std::max(page_max_y, y);
        AfterPrint(b, lay, s);
    }

    static void Clip(BandLayout& lay, double h) {
        std::vector<Laid> kept;
        for (auto& l : lay.views) {
            if (l.top > h || l.marker) {
                // Rows cut off still count, on this page.
                if (l.values.empty()) continue;
                l.marker = true;
                l.top = std::min(l.top, h);
                l.height = 0;
                kept.push_back(std::move(l));
                continue;
            }
            if (l.item.kind != ItemKind::Line) l.height = std::min(l.height, h - l.top);
            kept.push_back(std::move(l));
        }
        lay.views = std::move(kept);
        lay.height = h;
    }

    void AfterPrint(const Band& b, const BandLayout& lay, ObjState* s) {
        for (const auto& l : lay.views)
            if (l.state && !l.view->after_print.empty() && !Call(l.view->after_print, l.state)) return;
        Call(b.after_print, s);
        ResetHeld(b);
    }

    // A band in the flow: it starts a new page (or column) when it does not fit, or splits over
    // pages when it may.
    bool ShowBand(const Band& b, bool data_row = false) {
        if (stopped) return false;
        if (!out && !NewPhysicalPage()) return false;
        bool column_band = IsColumnBand(b);
        if (b.start_new_page && !AtFrameTop()) {
            ForceNewPage();
            if (stopped) return false;
        }
        ObjState* s = band_state.count(&b) ? band_state[&b] : nullptr;
        if (!Call(b.before_print, s)) return false;
        bool visible = !s || s->visible;
        if (data_row) AccumulateRow(b, visible);
        if (!visible) {
            pending_page_values.clear();
            if (b.print_child_if_invisible) ShowChild(b);
            return false;
        }
        bool keep_child = b.keep_child && !b.child.empty();
        if (keep_child) BeginKeep();
        BandLayout lay = LayoutBand(b);
        if (!stopped) Place(b, lay, column_band);
        if (!stopped) AfterPrint(b, lay, s);
        if (!stopped) ShowChild(b);
        if (keep_child) EndKeep();
        return !stopped;
    }

    void ShowChild(const Band& b) {
        if (b.child.empty() || stopped) return;
        auto it = band_by_name.find(UpperCase(b.child));
        if (it == band_by_name.end()) {
            Error("Nie znaleziono pasma \"" + b.child + "\"");
            return;
        }
        if (child_depth >= 32) {
            Error("Pasmo " + b.child + std::string(" jest zagnieżdżone zbyt głęboko"_w));
            return;
        }
        ++child_depth;
        ShowBand(*it->second);
        --child_depth;
    }

    void Place(const Band& b, BandLayout& lay, bool column_band) {
        if (!column_band && column_x.size() > 1 && column_top >= 0) y = std::max(y, page_max_y);
        if (column_band && column_top < 0) column_top = y;
        // Rows of a band with columns go across, a line at a time.
        bool across = IsDataBand(b) && b.columns > 1;
        if (across && line_band == &b && line_column < b.columns) {
            double dx = line_column * (b.column_width + b.column_gap) * kPxToPt;
            Emit(lay.views, line_top, dx, column_band);
            line_height = std::max(line_height, lay.height);
            y = line_top + line_height;
            page_max_y = std::max(page_max_y, y);
            ++line_column;
            PlaceSubreports(lay, line_top, column_band);
            return;
        }
        CloseLine();
        if (y + lay.height > bottom + kEps) {
            if (!AtFrameTop() && !b.allow_split) {
                BreakPage(column_band);
                if (stopped) return;
            }
            if (y + lay.height > bottom + kEps) {
                if (b.allow_split || lay.grown) {
                    PlaceSplit(b, lay, column_band);
                    return;
                }
                Error("Pasmo " + b.name + std::string(" jest wyższe niż strona i zostało obcięte"_w));
                Clip(lay, std::max(0.0, bottom - y));
            }
        }
        double top = y;
        Emit(lay.views, top, 0, column_band);
        y += lay.height;
        page_max_y = std::max(page_max_y, y);
        if (across) {
            line_band = &b;
            line_column = 1;
            line_top = top;
            line_height = lay.height;
        }
        PlaceSubreports(lay, top, column_band);
    }

    // A band over several pages: what fits goes here, memos split between their lines, the rest
    // continues at the top of the next page.
    void PlaceSplit(const Band& b, BandLayout& lay, bool column_band) {
        std::vector<Laid> rest = std::move(lay.views);
        double rest_height = lay.height;
        double first_top = y;
        size_t first_page_index = r.prepared_.pages.size();
        while (!stopped) {
            double room = bottom - y;
            if (rest_height <= room + kEps) {
                Emit(rest, y, 0, column_band);
                y += rest_height;
                break;
            }
            std::vector<Laid> now, later;
            double lowest = 0;
            for (const auto& l : rest) lowest = std::max(lowest, l.top + l.height);
            double padding = std::max(0.0, rest_height - lowest);  // the band's own space below its objects
            // A memo split between its lines ends where its last line does; what stood below it
            // keeps its distance to that end.
            std::vector<std::pair<double, double>> moved_ends;  // (old bottom, change), next part's terms
            for (auto& l : rest) {
                if (l.marker) {  // a row that printed nothing: the page its place falls on
                    if (l.top < room - kEps) {
                        now.push_back(std::move(l));
                    } else {
                        l.top -= room;
                        later.push_back(std::move(l));
                    }
                    continue;
                }
                double l_bottom = l.top + l.height;
                if (l_bottom <= room + kEps || l.item.kind == ItemKind::Line) {
                    if (l.top <= room + kEps) {
                        now.push_back(std::move(l));
                        continue;
                    }
                }
                if (l.top >= room - kEps) {
                    l.top -= room;
                    later.push_back(std::move(l));
                    continue;
                }
                const double line_h = l.item.Look().line_height, gap_y = l.item.Look().gap_y;
                size_t fit = 0;
                if (l.item.kind == ItemKind::Memo && line_h > 0 && l.item.Look().rotation == 0)
                    fit = static_cast<size_t>(std::max(0.0, std::floor((room - l.top - gap_y + kEps) / line_h)));
                if (fit == 0 || fit >= l.item.LineCount()) {
                    moved_ends.push_back({l_bottom - room, room - l.top});
                    l.top = 0;
                    later.push_back(std::move(l));
                    continue;
                }
                Laid head = l, tail = std::move(l);
                tail.values.clear();  // the row counts where it starts
                head.item.lines.resize(fit);
                head.height = room - head.top;
                tail.item.lines.erase(tail.item.lines.begin(), tail.item.lines.begin() + static_cast<long>(fit));
                tail.top = 0;
                tail.height = static_cast<double>(tail.item.lines.size()) * line_h + 2 * gap_y;
                moved_ends.push_back({l_bottom - room, tail.height - (l_bottom - room)});
                now.push_back(std::move(head));
                later.push_back(std::move(tail));
            }
            for (auto& l : later) {
                double change = 0;
                bool below = false;
                for (const auto& [end, delta] : moved_ends)
                    if (l.top >= end - kEps) {
                        change = below ? std::max(change, delta) : delta;
                        below = true;
                    }
                l.top = std::max(0.0, l.top + change);
            }
            bool at_top = AtFrameTop();
            bool nothing_fits = std::all_of(now.begin(), now.end(), [](const Laid& l) { return l.marker; });
            if (nothing_fits && at_top) {  // nothing fits even an empty page: cut
                Error("Pasmo " + b.name + std::string(" jest wyższe niż strona i zostało obcięte"_w));
                BandLayout cut;
                cut.views = std::move(later);
                for (auto& l : now) cut.views.push_back(std::move(l));
                Clip(cut, std::max(0.0, room));
                Emit(cut.views, y, 0, column_band);
                y = bottom;
                break;
            }
            if (!now.empty()) Emit(now, y, 0, column_band);
            double later_height = 0;
            for (const auto& l : later) later_height = std::max(later_height, l.top + l.height);
            rest = std::move(later);
            rest_height = later_height + padding;
            y = bottom;
            page_max_y = std::max(page_max_y, y);
            BreakPage(column_band);
        }
        page_max_y = std::max(page_max_y, y);
        BandLayout done;
        done.subreports = lay.subreports;
        if (r.prepared_.pages.size() == first_page_index) PlaceSubreports(done, first_top, column_band);
    }

    // The subreports of a band start where their objects stand, side by side, and run on in the
    // flow; the band ends below the longest of them.
    void PlaceSubreports(const BandLayout& lay, double band_top, bool column_band) {
        if (lay.subreports.empty() || stopped) return;
        size_t page_index = PageIndex();
        size_t last_page = page_index, saved_revisit = revisit_last, saved_base = reprint_base;
        double last_y = y;
        // On a subreport's own page (printed on its parent) there is one page and no break.
        auto page_at = [&](size_t i) { return scratch_depth > 0 ? scratch_out : &r.prepared_.pages[i]; };
        bool side_by_side = lay.subreports.size() > 1;
        if (side_by_side) ++defer_footers;
        for (const View* v : lay.subreports) {
            const PageLayout* sub = FindSubreport(*v);
            if (!sub) continue;
            out = page_at(page_index);
            reprint_base = reprint.size();
            y = band_top + v->top * kPxToPt;
            revisit_last = std::max(saved_revisit == SIZE_MAX ? size_t{0} : saved_revisit, last_page);
            double saved_x = x_base;
            x_base += v->left * kPxToPt + (column_band ? column_x[column] : 0);
            std::vector<double> saved_columns = column_x;
            size_t saved_column = column;
            column_x = {0};
            column = 0;
            ++subreport_depth;
            PrintBody(*sub);
            --subreport_depth;
            column_x = std::move(saved_columns);
            column = std::min(saved_column, column_x.size() - 1);
            x_base = saved_x;
            if (stopped) break;
            if (PageIndex() > last_page || (PageIndex() == last_page && y > last_y)) {
                last_page = PageIndex();
                last_y = y;
            }
        }
        revisit_last = saved_revisit;
        reprint_base = saved_base;
        if (side_by_side) --defer_footers;
        if (stopped) return;
        out = page_at(last_page);
        y = last_y;
        page_max_y = std::max(page_max_y, y);
        if (side_by_side && defer_footers == 0) PrintDeferredFooters();
    }

    // ---- data ----

    std::unique_ptr<DataCursor> OpenData(const std::string& name, const DataCursor* master) {
        const DataSet* ds = FindDataSet(name);
        if (!ds) {
            auto host = r.data_sets_.find(UpperCase(name));
            if (host != r.data_sets_.end()) {
                try {
                    std::unique_ptr<DataCursor> c = host->second();
                    if (c) return c;
                } catch (const orvix::Exception& ex) {
                    Fail(std::string("Zbiór danych \""_w) + name + "\": " + ex.Message());
                    return nullptr;
                }
            }
            Fail("Nie znaleziono zbioru danych \"" + name + "\"");
            return nullptr;
        }
        if (!r.data_) {
            Fail(std::string("Brak połączenia z bazą danych dla zbioru \""_w) + name + "\"");
            return nullptr;
        }
        try {
            return r.data_->Open(*ds, master);
        } catch (const orvix::Exception& ex) {
            Fail(std::string("Zbiór danych \""_w) + name + "\": " + ex.Message());
            return nullptr;
        }
    }

    bool Next(DataCursor* cursor, int& fetched, int fixed_rows) {
        if (stopped) return false;
        if (!cursor) return fetched++ < fixed_rows;
        try {
            bool has = cursor->Next();
            if (has) ++fetched;
            return has;
        } catch (const orvix::Exception& ex) {
            Fail(ex.Message());
            stopped = true;
            return false;
        }
    }

    // One data band with its header, groups, details and footers, over the rows of its dataset.
    void PrintSection(const Section& sec, DataCursor* parent, std::unique_ptr<DataCursor> opened = nullptr,
                      bool primed = false) {
        const Band& data = *sec.data;
        std::unique_ptr<DataCursor> cursor = std::move(opened);
        if (!cursor && !data.data_set.empty()) {
            cursor = OpenData(data.data_set, parent);
            if (!cursor) {
                stopped = true;
                return;
            }
        }
        std::string key = UpperCase(data.data_set);
        size_t groups = sec.groups.size();
        std::vector<std::string> group_values(groups);
        std::vector<bool> group_keeps(groups, false);
        bool header_keep = false, header_reprint = false;
        // The bands after a row (group footers, the footer) show that row, not the next one.
        RowCursor previous;
        bool has_previous = false, want_previous = groups > 0 || sec.footer;
        int fetched = primed ? 1 : 0, printed = 0, saved_line = line;
        DataCursor* saved_cursor = cursors.count(key) ? cursors[key] : nullptr;
        auto close_groups = [&](size_t from, bool with_footer) {
            DataCursor* current = cursor ? cursors[key] : nullptr;
            if (has_previous && cursor) cursors[key] = &previous;
            for (size_t g = groups; g-- > from && !stopped;) {
                if (sec.group_footers[g]) ShowBand(*sec.group_footers[g]);
                PopReprint(sec.groups[g]);
                if (group_keeps[g]) {
                    EndKeep();
                    group_keeps[g] = false;
                }
            }
            if (with_footer && sec.footer && !stopped) ShowBand(*sec.footer);
            if (cursor) cursors[key] = current;
        };
        while (!stopped) {
            bool has = primed;
            if (primed)
                primed = false;
            else {
                if (want_previous && cursor && fetched > 0) has_previous = cursor->Row(previous.fields);
                has = Next(cursor.get(), fetched, data.row_count);
            }
            if (!has) break;
            if (fetched > r.limits_.max_rows) {
                Fail(std::string("Przekroczono liczbę wierszy pasma "_w) + data.name);
                break;
            }
            if (cursor) cursors[key] = cursor.get();
            // A row whose details have no rows is left out, unless the band says otherwise.
            std::vector<std::unique_ptr<DataCursor>> detail_cursors(sec.details.size());
            std::vector<bool> detail_primed(sec.details.size(), false);
            if (!sec.details.empty() && !data.print_if_detail_empty) {
                bool any = false;
                for (size_t d = 0; d < sec.details.size() && !stopped; ++d) {
                    const Band& detail = *sec.details[d].data;
                    if (detail.data_set.empty()) {
                        any = any || detail.row_count > 0;
                        continue;
                    }
                    detail_cursors[d] = OpenData(detail.data_set, cursor.get());
                    if (!detail_cursors[d]) {
                        stopped = true;
                        break;
                    }
                    int probe = 0;
                    detail_primed[d] = Next(detail_cursors[d].get(), probe, 0);
                    any = any || detail_primed[d];
                }
                if (stopped) break;
                if (!any) continue;
            }
            // The outermost group whose condition changed, and every one inside it, starts again.
            size_t changed = groups;
            std::vector<std::string> now(groups);
            for (size_t g = 0; g < groups; ++g) {
                auto c = condition_expr.find(sec.groups[g]);
                orvix::Variant v =
                    c == condition_expr.end() ? orvix::Variant() : EvaluateIndex(c->second, sec.groups[g]->condition);
                now[g] = v.IsEmptyOrNull() ? std::string() : v.AsString();
                if (changed == groups && (printed == 0 || now[g] != group_values[g])) changed = g;
            }
            if (stopped) break;
            if (printed > 0 && changed < groups) close_groups(changed, false);
            if (printed == 0 && sec.header) {
                if (data.keep_header) {
                    BeginKeep();
                    header_keep = true;
                }
                ShowBand(*sec.header);
                if (sec.header->reprint_on_new_page) {
                    PushReprint(sec.header);
                    header_reprint = true;
                }
            }
            for (size_t g = changed; g < groups && !stopped; ++g) {
                if (sec.groups[g]->keep_together) {
                    BeginKeep();
                    group_keeps[g] = true;
                }
                ShowBand(*sec.groups[g]);
                if (sec.groups[g]->reprint_on_new_page) PushReprint(sec.groups[g]);
            }
            group_values = std::move(now);
            line = ++printed;
            if (data.keep_together) BeginKeep();
            ShowBand(data, true);
            for (size_t d = 0; d < sec.details.size() && !stopped; ++d)
                PrintSection(sec.details[d], cursor.get(), std::move(detail_cursors[d]), detail_primed[d]);
            line = printed;
            if (data.keep_together) EndKeep();
            if (header_keep) {
                EndKeep();
                header_keep = false;
            }
        }
        if (printed > 0 && !stopped) close_groups(0, true);
        if (header_keep) EndKeep();
        for (size_t g = 0; g < groups; ++g)
            if (group_keeps[g]) EndKeep();
        if (header_reprint) PopReprint(sec.header);
        for (const Band* g : sec.groups) PopReprint(g);
        if (saved_cursor)
            cursors[key] = saved_cursor;
        else
            cursors.erase(key);
        line = saved_line;
    }

    // The title, the data and the summary of a report page (or of a subreport's page).
    void PrintBody(const PageLayout& l) {
        if (l.title && (subreport_depth > 0)) ShowBand(*l.title);
        for (const auto& s : l.sections) {
            if (stopped) break;
            PrintSection(s, nullptr);
        }
        if (l.summary && !stopped) ShowBand(*l.summary);
    }

    void PrintReportPage(const PageLayout& l) {
        const Page& p = *l.page;
        bool continues = p.print_on_previous_page && out;
        // The page before ends in its own columns.
        if (!continues) EndPhysicalPage(false);
        layout = &l;
        column_x.clear();
        if (p.columns > 1) {
            for (int c = 0; c < p.columns; ++c)
                column_x.push_back(
                    (c < static_cast<int>(p.column_positions.size()) ? p.column_positions[c] : c * p.column_width) *
                    kMmToPt);
        } else {
            column_x.push_back(0);
        }
        column = 0;
        if (!continues) {
            bool title_first = l.title && p.title_before_header;
            if (!NewPhysicalPage(!title_first)) return;
            if (title_first) {
                // A title that ran on to another page left the header to that page.
                size_t title_page = PageIndex();
                ShowBand(*l.title);
                if (out && PageIndex() == title_page) PrintPageHeader();
            } else if (l.title) {
                ShowBand(*l.title);
            }
        } else if (l.title) {
            ShowBand(*l.title);
        }
        PrintBody(l);
    }

    void ReplaceTotalPages(size_t from) {
        std::string total = std::to_string(r.prepared_.pages.size());
        for (size_t p = from; p < r.prepared_.pages.size(); ++p)
            for (auto& it : r.prepared_.pages[p].items) ReplaceMarker(it, kTotalPagesMarker, total);
    }

    static void ReplaceMarker(PreparedItem& it, std::string_view marker, const std::string& value) {
        if (it.text.find(marker) == std::string::npos) return;
        auto replace = [&](std::string& s) {
            for (size_t at; (at = s.find(marker)) != std::string::npos;) s.replace(at, marker.size(), value);
        };
        // The lines were broken with the placeholder, far wider than the number: a memo printed
        // whole is broken again. One split over pages keeps its lines.
        const ItemLook& look = it.Look();
        bool sideways = look.rotation == 90 || look.rotation == 270;
        double across = (sideways ? it.h : it.w) - 2 * look.gap_x;
        bool whole =
            it.kind == ItemKind::Memo &&
            (it.one_line ||
             BreakLines(ParseRuns(it.text, look.font, it.html), across, look.char_spacing, it.word_wrap).size() ==
                 it.lines.size());
        replace(it.text);
        if (whole) {
            LayLines(it, across, it.word_wrap);
            return;
        }
        for (auto& l : it.lines)
            for (auto& run : l.runs) replace(run.text);
    }
};

Report::Report(DataProvider* data, std::function<void(script::Engine&)> register_host)
    : data_(data), register_host_(std::move(register_host)), engine_(std::make_unique<script::Engine>()) {}

Report::~Report() = default;

void Report::SetVariable(const std::string& name, const orvix::Variant& value) {
    if (variables_.insert_or_assign(name, value).second) variable_order_.push_back(name);
}

void Report::AddCategory(const std::string& name) {
    if (std::find(variable_order_.begin(), variable_order_.end(), name) == variable_order_.end())
        variable_order_.push_back(name);
}

void Report::ClearVariables() {
    variables_.clear();
    variable_order_.clear();
}

std::vector<std::string> Report::VariableNames() const { return variable_order_; }

void Report::SetDataSet(const std::string& name, DataSetFactory factory) {
    if (factory)
        data_sets_[UpperCase(name)] = std::move(factory);
    else
        data_sets_.erase(UpperCase(name));
}

void Report::Clear() {
    prepared_.pages.clear();
    errors_.clear();
    refused_ = false;
    terminated_ = false;
}

std::string Report::ErrorText() const {
    std::string text;
    for (const auto& e : errors_) {
        if (!text.empty()) text += "\r\n";
        text += e;
    }
    return text;
}

bool Report::Prepare(const Template& t) {
    for (const auto& e : t.errors) errors_.push_back(e);
    refused_ = refused_ || t.refused;
    terminated_ = false;
    if (t.unreadable) return false;
    if (prepared_.name.empty()) prepared_.name = t.name;
    Run run(*this, t);
    run.first_page = prepared_.pages.size();
    run.BuildLayouts();
    run.Register();
    if (!run.Compile()) return false;
    if (after_compile_) after_compile_();
    if (!engine_->Execute()) {
        if (engine_->error().stopped) return false;
        run.Fail(std::string("Błąd skryptu: "_w) + engine_->error().message);
        return false;
    }
    if (!t.on_start_report.empty()) run.Call(t.on_start_report, nullptr);
    for (const auto& l : run.layouts) {
        if (run.stopped) break;
        if (!l.subreport) run.PrintReportPage(l);
    }
    if (!run.stopped) run.EndPhysicalPage(true);
    run.ReplaceTotalPages(run.first_page);
    return !run.failed && !terminated_;
}

}  // namespace orvix::report
