#include "platform/report/Report.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <optional>

#include "platform/rtl/Format.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"

namespace orvix::report {

using orvix::operator""_w;

namespace {

constexpr double kMmToPt = 72.0 / 25.4;
// Stands for the page count until every page of the preparation exists.
constexpr std::string_view kTotalPagesMarker = "\x01TOTALPAGES\x01";

bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

std::string Quote(std::string_view s) {
    std::string q = "'";
    for (char c : s) {
        q += c;
        if (c == '\'') q += '\'';
    }
    return q + "'";
}

}  // namespace

// Named, not anonymous: Report::Run, declared in the header, holds these.
namespace detail {

// The runtime state of a template object the script reaches by name.
struct ObjState {
    std::string name;
    const View* view = nullptr;
    const Band* band = nullptr;
    std::string text;
    bool text_changed = false;
    bool visible = true;
};

struct ReportState {
    int* tag;
    bool* terminated;
    std::string name;
};

}  // namespace detail

using detail::ObjState;
using detail::ReportState;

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
                                const std::map<std::string, orvix::Variant>& variables, bool whole_text) {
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
        for (const auto& [n, v] : variables)
            if (UpperCase(n) == UpperCase(s)) return &n;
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
            return "__Field(" + Quote(ds) + ", " + Quote(expr.substr(at + ds.size() + 2, close - at - ds.size() - 2)) +
                   ")";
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

std::string DisplayText(const orvix::Variant& value, DisplayKind kind, std::string_view format,
                        std::string_view decimal_separator) {
    if (value.IsEmptyOrNull()) return {};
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
    std::map<std::string, size_t> expr_index;  // translated expression -> compiled index
    std::vector<std::string> exprs;
    std::deque<ObjState> objects;
    std::map<const View*, ObjState*> view_state;
    std::map<const Band*, ObjState*> band_state;
    std::map<std::string, DataCursor*> cursors;  // upper-case data-set name -> current rows
    // The prepared pages outlive the template; each view's picture is copied once, and every
    // drawing of the view shares that copy.
    std::map<const std::string*, std::shared_ptr<const std::string>> pictures;
    ReportState report_state;
    bool failed = false;
    bool stopped = false;

    // Layout of the page being filled.
    const Page* page = nullptr;
    PreparedPage* out = nullptr;
    double y = 0, bottom = 0, content_top = 0;
    const Band* page_header = nullptr;
    const Band* page_footer = nullptr;
    int line = 0;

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
        std::string tr = TranslateExpression(raw, data_set_names, r.variables_);
        auto [it, added] = expr_index.emplace(tr, exprs.size());
        if (added) exprs.push_back(tr);
        return it->second;
    }

    void Register() {
        e.Clear();
        if (r.register_host_) r.register_host_(e);
        e.AddFunction("function __Field(const aDataSet, aField : String) : Variant", [this](script::Call& c) {
            std::string ds = c.args[0].AsString(), field = c.args[1].AsString();
            auto it = cursors.find(UpperCase(ds));
            if (it == cursors.end() || !it->second)
                throw script::ScriptError(std::string("Zbiór danych \""_w) + ds + "\" nie jest otwarty");
            if (!it->second->Field(field, c.result))
                throw script::ScriptError("Nie znaleziono pola \"" + field + "\" w zbiorze \"" + ds + "\"");
        });
        e.AddFunction("function __Var(const aName : String) : Variant", [this](script::Call& c) {
            auto it = r.variables_.find(c.args[0].AsString());
            if (it != r.variables_.end()) c.result = it->second;
        });
        e.AddFunction("function Get(const aName : String) : Variant", [this](script::Call& c) {
            auto it = r.variables_.find(c.args[0].AsString());
            if (it != r.variables_.end()) c.result = it->second;
        });
        e.AddFunction("function __Sys(aWhat : Integer) : Variant", [this](script::Call& c) {
            switch (c.args[0].AsInteger()) {
                case 0:
                    c.result = orvix::Variant(static_cast<int32_t>(r.prepared_.pages.size()));
                    break;
                case 1:
                    c.result = orvix::Variant(std::string(kTotalPagesMarker));
                    break;
                default:
                    c.result = orvix::Variant(static_cast<int32_t>(line));
            }
        });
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
        objects.push_back({name, v, b, v ? v->text : std::string(), false, true});
        ObjState* s = &objects.back();
        if (v)
            view_state[v] = s;
        else
            band_state[b] = s;
        script::Value obj = e.NewObject(*e.FindClass(cls), std::shared_ptr<void>(s, [](void*) {}));
        e.AddObjectVariable(name, cls, obj);
    }

    // Every expression the template's memos and group conditions hold, compiled with the script.
    bool Compile() {
        for (const auto& d : t.data_sets) data_set_names.push_back(d.name);
        for (const auto& p : t.pages)
            for (const auto& b : p.bands) {
                if (b.kind == BandKind::GroupHeader && !b.condition.empty()) AddExpression(b.condition);
                for (const auto& v : b.views)
                    if (v.kind == ViewKind::Memo)
                        for (const auto& part : SplitMemoText(v.text))
                            if (part.is_expression) AddExpression(part.text);
            }
        std::vector<std::string> expr_errors;
        if (!e.Compile(TranslateExpression(t.script, data_set_names, r.variables_, true), exprs, expr_errors)) {
            Fail(std::string("Błąd kompilacji skryptu ("_w) + std::to_string(e.error().line) + ":" +
                 std::to_string(e.error().column) + "): " + e.error().message);
            return false;
        }
        for (const auto& [text, index] : expr_index)
            if (!expr_errors.empty() && !expr_errors[index].empty())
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

    orvix::Variant Evaluate(std::string_view raw) {
        std::string tr = TranslateExpression(raw, data_set_names, r.variables_);
        auto it = expr_index.find(tr);
        if (it == expr_index.end()) {
            Fail(std::string("Wyrażenie ["_w) + std::string(raw) + "] nie jest znane w czasie przygotowania");
            return {};
        }
        try {
            return e.Evaluate(it->second);
        } catch (const orvix::Exception& ex) {
            Fail(std::string("Błąd w wyrażeniu ["_w) + std::string(raw) + "]: " + ex.Message());
            stopped = true;
            return {};
        }
    }

    std::string MemoText(const View& v, const std::string& text) {
        if (text.empty() && !v.data_field.empty()) {
            auto it = cursors.find(UpperCase(v.data_set));
            orvix::Variant value;
            if (it != cursors.end() && it->second && it->second->Field(v.data_field, value))
                return DisplayText(value, v.display_kind, v.display_format, v.decimal_separator);
            Fail("Nie znaleziono pola \"" + v.data_field + "\" w zbiorze \"" + v.data_set + "\"");
            return {};
        }
        std::string out;
        for (const auto& part : SplitMemoText(text)) {
            if (!part.is_expression) {
                out += part.text;
                continue;
            }
            orvix::Variant value = Evaluate(part.text);
            try {
                out += DisplayText(value, v.display_kind, v.display_format, v.decimal_separator);
            } catch (const orvix::Exception& ex) {
                Fail(std::string("Błąd formatu wartości ["_w) + part.text + "]: " + ex.Message());
            }
        }
        return out;
    }

    const Style* FindStyle(const std::string& name) const {
        for (const auto& s : r.extra_styles_)
            if (s.name == name) return &s;
        for (const auto& s : t.styles)
            if (s.name == name) return &s;
        return nullptr;
    }

    double UsableHeight() const { return bottom - content_top; }

    void NewPage() {
        if (static_cast<int>(r.prepared_.pages.size()) >= r.limits_.max_pages) {
            Fail(std::string("Przekroczono liczbę stron wydruku (limit "_w) + std::to_string(r.limits_.max_pages) +
                 ")");
            stopped = true;
            return;
        }
        r.prepared_.pages.emplace_back();
        out = &r.prepared_.pages.back();
        out->width = page->paper_width * kMmToPt;
        out->height = page->paper_height * kMmToPt;
        out->landscape = page->landscape;
        y = page->top_margin * kMmToPt;
        bottom = (page->paper_height - page->bottom_margin) * kMmToPt;
        if (page_footer) bottom -= page_footer->height * kPxToPt;
        if (page_header) PlaceBand(*page_header);
        content_top = y;
    }

    void EndPage() {
        if (!out) return;
        if (page_footer) {
            y = bottom;
            PlaceBand(*page_footer);
        }
        out = nullptr;
    }

    // Prints a band at the current position, starting a new page when it does not fit.
    void PrintBand(const Band& b) {
        if (stopped) return;
        if (!out) NewPage();
        if (stopped) return;
        ObjState* s = band_state.count(&b) ? band_state[&b] : nullptr;
        if (!Call(b.before_print, s)) return;
        if (s && !s->visible) return;
        double h = b.height * kPxToPt;
        if (y + h > bottom + 0.01 && y > content_top + 0.01) {
            EndPage();
            NewPage();
            if (stopped) return;
        }
        PlaceBand(b);
        Call(b.after_print, s);
    }

    void PlaceBand(const Band& b) {
        double h = b.height * kPxToPt;
        double room = (b.kind == BandKind::PageHeader || b.kind == BandKind::PageFooter) ? page->paper_height * kMmToPt
                                                                                         : bottom - y;
        if (h > room + 0.01) {
            Error("Pasmo " + b.name + std::string(" jest wyższe niż strona i zostało obcięte"_w));
            h = std::max(0.0, room);
        }
        double left = page->left_margin * kMmToPt;
        for (const auto& v : b.views) {
            if (stopped) return;
            ObjState* s = view_state.count(&v) ? view_state[&v] : nullptr;
            if (s && !v.before_print.empty() && !Call(v.before_print, s)) return;
            if (s && !s->visible) continue;
            PreparedItem it;
            it.kind = v.kind;
            it.shape = v.shape;
            it.name = v.name;
            it.x = left + v.left * kPxToPt;
            it.y = y + v.top * kPxToPt;
            it.w = v.width * kPxToPt;
            it.h = v.height * kPxToPt;
            if (v.top * kPxToPt > h) continue;                                         // cut with the band
            if (v.kind != ViewKind::Line) it.h = std::min(it.h, h - v.top * kPxToPt);  // cut with the band
            it.font = v.font;
            it.frame = v.frame;
            it.fill_color = v.fill_color;
            if (!v.style.empty())
                if (const Style* st = FindStyle(v.style)) {
                    if (st->has_font) it.font = st->font;
                    if (st->fill_color >= 0) it.fill_color = st->fill_color;
                    if (st->has_frame) it.frame = st->frame;
                }
            it.halign = v.halign;
            it.valign = v.valign;
            it.word_wrap = v.word_wrap;
            it.printable = v.printable;
            it.diagonal = v.diagonal;
            if (v.kind == ViewKind::Memo) it.text = MemoText(v, s ? s->text : v.text);
            if (v.kind == ViewKind::Picture && !v.picture.empty()) {
                auto& copy = pictures[&v.picture];
                if (!copy) copy = std::make_shared<const std::string>(v.picture);
                it.picture = copy;
            }
            out->items.push_back(std::move(it));
        }
        y += h;
    }

    // The bands of one page, in the designer's vertical order, around each data band.
    void PrintPage(const Page& p) {
        page = &p;
        std::vector<const Band*> bands;
        for (const auto& b : p.bands) bands.push_back(&b);
        std::stable_sort(bands.begin(), bands.end(), [](const Band* a, const Band* b) { return a->top < b->top; });
        page_header = page_footer = nullptr;
        const Band* title = nullptr;
        const Band* summary = nullptr;
        for (const Band* b : bands) {
            if (b->kind == BandKind::PageHeader && !page_header) page_header = b;
            if (b->kind == BandKind::PageFooter && !page_footer) page_footer = b;
            if (b->kind == BandKind::ReportTitle && !title) title = b;
            if (b->kind == BandKind::ReportSummary && !summary) summary = b;
        }
        out = nullptr;
        NewPage();
        if (title) PrintBand(*title);
        // Sections: headers and group headers before a master band, its details and footers after.
        size_t i = 0;
        while (i < bands.size() && !stopped) {
            std::vector<const Band*> groups, group_footers, details;
            const Band* header = nullptr;
            const Band* footer = nullptr;
            const Band* master = nullptr;
            for (; i < bands.size(); ++i) {
                const Band* b = bands[i];
                if (b->kind == BandKind::GroupHeader) groups.push_back(b);
                if (b->kind == BandKind::Header) header = b;
                if (b->kind == BandKind::MasterData) {
                    master = b;
                    ++i;
                    break;
                }
            }
            if (!master) break;
            for (; i < bands.size(); ++i) {
                const Band* b = bands[i];
                if (b->kind == BandKind::DetailData)
                    details.push_back(b);
                else if (b->kind == BandKind::GroupFooter)
                    group_footers.push_back(b);
                else if (b->kind == BandKind::Footer)
                    footer = b;
                else if (b->kind == BandKind::GroupHeader || b->kind == BandKind::Header ||
                         b->kind == BandKind::MasterData)
                    break;
            }
            PrintMaster(*master, header, footer, groups, group_footers, details);
        }
        if (summary) PrintBand(*summary);
        EndPage();
    }

    std::unique_ptr<DataCursor> OpenData(const std::string& name, const DataCursor* master) {
        const DataSet* ds = FindDataSet(name);
        if (!ds) {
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

    bool Next(DataCursor* cursor, int& rows, int fixed_rows) {
        if (stopped) return false;
        if (!cursor) return rows < fixed_rows;
        try {
            return cursor->Next();
        } catch (const orvix::Exception& ex) {
            Fail(ex.Message());
            stopped = true;
            return false;
        }
    }

    void PrintMaster(const Band& master, const Band* header, const Band* footer, const std::vector<const Band*>& groups,
                     const std::vector<const Band*>& group_footers, const std::vector<const Band*>& details) {
        std::unique_ptr<DataCursor> cursor;
        if (!master.data_set.empty()) {
            cursor = OpenData(master.data_set, nullptr);
            if (!cursor) {
                stopped = true;
                return;
            }
        }
        std::string key = UpperCase(master.data_set);
        std::vector<std::string> group_values(groups.size());
        int rows = 0;
        while (Next(cursor.get(), rows, master.row_count)) {
            if (rows >= r.limits_.max_rows) {
                Fail(std::string("Przekroczono liczbę wierszy pasma "_w) + master.name);
                break;
            }
            if (cursor) cursors[key] = cursor.get();
            // The outermost group whose condition changed, and every one inside it, starts again.
            size_t changed = groups.size();
            std::vector<std::string> now(groups.size());
            for (size_t g = 0; g < groups.size(); ++g) {
                orvix::Variant v = groups[g]->condition.empty() ? orvix::Variant() : Evaluate(groups[g]->condition);
                now[g] = v.IsEmptyOrNull() ? std::string() : v.AsString();
                if (changed == groups.size() && (rows == 0 || now[g] != group_values[g])) changed = g;
            }
            if (stopped) break;
            if (rows > 0)
                for (size_t g = groups.size(); g-- > changed;)
                    if (g < group_footers.size()) PrintBand(*group_footers[group_footers.size() - 1 - g]);
            if (rows == 0 && header) PrintBand(*header);
            for (size_t g = changed; g < groups.size(); ++g) PrintBand(*groups[g]);
            group_values = now;
            line = ++rows;
            PrintBand(master);
            for (const Band* d : details) PrintDetail(*d, cursor.get());
        }
        if (rows > 0 && !stopped) {
            for (size_t g = groups.size(); g-- > 0;)
                if (g < group_footers.size()) PrintBand(*group_footers[group_footers.size() - 1 - g]);
            if (footer) PrintBand(*footer);
        }
        cursors.erase(key);
    }

    void PrintDetail(const Band& detail, DataCursor* master) {
        std::unique_ptr<DataCursor> cursor;
        if (!detail.data_set.empty()) {
            cursor = OpenData(detail.data_set, master);
            if (!cursor) {
                stopped = true;
                return;
            }
        }
        std::string key = UpperCase(detail.data_set);
        int saved_line = line, rows = 0;
        while (Next(cursor.get(), rows, detail.row_count)) {
            if (cursor) cursors[key] = cursor.get();
            line = ++rows;
            PrintBand(detail);
        }
        cursors.erase(key);
        line = saved_line;
    }

    void ReplaceTotalPages(size_t first_page) {
        std::string total = std::to_string(r.prepared_.pages.size());
        for (size_t p = first_page; p < r.prepared_.pages.size(); ++p)
            for (auto& it : r.prepared_.pages[p].items)
                for (size_t at; (at = it.text.find(kTotalPagesMarker)) != std::string::npos;)
                    it.text.replace(at, kTotalPagesMarker.size(), total);
    }
};

Report::Report(DataProvider* data, std::function<void(script::Engine&)> register_host)
    : data_(data), register_host_(std::move(register_host)), engine_(std::make_unique<script::Engine>()) {}

Report::~Report() = default;

void Report::SetVariable(const std::string& name, const orvix::Variant& value) { variables_[name] = value; }

void Report::Clear() {
    prepared_.pages.clear();
    errors_.clear();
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
    terminated_ = false;
    if (t.unreadable) return false;
    if (prepared_.name.empty()) prepared_.name = t.name;
    Run run(*this, t);
    size_t first_page = prepared_.pages.size();
    run.Register();
    if (!run.Compile()) return false;
    if (after_compile_) after_compile_();
    if (!engine_->Execute()) {
        if (engine_->error().stopped) return false;
        run.Fail(std::string("Błąd skryptu: "_w) + engine_->error().message);
        return false;
    }
    if (!t.on_start_report.empty()) run.Call(t.on_start_report, nullptr);
    for (const auto& p : t.pages) {
        if (run.stopped) break;
        run.PrintPage(p);
    }
    run.ReplaceTotalPages(first_page);
    return !run.failed && !terminated_;
}

}  // namespace orvix::report
