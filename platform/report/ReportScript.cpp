// The script side of a preparation: the report's objects and functions registered with the engine,
// every expression of the template compiled with its script, values read and evaluated.

#include "platform/report/ReportRun.h"
#include "platform/rtl/Win1250.h"

namespace orvix::report {

using orvix::operator""_w;

namespace {

// A Pascal string literal at `at` ('' inside standing for '), read into out; the length it takes, 0 if none.
size_t ReadQuoted(std::string_view s, size_t at, std::string& out) {
    // With s = 'it''s' quotes included and at = 0, out becomes it's and the result is 7, the
    // closing quote counted. A literal that never closes gives 0 and leaves out partly filled, so
    // callers must test the length before using the text.
    if (at >= s.size() || s[at] != '\'') return 0;
    out.clear();
    for (size_t i = at + 1; i < s.size(); ++i) {
        if (s[i] != '\'') {
            out += s[i];
            continue;
        }
        // A quote followed by another is one character of the text, so this test has to come
        // before the one that takes a quote as the end.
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
    // The whole text must fit the pattern: in __Field('ORDERS', 'Total') the dataset ends at 16,
    // the field starts at 18 and ends at 25, and the bracket is the 26th and last character.
    // Anything after it, such as + 1, makes this false. The outputs are written on success alone.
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

}  // namespace

// The translated text is the key, so two texts written differently but translated alike share one
// compiled slot. The index is the size of exprs before the push, which keeps expr_index and exprs
// in step. Entries must be added before Compile hands exprs to the engine; Evaluate can afterwards
// just look them up.
size_t Report::Run::AddExpression(std::string_view raw) {
    std::string tr = TranslateExpression(raw, data_set_names, variable_names);
    auto [it, added] = expr_index.emplace(tr, exprs.size());
    if (added) exprs.push_back(tr);
    return it->second;
}

void Report::Run::Register() {
    // The flag lets the first preparation skip the clearing. Later ones must clear, since the
    // engine's objects point into the Run that registered them.
    if (!r.engine_untouched_) e.Clear();
    r.engine_untouched_ = false;
    // The host registers before the template's objects do, and AddObject leaves a name alone when
    // the engine already has a variable of that name.
    if (r.register_host_) r.register_host_(e);
    // The dataset name is looked up as passed, while the keys of cursors are upper case. Errors
    // are thrown, so they surface through the evaluation or handler that made the call.
    e.AddFunction("function __Field(const aDataSet, aField : String) : Variant", [this](script::Call& c) {
        std::string ds = c.args[0].AsString(), field = c.args[1].AsString();
        auto it = cursors.find(ds);
        if (it == cursors.end() || !it->second)
            throw script::ScriptError(std::string("Zbiór danych \""_w) + ds + "\" nie jest otwarty");
        if (!it->second->Field(field, c.result))
            throw script::ScriptError("Nie znaleziono pola \"" + field + "\" w zbiorze \"" + ds + "\"");
    });
    // One body serves both __Var, which translated expressions use, and Get, which a script can
    // call by name.
    auto variable = [this](script::Call& c) { c.result = VariableValue(c.args[0].AsString()); };
    e.AddFunction("function __Var(const aName : String) : Variant", variable);
    e.AddFunction("function Get(const aName : String) : Variant", variable);
    e.AddFunction("function __Sys(aWhat : Integer) : Variant", [this](script::Call& c) {
        switch (c.args[0].AsInteger()) {
            case 0:  // the page being filled, which a subreport beside another may have come back to
                // On a scratch page the number is not yet known, so the result is a marker string
                // instead of an integer. Otherwise the zero-based page index is raised by one:
                // index 4 prints as 5.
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
        // A negative index turns into a huge size_t in the cast, so the single upper-bound test
        // rejects it as well.
        size_t k = static_cast<size_t>(c.args[0].AsInteger());
        if (k >= aggregates.size()) throw script::ScriptError("Nieznany agregat");
        c.result = AggregateValue(aggregates[k]);
    });
    // Reads whatever memo_value holds at that moment, so the memo's value has to be stored there
    // before its highlight conditions are evaluated.
    e.AddFunction("function __Value : Variant", [this](script::Call& c) { c.result = memo_value; });
    using script::ClassInfo;
    using script::Engine;
    using script::Value;
    // An unchecked cast: it holds because AddObject puts an ObjState behind each object it
    // creates. A class deriving from TfrxComponent with another native type must replace the
    // inherited properties, as TfrxReport does below.
    auto state = [](Engine& en, const Value& v) { return static_cast<ObjState*>(en.Native(v)); };
    e.AddClass("TfrxComponent", "TObject", true)
        .Property("Name", "String",
                  [state](Engine& en, const Value& v, const ClassInfo&, const std::string&) {
                      return orvix::Variant(state(en, v)->name);
                  })
        .Property(
            "Visible", "Boolean",
            [state](Engine& en, const Value& v, const ClassInfo&, const std::string&) {
                // Visibility lives in the ObjState, so a script changes it for this preparation
                // and the const template keeps its design.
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
                // Set on each assignment, even of the same text, so the flag means that the script
                // wrote the text, not that it differs from the template's.
                s->text_changed = true;
            });
    // The report's native object is a ReportState, not an ObjState: its own Name and Visible.
    e.AddClass("TfrxReport", "TfrxComponent", true)
        .Property("Name", "String",
                  [](Engine& en, const Value& v, const ClassInfo&, const std::string&) {
                      return orvix::Variant(static_cast<ReportState*>(en.Native(v))->name);
                  })
        .Property(
            "Visible", "Boolean",
            [](Engine& en, const Value& v, const ClassInfo&, const std::string&) {
                return orvix::Variant(static_cast<ReportState*>(en.Native(v))->visible);
            },
            [](Engine& en, const Value& v, const ClassInfo&, const std::string&, const orvix::Variant& x) {
                static_cast<ReportState*>(en.Native(v))->visible = x.AsBoolean();
            })
        .Property(
            "Tag", "Integer",
            [](Engine& en, const Value& v, const ClassInfo&, const std::string&) {
                // Tag and Terminated go through pointers to the report's own members, so what the
                // script writes there is seen outside this Run and outlives it.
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
    // Filled by position: tag, terminated, name. The visible member keeps its default of true, so
    // a new member placed before name would shift the values.
    report_state = {&r.tag_, &r.terminated_, t.name};
    // The report object is not owned by the engine: a no-op deleter.
    Value rep = e.NewObject(*e.FindClass("TfrxReport"), std::shared_ptr<void>(&report_state, [](void*) {}));
    e.AddObjectVariable("Report", "TfrxReport", rep);
    for (const auto& p : t.pages)
        for (const auto& b : p.bands) {
            // The band is added before its views, so if both bear one name, the band gets it. The
            // addresses of b and v serve as keys throughout the run, so the template's lists must
            // not be changed meanwhile.
            AddObject(b.name, "TfrxBand", nullptr, &b);
            for (const auto& v : b.views)
                AddObject(v.name, v.kind == ViewKind::Memo ? "TfrxMemoView" : "TfrxView", &v, &b);
        }
}

void Report::Run::AddObject(const std::string& name, const char* cls, const View* v, const Band* b) {
    // An unnamed object, or one whose name is taken, gets no ObjState and no entry in view_state
    // or band_state; lookups there must allow for a missing entry.
    if (name.empty() || e.HasVariable(name)) return;
    objects.push_back({name, v, b, v ? v->text : std::string(), false, true, {}, false});
    // This address is kept in the maps and in the engine. It stays valid because a deque does not
    // move its elements on push_back; a vector would.
    ObjState* s = &objects.back();
    if (v)
        view_state[v] = s;
    else
        band_state[b] = s;
    // The engine gets a pointer it must not free: the Run owns the state through objects, hence
    // the deleter that does nothing.
    script::Value obj = e.NewObject(*e.FindClass(cls), std::shared_ptr<void>(s, [](void*) {}));
    e.AddObjectVariable(name, cls, obj);
}

// "Value" in a highlight's condition is the memo's value.
std::string Report::Run::WithMemoValue(std::string_view cond) {
    // For example, Value > 100 becomes __Value > 100, while Memo1.Value and the text 'Value' stay
    // as they are. The comparison ignores case.
    std::string out;
    for (size_t i = 0; i < cond.size();) {
        // Quoted text is copied untouched. A doubled quote inside simply reads as two literals in
        // a row, which gives the same output, and a literal left open runs to the end.
        if (cond[i] == '\'') {
            size_t j = cond.find('\'', i + 1);
            j = j == std::string_view::npos ? cond.size() : j + 1;
            out.append(cond.substr(i, j - i));
            i = j;
            continue;
        }
        // A word counts if it starts here: after a dot it is a member of something else, and after
        // an identifier character it is the tail of a longer name.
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

std::vector<Report::Run::Part> Report::Run::CompileText(const std::string& text, const Band& holder) {
    std::vector<Part> parts;
    for (auto& part : SplitMemoText(text)) {
        if (!part.is_expression) {
            parts.push_back({false, std::move(part.text), 0});
            continue;
        }
        // Aggregates are replaced first, with the holder band at hand, and the result is then
        // translated. This must precede the move of part.text below, which keeps the expression as
        // written for error messages.
        size_t index = AddExpression(WithAggregates(part.text, holder));
        Part& added = parts.emplace_back(Part{true, std::move(part.text), index, {}, {}});
        // The result can be ignored: on a mismatch both names stay empty, and ReadField takes an
        // empty field as a sign to use the engine.
        LoneFieldRead(exprs[index], added.data_set, added.field);
    }
    return parts;
}

// Every expression the template holds, compiled with the script.
bool Report::Run::Compile() {
    // Both name lists must be complete before the first AddExpression, since translation depends
    // on them. Evaluate translates with the same lists later and finds an expression only if its
    // translation comes out identical.
    for (const auto& d : t.data_sets) data_set_names.push_back(d.name);
    for (const auto& [name, factory] : r.data_sets_) data_set_names.push_back(name);
    for (const auto& [name, value] : r.variables_) variable_names.push_back(name);
    for (const auto& v : t.variables) {
        if (v.name.empty() || v.name[0] == ' ') continue;  // a category heading
        variable_names.push_back(v.name);
        // Of variables whose names differ only in case, the first keeps the entry, as emplace does
        // not overwrite.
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
    // A host variable of the same name hides the template's, which is then not compiled;
    // VariableValue looks in the same order.
    for (const auto& [upper, v] : template_vars) {
        bool host = false;
        for (const auto& [name, value] : r.variables_) host = host || UpperCase(name) == upper;
        if (host) continue;
        std::string value = Trim(v->value);
        // An empty value becomes an empty string literal, so there is something to compile.
        if (value.empty()) value = "''";
        size_t before = exprs.size();
        size_t index = AddExpression(value);
        // Only a newly added expression is marked as a variable's own. With 12 expressions so far,
        // a new one gets index 12 and is marked; one shared with a memo at index 3 is not, so its
        // error still fails the preparation. This needs the variables to be compiled after the
        // bands and views.
        if (exprs.size() > before) variable_indexes.insert(index);
        variable_expr[upper] = index;
    }
    if (failed) return false;
    if (!e.Compile(TranslateExpression(t.script, data_set_names, variable_names, true), exprs, expr_errors)) {
        Fail(std::string("Błąd kompilacji skryptu ("_w) + std::to_string(e.error().line) + ":" +
             std::to_string(e.error().column) + "): " + e.error().message);
        return false;
    }
    // Errors come back by index beside exprs. Those of variables are passed over here and thrown
    // by VariableValue when the variable is read.
    for (const auto& [text, index] : expr_index)
        if (!variable_indexes.count(index) && index < expr_errors.size() && !expr_errors[index].empty())
            Fail(std::string("Błąd w wyrażeniu ["_w) + text + "]: " + expr_errors[index]);
    return !failed;
}

bool Report::Run::Call(const std::string& handler, ObjState* sender) {
    // The result tells whether the preparation may go on, so a missing handler counts as success
    // unless something has already stopped it.
    if (handler.empty() || stopped) return !stopped;
    std::vector<orvix::Variant> args;
    try {
        if (sender) args.push_back(e.GetVariable(sender->name));
        e.CallScript(handler, args);
    } catch (const orvix::Exception& ex) {
        Fail(handler + ": " + ex.Message());
        stopped = true;
    }
    // A script that sets Report.Terminated stops the run here without marking it as failed, unlike
    // the exception above.
    if (r.terminated_) stopped = true;
    return !stopped;
}

orvix::Variant Report::Run::EvaluateIndex(size_t index, std::string_view raw) {
    // Once stopped, expressions give an empty value at once, so one fault does not bring a further
    // error for each later row.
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
bool Report::Run::ReadField(const Part& part) {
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
            // The round trip through the script's value type gives the same kind of result as an
            // engine call would, so a memo formats alike on either path.
            memo_value = script::VariantOf(script::ValueOf(value));
    }
    return true;
}

// An expression the template did not hold when it was compiled (a memo text set by the script).
orvix::Variant Report::Run::Evaluate(std::string_view raw) {
    std::string tr = TranslateExpression(raw, data_set_names, variable_names);
    auto it = expr_index.find(tr);
    if (it == expr_index.end()) {
        // This marks the preparation as failed but does not set stopped, so the caller carries on
        // with an empty value.
        Fail(std::string("Wyrażenie ["_w) + std::string(raw) + "] nie jest znane w czasie przygotowania");
        return {};
    }
    return EvaluateIndex(it->second, raw);
}

orvix::Variant Report::Run::VariableValue(const std::string& name) {
    auto host = r.variables_.find(name);
    if (host != r.variables_.end()) return host->second;
    std::string upper = UpperCase(name);
    // The direct lookup comes first; this scan finds a host variable written in another case.
    for (const auto& [n, v] : r.variables_)
        if (UpperCase(n) == upper) return v;
    auto it = variable_expr.find(upper);
    if (it == variable_expr.end()) throw script::ScriptError("Nieznana zmienna raportu \"" + name + "\"");
    if (it->second < expr_errors.size() && !expr_errors[it->second].empty())
        throw script::ScriptError(std::string("Błąd w zmiennej "_w) + name + ": " + expr_errors[it->second]);
    // If A reads B and B reads A, evaluating holds both names when A is asked for again, the
    // insert fails and the error ends what would be endless recursion.
    if (!evaluating.insert(upper).second)
        throw script::ScriptError(std::string("Zmienna "_w) + name + std::string(" odwołuje się do siebie"_w));
    // The name is removed on an exception too; left behind, it would make each later read of the
    // variable look like a cycle.
    struct Done {
        std::set<std::string>& set;
        std::string key;
        ~Done() { set.erase(key); }
    } done{evaluating, upper};
    // The engine is called directly, not through EvaluateIndex, so an error passes up to the
    // expression or handler that asked for the variable and is reported there.
    return e.Evaluate(it->second);
}

}  // namespace orvix::report
