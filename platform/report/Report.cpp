/*
 * Turns a report template into prepared pages and holds the text work this needs. Memo text is
 * split into literal and bracketed parts, references in expressions become calls to the script
 * engine, aggregate calls are located with their arguments, and values are formatted for display.
 * Prepare drives one Run through layout, script compilation, execution and page printing, and
 * appends its pages and errors to those already held. Variables, dataset factories and the engine
 * outlive a run, so they are set beforehand, and Clear empties the results between independent
 * reports.
 */
#include "platform/report/Report.h"

#include <algorithm>
#include <optional>

#include "platform/report/ReportRun.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"

namespace orvix::report {

using orvix::operator""_w;

namespace {

std::string Quote(std::string_view s) { return QuotedStr(s); }

}  // namespace

namespace detail {

std::string Trim(std::string_view s) { return std::string(TrimView(s, kLineBlanks)); }

}  // namespace detail

// The look stays shared between the copies, since MutableLook separates them on the first change,
// while the extra part has a single owner and is cloned. A member added to the class must be added
// to this list too, or copies silently lose it.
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
    // The temporary is a complete copy before anything here changes, and as an rvalue it selects
    // the move assignment. Without a move assignment this line would call itself endlessly.
    if (this != &o) *this = PreparedItem(o);
    return *this;
}

const ItemLook& PreparedItem::DefaultLook() {
    static const ItemLook kDefault;
    return kDefault;
}

// Copy on write: a look held by other items or by a list of recent looks is cloned first, so a
// change reaches this item alone. Don't keep the reference across a copy of the item, because the
// copy shares the look again and a later write would show in both.
ItemLook& PreparedItem::MutableLook() {
    if (!look_)
        look_ = std::make_shared<ItemLook>();
    else if (look_.use_count() > 1)
        look_ = std::make_shared<ItemLook>(*look_);
    return *look_;
}

// Replaces the item's look by an equal one from `recent`, so that many items hold one object. The
// search runs from the newest entry. A match doesn't move its entry, so the list drops looks in
// the order they were added: with A, B, C, D kept, a new E pushes out A even if A was just used.
void PreparedItem::ShareLook(std::vector<std::shared_ptr<ItemLook>>& recent) {
    constexpr size_t kKept = 4;  // enough for rows that take turns (a highlight on every other row)
    for (auto at = recent.rbegin(); at != recent.rend(); ++at)
        if (*at == look_ || **at == Look()) {
            look_ = *at;
            return;
        }
    // An item without a look is never added, which keeps null pointers out of the list that the
    // loop above dereferences.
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

// Cuts memo text at its outermost square brackets. `Sum: [F(a[1])] PLN` gives the literal `Sum: `,
// the expression `F(a[1])` and the literal ` PLN`. Inner brackets are balanced by depth, and
// brackets inside single quotes don't count. `[]` gives an expression part with empty text.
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
        // `literal` still holds the text before the bracket, so `a [b` comes out as the one
        // literal `a [b`. An unclosed quote inside the brackets ends here too.
        if (j >= text.size()) {  // no closing bracket: the rest is text
            literal.append(text.substr(i));
            break;
        }
        if (!literal.empty()) parts.push_back({false, std::move(literal)});
        // A moved-from string has an unspecified value, so it is emptied before the next literal
        // is gathered.
        literal.clear();
        parts.push_back({true, std::string(text.substr(i + 1, j - i - 1))});
        i = j + 1;
    }
    if (!literal.empty()) parts.push_back({false, std::move(literal)});
    return parts;
}

// Rewrites references in one pass from left to right and never rescans its output: `Dane."CENA" *
// Page#` becomes `__Field('DANE', 'CENA') * __Sys(0)`. Whatever isn't recognised is copied
// unchanged.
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
    // Matches without regard to case but returns the stored spelling, which is the name passed to
    // `__Var`. Names that start with a space are never matched.
    auto variable_of = [&](std::string_view s) -> const std::string* {
        std::string u = UpperCase(s);
        for (const auto& n : variables)
            if (!n.empty() && n[0] != ' ' && UpperCase(n) == u) return &n;
        return nullptr;
    };
    // A field reference at `at`: Data."FIELD"; gives its call and the length it takes.
    auto field_at = [&](size_t at, size_t& len) -> std::string {
        // Keeps the tail of a longer identifier from matching: in `XDane."A"` the dataset `Dane`
        // isn't found.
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
    // An expression that is nothing but a variable name is settled here, because the scan below
    // translates variables only inside `<...>` and copies bare words as they are. The name may
    // therefore contain spaces.
    if (!whole_text) {
        std::string trimmed(expr);
        // For blank text the first erase removes everything. The second then computes npos + 1,
        // which is 0, and is harmless on the empty string.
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
        // `<` may also be a comparison. Only when the whole text up to `>` is a field, system
        // value or variable is it replaced; otherwise control falls through, the sign is copied
        // alone and the text after it is scanned normally.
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
        // Tried before plain words are copied, because a dataset name may contain spaces and
        // copying its first word would lose the match.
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

// Finds the aggregate calls in text order, with half-open offsets: `SUM(x, Band1, 2)` gives begin
// 0, end 16, expression `x`, band `Band1` and flags 2. An accepted call is skipped whole, so calls
// nested in its arguments aren't listed separately.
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
            // An opening bracket in between means `<` is probably a comparison: in `a < SUM(b) and
            // c > 0` nothing is skipped and the SUM is found.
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
        // An unclosed call ends the search; calls found before it are still returned.
        if (!closed) break;
        args.push_back(Trim(arg));
        // Empty brackets produce one blank argument. Dropping it leaves the band of `COUNT()`
        // unset and makes `SUM()` fail the check below.
        if (args.size() == 1 && args[0].empty()) args.clear();
        AggregateCall call;
        call.begin = i;
        call.end = k + 1;
        call.function = name;
        // COUNT takes no expression, so its band comes first and its flags second; for the others
        // both stand one place later.
        size_t band_at = 1;
        if (name == "COUNT") {
            band_at = 0;
        } else {
            // MIN or MAX with a second argument that isn't a band is not an aggregate. Scanning
            // resumes just after the name, so in `MAX(SUM(x), 3)` the inner SUM is still found.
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
            // A fraction is cut off, so 2.7 gives 2. Text that isn't a number from 0 to 3 leaves
            // the flags at their default.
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
            // A percent sign anywhere selects Format, as for `%2.2f`; a mask such as `0.00` goes
            // on to the digit-picture functions.
            if (format.find('%') != std::string_view::npos) return orvix::Format(format, {value}, fs());
            // A Currency field from its exact digits: a half cent rounds up.
            if (value.VarType() == orvix::varCurrency)
                return orvix::FormatCurr(format, orvix::CurrencyAmount{value.AsCurrencyScaled()}, fs());
            return orvix::FormatFloat(format, value.AsDouble(), fs());
        case DisplayKind::DateTime:
            if (format.empty()) break;
            return orvix::FormatDateTime(format, value.AsDateTime(), fs());
        case DisplayKind::Boolean: {
            // The text before the comma stands for false and the text after it for true: `No,Yes`
            // shows `Yes` for 1. Without a comma the value is shown as plain text.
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
Report::Report(DataProvider* data, std::function<void(script::Engine&)> register_host)
    : data_(data), register_host_(std::move(register_host)), engine_(std::make_unique<script::Engine>()) {}

Report::~Report() = default;

// A new value for a known name keeps its place in the order; only a first insertion appends the
// name.
void Report::SetVariable(const std::string& name, const orvix::Variant& value) {
    if (variables_.insert_or_assign(name, value).second) variable_order_.push_back(name);
}

// A category shares the order list with the variables but gets no value.
void Report::AddCategory(const std::string& name) {
    if (std::find(variable_order_.begin(), variable_order_.end(), name) == variable_order_.end())
        variable_order_.push_back(name);
}

void Report::ClearVariables() {
    variables_.clear();
    variable_order_.clear();
}

std::vector<std::string> Report::VariableNames() const { return variable_order_; }

// Keys are upper case, matching the dataset name TranslateExpression writes into `__Field`. An
// empty factory removes the dataset.
void Report::SetDataSet(const std::string& name, DataSetFactory factory) {
    if (factory)
        data_sets_[UpperCase(name)] = std::move(factory);
    else
        data_sets_.erase(UpperCase(name));
}

// The report name, variables and datasets stay. As Prepare sets the name only when it is empty,
// the first template's name survives this call.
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

// Can be called repeatedly to join several templates into one report. Template errors are recorded
// even when it then returns false, and a refusal stays set until Clear.
bool Report::Prepare(const Template& t) {
    for (const auto& e : t.errors) errors_.push_back(e);
    refused_ = refused_ || t.refused;
    terminated_ = false;
    if (t.unreadable) return false;
    if (prepared_.name.empty()) prepared_.name = t.name;
    Run run(*this, t);
    // Marks where this run's pages begin: with three pages already prepared it is 3, and the
    // total-page replacement starts there.
    run.first_page = prepared_.pages.size();
    run.BuildLayouts();
    run.Register();
    if (!run.Compile()) return false;
    if (after_compile_) after_compile_();
    if (!engine_->Execute()) {
        // A deliberate stop returns false without adding an error message.
        if (engine_->error().stopped) return false;
        run.Fail(std::string("Błąd skryptu: "_w) + engine_->error().message);
        return false;
    }
    // Runs after the script's main body and before the first page.
    if (!t.on_start_report.empty()) run.Call(t.on_start_report, nullptr);
    for (const auto& l : run.layouts) {
        if (run.stopped) break;
        if (!l.subreport) run.PrintReportPage(l);
    }
    if (!run.stopped) run.EndPhysicalPage(true);
    // The total is known only now. This also runs after a stop, since the pages made so far remain
    // in the report.
    run.ReplaceTotalPages(run.first_page);
    // `stopped` alone doesn't make the result false; only a failure or a termination does.
    return !run.failed && !terminated_;
}

}  // namespace orvix::report
