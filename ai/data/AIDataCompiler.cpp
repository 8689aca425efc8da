// TAIDataView::CompileQuery: a view plus a structured query become one Firebird SELECT with named
// parameters. Values from the model only ever reach the SQL as parameters; names only as keys
// looked up in the view or as sanitised aliases.
#include <algorithm>
#include <set>

#include "ai/data/AIDataQuery.h"
#include "platform/rtl/Ascii.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"

namespace orvix {

namespace {

constexpr std::string_view kCrLf = "\r\n";

struct Part {
    AnsiString sql;
    AnsiString display;
};

bool IsIntegerKind(int type) { return AIDataKindOfType(type) == 1; }
bool IsNumberKind(int type) { return AIDataKindOfType(type) == 2; }

AnsiString Join(const std::vector<AnsiString>& items, std::string_view separator) {
    AnsiString out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += separator;
        out += items[i];
    }
    return out;
}

bool IsWordChar(char c) { return IsAsciiUpper(c) || IsAsciiDigit(c) || c == '_' || c == '$'; }

// The alias followed by "." at a word start (not after a letter, digit, "_", "$" or ".").
bool TextUsesAlias(const AnsiString& upper_text, const AnsiString& alias) {
    AnsiString needle = UpperCase(alias) + ".";
    for (size_t at = upper_text.find(needle); at != std::string::npos; at = upper_text.find(needle, at + 1)) {
        if (at == 0) return true;
        char before = upper_text[at - 1];
        if (!IsWordChar(before) && before != '.') return true;
    }
    return false;
}

// The condition shown one top-level part per line: split at " AND " (or, when that gives fewer
// than two parts, " OR ") outside parentheses and quotes, case-insensitively.
AnsiString DisplayCondition(const AnsiString& condition) {
    std::vector<size_t> and_at, or_at;
    int depth = 0;
    bool quoted = false;
    for (size_t i = 0; i < condition.size(); ++i) {
        char c = condition[i];
        if (c == '\'') quoted = !quoted;
        if (quoted) continue;
        if (c == '(') ++depth;
        if (c == ')') --depth;
        if (depth != 0 || c != ' ') continue;
        if (AsciiStartsWithAt<char>(condition, i, " AND ")) and_at.push_back(i);
        if (AsciiStartsWithAt<char>(condition, i, " OR ")) or_at.push_back(i);
    }
    bool by_and = !and_at.empty();
    const std::vector<size_t>& cuts = by_and ? and_at : or_at;
    if (cuts.empty()) return "(" + condition + ")";
    size_t width = by_and ? 5 : 4;
    AnsiString separator = AnsiString(kCrLf) + (by_and ? "  AND  " : "  OR  ");
    AnsiString out = "(";
    size_t start = 0;
    for (size_t cut : cuts) {
        out += Trim(std::string_view(condition).substr(start, cut - start));
        out += separator;
        start = cut + width;
    }
    out += Trim(std::string_view(condition).substr(start));
    return out + ")";
}

class Compiler {
public:
    Compiler(TAIDataView& view, const IKontekstOperatora& context, std::string_view prefix)
        : view_(view), context_(context), prefix_(prefix) {}

    std::unique_ptr<TAIDataCompiledQuery> Run(const TStringList& columns,
                                              const std::vector<std::unique_ptr<TAIDataFilterNode>>& filters,
                                              const std::vector<TAIDataSortItem>& sort, int limit, int offset,
                                              std::string_view binary_column,
                                              const std::vector<TAIDataAggItem>& aggregates,
                                              const std::vector<TAIDataHavingItem>& having, AnsiString& error);

private:
    enum Need { kSelect = 1, kFilter = 2, kSort = 4, kGroup = 8 };
    // The steps of Run, in their order; a step that fails leaves its text in error_.
    bool Start(const std::vector<TAIDataAggItem>& aggregates, const std::vector<TAIDataHavingItem>& having,
               std::string_view binary_column);
    bool SelectColumns(const TStringList& columns, std::string_view binary_column);
    bool SelectAggregates(const std::vector<TAIDataAggItem>& aggregates);
    bool CompileFilters(const std::vector<std::unique_ptr<TAIDataFilterNode>>& filters);
    bool CompileHaving(const std::vector<TAIDataHavingItem>& having);
    bool CompileOrder(const std::vector<TAIDataSortItem>& sort);
    void CompileWhere();
    void JoinTables();
    void Assemble(int limit, int offset);
    bool OutputsKey(std::string_view key) const;
    // "(brak)" or the aggregates' aliases, for the texts that list them.
    AnsiString AggregateAliases() const;
    const TAIDataColumn* Resolve(std::string_view name, int need);
    void NeedAliases(const TAIDataColumn& column);
    AnsiString NewParam(std::string_view value, int field_type);
    bool CompileNode(const TAIDataFilterNode& node, Part& out);
    bool CompileCondition(const TAIDataFilterNode& node, Part& out);
    bool CompileRelation(const TAIDataFilterNode& node, const TAIDataColumn& column, Part& out);
    bool Fail(AnsiString text) {
        error_ = std::move(text);
        return false;
    }

    TAIDataView& view_;
    const IKontekstOperatora& context_;
    AnsiString prefix_;
    int param_counter_ = 0;
    int relation_counter_ = 0;
    std::vector<TAIDataParam> params_;
    std::set<AnsiString> needed_;  // upper-cased aliases
    AnsiString error_;

    // The query the steps build.
    std::unique_ptr<TAIDataCompiledQuery> result_;
    bool aggregate_mode_ = false;
    bool has_binary_ = false;
    std::vector<const TAIDataColumn*> output_;  // the view's columns of the result, in order
    std::vector<AnsiString> select_, display_select_;
    std::vector<AnsiString> agg_aliases_, agg_sql_;  // of each aggregate
    std::vector<int> agg_types_;
    std::vector<Part> conditions_;  // the filters
    std::vector<AnsiString> having_, order_;
    std::vector<AnsiString> where_, display_where_;
    AnsiString from_, display_from_;
};

const TAIDataColumn* Compiler::Resolve(std::string_view name, int need) {
    const TAIDataColumn* column = view_.FindColumn(name);
    bool accessible = column != nullptr && column->IsAccessible(&context_);
    bool ok = accessible && (!(need & kSelect) || column->selectable) && (!(need & kFilter) || column->filterable) &&
              (!(need & kSort) || column->sortable) && (!(need & kGroup) || column->groupable);
    if (ok) return column;
    if ((need & kSelect) && column != nullptr && column->binary) {
        error_ =
            "Kolumna \"" + AnsiString(name) +
            AnsiString(
                "\" jest binarna (plik) - nie da się jej pobrać tym narzędziem. Użyj data_save_column, żeby zapisać "
                "jej zawartość do pliku."_w);
    } else if ((need & kGroup) && column != nullptr && column->selectable && accessible && !column->groupable) {
        error_ =
            "Kolumna \"" + AnsiString(name) +
            AnsiString(
                "\" nie nadaje się do grupowania (\"groupable\":false w data_describe_view) - nie można jej podać w "
                "\"columns\" razem z \"aggregates\"."_w);
    } else {
        error_ = "Nieznana kolumna \"" + AnsiString(name) + "\".";
    }
    return nullptr;
}

void Compiler::NeedAliases(const TAIDataColumn& column) {
    std::string_view rest = column.aliases;
    while (!rest.empty()) {
        size_t comma = rest.find(',');
        AnsiString alias = UpperCase(Trim(rest.substr(0, comma)));
        if (!alias.empty()) needed_.insert(std::move(alias));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
}

AnsiString Compiler::NewParam(std::string_view value, int field_type) {
    AnsiString name = prefix_ + "P" + IntToStr(param_counter_++);
    params_.push_back({name, AnsiString(value), field_type});
    return name;
}

bool Compiler::CompileNode(const TAIDataFilterNode& node, Part& out) {
    if (node.kind != TAIDataFilterNode::kGroup) return CompileCondition(node, out);
    if (node.children.empty()) return Fail(AnsiString("Grupa filtrów (and/or) nie może być pusta."_w));
    std::vector<AnsiString> sql, display;
    for (const auto& child : node.children) {
        Part part;
        if (!CompileNode(*child, part)) return false;
        sql.push_back(part.sql);
        display.push_back(part.display);
    }
    std::string_view word = node.is_or ? "OR" : "AND";
    out.sql = "(" + Join(sql, " " + AnsiString(word) + " ") + ")";
    out.display = "(" + Join(display, AnsiString(kCrLf) + "  " + AnsiString(word) + "  ") + ")";
    return true;
}

bool Compiler::CompileCondition(const TAIDataFilterNode& node, Part& out) {
    const TAIDataColumn* column = Resolve(node.column, kFilter);
    if (column == nullptr) return false;
    AnsiString op_name = AIDataOpName(node.op);
    if (column->allowed_ops != 0 && !(column->allowed_ops & AIDataOpBit(node.op)))
        return Fail("Operator \"" + op_name + "\" niedozwolony dla kolumny \"" + node.column +
                    "\" - dozwolone: " + AIDataOpSetText(column->allowed_ops) + ".");
    if (node.op == aoExists || node.op == aoNotExists) {
        if (node.values.Count() > 0)
            return Fail(
                "Warunek \"" + op_name + "\" na kolumnie \"" + node.column +
                AnsiString("\" nie przyjmuje \"values\" - powiązanie zawęża się przez \"filters\" wewnątrz tego "
                           "warunku, na kolumnach widoku powiązanego."_w));
        return CompileRelation(node, *column, out);
    }
    NeedAliases(*column);
    if (column->sql.find("#PARAM#") != std::string::npos) {
        if (node.op != aoEq)
            return Fail("Kolumna \"" + node.column +
                        AnsiString("\" przyjmuje wyłącznie operator \"eq\" - to warunek przynależności (tak/nie), nie "
                                   "porównanie wartości."_w));
        if (node.values.Count() == 0)
            return Fail("Filtr \"" + node.column + AnsiString("\" wymaga podania wartości."_w));
        AnsiString sql = column->sql;
        for (size_t at = sql.find("#PARAM#"); at != std::string::npos; at = sql.find("#PARAM#")) {
            sql.replace(at, 7, ":" + NewParam(node.values[0], column->field_type));
        }
        out.sql = out.display = "(" + sql + ")";
        return true;
    }
    std::vector<AnsiString> values;
    for (int i = 0; i < node.values.Count(); ++i) {
        AnsiString value = node.values[i];
        if (column->char_case == 1) value = AnsiUpperCase(value);
        if (column->char_case == 2) value = AnsiLowerCase(value);
        if (column->max_length > 0 && static_cast<int64_t>(value.size()) > column->max_length)
            value.resize(static_cast<size_t>(column->max_length));
        values.push_back(std::move(value));
    }
    bool normalised = !Trim(column->normalize_func).empty();
    AnsiString expr = normalised ? column->normalize_func + "(" + column->sql + ")" : column->sql;
    auto reference = [&](const AnsiString& name) {
        return normalised ? column->normalize_func + "(:" + name + ")" : ":" + name;
    };
    if (node.op == aoIn) {
        if (values.empty())
            return Fail("Filtr \"" + node.column + AnsiString("\" (in) wymaga co najmniej jednej wartości."_w));
        std::vector<AnsiString> refs;
        for (const auto& value : values) refs.push_back(reference(NewParam(value, column->field_type)));
        out.sql = "(" + expr + " IN (" + Join(refs, ",") + "))";
        out.display = out.sql;
        return true;
    }
    if (values.empty()) return Fail("Filtr \"" + node.column + AnsiString("\" wymaga podania wartości."_w));
    const AnsiString& value = values[0];
    if (node.op == aoContains && column->char_case == 1) {
        AnsiString pattern = "%";
        for (char c : value) {
            if (c == '\\')
                pattern += "\\\\";
            else if (c == '%' || c == '_')
                pattern += AnsiString("\\") + c;
            else
                pattern += c;
        }
        pattern += "%";
        out.sql = "(" + expr + " LIKE " + reference(NewParam(pattern, column->field_type)) + " ESCAPE '\\')";
    } else if (node.op == aoEq || node.op == aoNe || node.op == aoContains || node.op == aoStarting) {
        static constexpr std::string_view kWords[] = {" = ", " <> ", " CONTAINING ", " STARTING WITH "};
        out.sql = "(" + expr + AnsiString(kWords[node.op]) + reference(NewParam(value, column->field_type)) + ")";
    } else {
        static constexpr std::string_view kWords[] = {" > :", " >= :", " < :", " <= :"};
        out.sql = "(" + expr + AnsiString(kWords[node.op - aoGt]) + NewParam(value, column->field_type) + ")";
    }
    out.display = out.sql;
    return true;
}

bool Compiler::CompileRelation(const TAIDataFilterNode& node, const TAIDataColumn& column, Part& out) {
    AnsiString op_name = AIDataOpName(node.op);
    AnsiString view_code = Trim(node.view);
    if (view_code.empty())
        return Fail("Warunek \"" + op_name + "\" na kolumnie \"" + node.column +
                    AnsiString("\" nie wskazuje widoku powiązanego (\"view\")."_w));
    if (Trim(node.on).empty())
        return Fail("Warunek \"" + op_name + "\" na kolumnie \"" + node.column +
                    AnsiString("\" nie wskazuje kolumny łączącej w widoku \""_w) + view_code + "\" (\"on\").");
    TAIDataView* related = view_.Registry().FindView(view_code);
    if (related == nullptr || !related->IsAccessible(&context_))
        return Fail("Warunek \"" + op_name + AnsiString("\" odwołuje się do nieznanego widoku \""_w) + view_code +
                    "\".");
    if (related == &view_)
        return Fail("Warunek \"" + op_name + AnsiString("\" odwołuje się do tego samego widoku (\""_w) + view_code +
                    AnsiString("\") - powiązanie ma sens tylko między RÓŻNYMI widokami."_w));
    related->EnsurePrepared(context_);
    const TAIDataColumn* on_column = related->FindColumn(Trim(node.on));
    if (on_column == nullptr || !on_column->selectable || !on_column->IsAccessible(&context_))
        return Fail("Warunek \"" + op_name + "\": widok \"" + view_code +
                    AnsiString("\" nie ma dostępnej kolumny \""_w) + Trim(node.on) + "\".");
    for (const auto& sub : node.sub_filters)
        if (sub->op == aoExists || sub->op == aoNotExists || sub->is_relation)
            return Fail(
                "Warunek \"" + op_name +
                AnsiString("\" nie może zawierać kolejnego warunku \"exists\"/\"notexists\" w środku - powiązania nie "
                           "zagnieżdżają się. Rozbij pytanie na dwa zapytania."_w));
    int k = ++relation_counter_;
    TStringList inner_columns;
    inner_columns.Add(on_column->key);
    AnsiString inner_error;
    auto inner = related->CompileQuery(inner_columns, node.sub_filters, {}, 0, 0, context_, inner_error, "", {}, {},
                                       prefix_ + "S" + IntToStr(k));
    if (!inner) return Fail("Warunek \"" + op_name + "\" na widoku \"" + view_code + "\": " + inner_error);
    for (auto& param : inner->params) params_.push_back(param);
    NeedAliases(column);
    AnsiString sq = "SQ" + IntToStr(k);
    out.sql = "(" + AnsiString(node.op == aoNotExists ? "NOT " : "") + "EXISTS (SELECT 1 FROM (" + inner->sql + ") " +
              sq + " WHERE " + sq + "." + on_column->key + " = " + column.sql + "))";
    out.display = out.sql;
    return true;
}

std::unique_ptr<TAIDataCompiledQuery> Compiler::Run(const TStringList& columns,
                                                    const std::vector<std::unique_ptr<TAIDataFilterNode>>& filters,
                                                    const std::vector<TAIDataSortItem>& sort, int limit, int offset,
                                                    std::string_view binary_column,
                                                    const std::vector<TAIDataAggItem>& aggregates,
                                                    const std::vector<TAIDataHavingItem>& having, AnsiString& error) {
    if (!Start(aggregates, having, binary_column) || !SelectColumns(columns, binary_column) ||
        !SelectAggregates(aggregates) || !CompileFilters(filters) || !CompileHaving(having) || !CompileOrder(sort)) {
        error = error_;
        return nullptr;
    }
    CompileWhere();
    JoinTables();
    Assemble(limit, offset);
    error.clear();
    return std::move(result_);
}

bool Compiler::Start(const std::vector<TAIDataAggItem>& aggregates, const std::vector<TAIDataHavingItem>& having,
                     std::string_view binary_column) {
    if (!view_.IsAccessible(&context_)) {
        error_ = "Nieznany widok.";
        return false;
    }
    view_.EnsurePrepared(context_);
    result_ = std::make_unique<TAIDataCompiledQuery>();
    aggregate_mode_ = !aggregates.empty();
    if (!having.empty() && !aggregate_mode_) {
        error_ = AnsiString(
            "\"having\" wymaga niepustego \"aggregates\" - filtruje WYNIKI agregatów. Warunki na zwykłych "
            "kolumnach podaj w \"filters\"."_w);
        return false;
    }
    has_binary_ = !Trim(binary_column).empty();
    if (has_binary_ && aggregate_mode_) {
        error_ = AnsiString("Kolumny binarnej nie da się łączyć z agregatami."_w);
        return false;
    }
    return true;
}

bool Compiler::SelectColumns(const TStringList& columns, std::string_view binary_column) {
    if (columns.Count() == 0 && !aggregate_mode_) {
        result_->default_columns = true;
        for (int i = 0; i < view_.ColumnCount(); ++i) {
            const TAIDataColumn& column = view_.Columns(i);
            if (!column.selectable || !column.IsAccessible(&context_)) continue;
            ++result_->accessible_column_count;
            if (column.is_default) output_.push_back(&column);
        }
    } else {
        for (int i = 0; i < columns.Count(); ++i) {
            const AnsiString& name = columns[i];
            if (has_binary_ && SameText(name, binary_column)) {
                const TAIDataColumn* column = view_.FindColumn(name);
                if (column == nullptr || !column->binary || !column->IsAccessible(&context_)) {
                    error_ = AnsiString("Nieznana lub niedostępna kolumna binarna \""_w) + name + "\".";
                    return false;
                }
                output_.push_back(column);
                continue;
            }
            const TAIDataColumn* column = Resolve(name, aggregate_mode_ ? kSelect | kGroup : kSelect);
            if (column == nullptr) return false;
            output_.push_back(column);
        }
    }
    if (!aggregate_mode_ && !has_binary_ && !view_.LabelColumn().empty() && OutputsKey("LINK")) {
        const TAIDataColumn* label = view_.FindColumn(view_.LabelColumn());
        if (label != nullptr && !OutputsKey(label->key) && label->selectable && label->IsAccessible(&context_))
            output_.push_back(label);
    }
    if (output_.empty() && !aggregate_mode_) {
        if (!result_->default_columns)
            error_ = AnsiString("Brak kolumn do zwrócenia."_w);
        else if (result_->accessible_column_count > 0)
            error_ = AnsiString("Żadna z domyślnych kolumn widoku \""_w) + view_.Code() +
                     AnsiString(
                         "\" nie jest dostępna dla tego operatora - wymień wprost w \"columns\" kolumny, których "
                         "potrzebujesz (lista dostępnych: data_describe_view)."_w);
        else
            error_ = AnsiString("Operator nie ma dostępu do żadnej kolumny widoku \""_w) + view_.Code() + "\".";
        return false;
    }
    for (const TAIDataColumn* column : output_) {
        select_.push_back(column->sql + " AS " + column->key);
        // "alias.KEY" is shown without its AS.
        std::string_view sql_text = column->sql;
        bool plain = sql_text.size() == column->aliases.size() + 1 + column->key.size() &&
                     sql_text.starts_with(column->aliases) && sql_text[column->aliases.size()] == '.' &&
                     sql_text.ends_with(column->key);
        display_select_.push_back(plain ? column->sql : select_.back());
        result_->out_columns.push_back({column->key, column->field_type, false, 0});
        NeedAliases(*column);
    }
    return true;
}

bool Compiler::OutputsKey(std::string_view key) const {
    return std::any_of(output_.begin(), output_.end(), [&](auto* c) { return SameText(c->key, key); });
}

bool Compiler::SelectAggregates(const std::vector<TAIDataAggItem>& aggregates) {
    for (const TAIDataAggItem& agg : aggregates) {
        AnsiString func = AIDataAggName(agg.func);
        AnsiString distinct = agg.distinct ? "DISTINCT " : "";
        AnsiString sql;
        int type = ft::kInteger;
        if (agg.column.empty()) {
            if (agg.func == agCount && agg.distinct) {
                error_ = AnsiString(
                    "Agregat \"count\" z \"distinct\":true wymaga podania \"column\" (COUNT(DISTINCT kolumna)) - "
                    "COUNT(*) liczy wiersze, tam nie ma czego odróżniać."_w);
                return false;
            }
            if (agg.func != agCount) {
                error_ =
                    "Agregat \"" + func +
                    AnsiString(
                        "\" wymaga pola \"column\" - bez kolumny może być wyłącznie \"count\" (wtedy liczy wiersze, "
                        "COUNT(*))."_w);
                return false;
            }
            sql = "COUNT(*)";
        } else {
            const TAIDataColumn* column = Resolve(agg.column, kSelect);
            if (column == nullptr) return false;
            NeedAliases(*column);
            int t = column->field_type;
            AnsiString kind = AIDataKindName(AIDataKindOfType(t));
            switch (agg.func) {
                case agCount:
                    sql = "COUNT(" + distinct + column->sql + ")";
                    break;
                case agSum:
                case agAvg:
                    if (!IsIntegerKind(t) && !IsNumberKind(t)) {
                        error_ = "Agregat \"" + func + "\" wymaga kolumny liczbowej - \"" + agg.column +
                                 "\" jest typu \"" + kind + "\".";
                        return false;
                    }
                    type = ft::kFloat;
                    if (agg.func == agSum)
                        sql = "SUM(" + distinct + column->sql + ")";
                    else if (IsIntegerKind(t))
                        sql = "AVG(" + distinct + "CAST(" + column->sql + " AS DOUBLE PRECISION))";
                    else
                        sql = "AVG(" + distinct + column->sql + ")";
                    break;
                case agMin:
                case agMax: {
                    bool ok = IsIntegerKind(t) || IsNumberKind(t) || t == ft::kString || t == ft::kFixedChar ||
                              t == ft::kWideString || t == ft::kDate || t == ft::kTime || t == ft::kDateTime;
                    if (!ok) {
                        error_ = "Agregat \"" + func + "\" wymaga kolumny liczbowej, tekstowej albo datowej - \"" +
                                 agg.column + "\" jest typu \"" + kind + "\".";
                        return false;
                    }
                    type = t;
                    sql = (agg.func == agMin ? "MIN(" : "MAX(") + distinct + column->sql + ")";
                    break;
                }
                default:
                    type = ft::kString;
                    sql = "LIST(" + distinct + column->sql + ", ', ')";
                    break;
            }
        }
        auto taken = [&](const AnsiString& candidate) {
            return OutputsKey(candidate) || std::any_of(agg_aliases_.begin(), agg_aliases_.end(),
                                                        [&](auto& a) { return SameText(a, candidate); });
        };
        AnsiString alias = agg.alias;
        if (alias.empty()) {
            AnsiString automatic = UpperCase(func) + (agg.column.empty() ? "ROWS" : AIDataSanitizeName(agg.column));
            if (automatic.size() > 31) automatic.resize(31);
            if (AIDataIsReservedWord(automatic)) automatic = automatic.substr(0, 30) + "1";
            if (automatic.empty()) automatic = "AGG";
            alias = automatic;
            for (int n = 2; taken(alias); ++n) {
                AnsiString digits = IntToStr(n);
                alias = automatic.substr(0, 31 - digits.size()) + digits;
            }
        }
        bool valid = !alias.empty() && alias.size() <= 31 && IsAsciiLetter(alias[0]) &&
                     std::all_of(alias.begin(), alias.end(), [](char c) { return IsAsciiAlphanumeric(c) || c == '_'; });
        if (!valid) {
            AnsiString sanitised = AIDataSanitizeName(alias);
            error_ =
                "Alias agregatu \"" + alias +
                AnsiString("\" jest niepoprawny - to nazwa kolumny w SQL, więc dozwolone są WYŁĄCZNIE znaki ASCII."_w);
            if (!sanitised.empty())
                error_ += AnsiString(" Użyj dokładnie: \""_w) + sanitised +
                          AnsiString("\" i powtórz wywołanie, zmieniając TYLKO tę wartość."_w);
            else
                error_ += AnsiString(
                    " Podaj nazwę zaczynającą się od litery a-z/A-Z, złożoną z liter, cyfr i podkreśleń, "
                    "maksymalnie 31 znaków."_w);
            return false;
        }
        alias = UpperCase(alias);
        if (AIDataIsReservedWord(alias)) {
            error_ = "Alias \"" + alias +
                     AnsiString(
                         "\" to słowo zarezerwowane SQL - Firebird odrzuciłby takie zapytanie. Użyj "
                         "dokładnie: \""_w) +
                     alias + AnsiString("_1\" (albo innej nazwy) i powtórz wywołanie."_w);
            return false;
        }
        if (taken(alias)) {
            error_ =
                "Alias \"" + alias +
                AnsiString(
                    "\" jest już zajęty przez inną kolumnę wyniku (kolumnę z \"columns\" albo wcześniejszy agregat) - "
                    "podaj inny."_w);
            return false;
        }
        select_.push_back(sql + " AS " + alias);
        display_select_.push_back(select_.back());
        result_->out_columns.push_back({alias, type, true, agg.func});
        agg_aliases_.push_back(alias);
        agg_sql_.push_back(sql);
        agg_types_.push_back(type);
    }
    return true;
}

AnsiString Compiler::AggregateAliases() const {
    return agg_aliases_.empty() ? AnsiString("(brak)") : Join(agg_aliases_, ", ");
}

bool Compiler::CompileFilters(const std::vector<std::unique_ptr<TAIDataFilterNode>>& filters) {
    for (const auto& filter : filters) {
        Part part;
        if (!CompileNode(*filter, part)) return false;
        conditions_.push_back(std::move(part));
    }
    return true;
}

bool Compiler::CompileHaving(const std::vector<TAIDataHavingItem>& having) {
    for (const TAIDataHavingItem& item : having) {
        AnsiString alias = Trim(item.alias);
        auto found =
            std::find_if(agg_aliases_.begin(), agg_aliases_.end(), [&](auto& a) { return SameText(a, alias); });
        if (found == agg_aliases_.end()) {
            if (view_.FindColumn(alias) != nullptr)
                error_ = AnsiString("\"having\" odwołuje się do kolumny \""_w) + alias +
                         AnsiString(
                             "\", a filtruje się nim WYŁĄCZNIE wyniki agregatów (aliasy z \"aggregates\"). Warunek na "
                             "zwykłej kolumnie podaj w \"filters\" - zadziała szybciej, bo przed grupowaniem."_w);
            else
                error_ = AnsiString("\"having\" odwołuje się do aliasu \""_w) + alias +
                         AnsiString("\", którego nie ma wśród agregatów tego zapytania (dostępne: "_w) +
                         AggregateAliases() + ").";
            return false;
        }
        size_t index = static_cast<size_t>(found - agg_aliases_.begin());
        AnsiString op_name = AIDataOpName(item.op);
        if (item.op == aoContains || item.op == aoStarting || item.op == aoExists || item.op == aoNotExists) {
            error_ =
                "Operator \"" + op_name +
                AnsiString(
                    "\" nie jest dozwolony w \"having\" - na wyniku agregatu sens mają wyłącznie porównania (eq, ne, "
                    "gt, gte, lt, lte, in)."_w);
            return false;
        }
        if (item.values.Count() == 0) {
            error_ = "Warunek \"having\" na \"" + alias + "\" wymaga niepustej listy \"values\".";
            return false;
        }
        if (item.op != aoIn && item.values.Count() != 1) {
            error_ = "Warunek \"having\" na \"" + alias + "\" (" + op_name +
                     AnsiString(") wymaga DOKŁADNIE jednej wartości w \"values\" (dostał "_w) +
                     IntToStr(item.values.Count()) +
                     AnsiString(") - tylko operator \"in\" przyjmuje więcej niż jedną."_w);
            return false;
        }
        const AnsiString& expr = agg_sql_[index];
        if (item.op == aoIn) {
            std::vector<AnsiString> refs;
            for (int i = 0; i < item.values.Count(); ++i)
                refs.push_back(":" + NewParam(item.values[i], agg_types_[index]));
            having_.push_back("(" + expr + " IN (" + Join(refs, ",") + "))");
        } else {
            static constexpr std::string_view kWords[] = {" = :", " <> :", "", "", " > :", " >= :", " < :", " <= :"};
            having_.push_back("(" + expr + AnsiString(kWords[item.op]) + NewParam(item.values[0], agg_types_[index]) +
                              ")");
        }
    }
    return true;
}

bool Compiler::CompileOrder(const std::vector<TAIDataSortItem>& sort) {
    if (aggregate_mode_) {
        for (const TAIDataSortItem& item : sort) {
            AnsiString desc = item.descending ? " DESC" : "";
            if (item.is_alias) {
                auto found = std::find_if(agg_aliases_.begin(), agg_aliases_.end(),
                                          [&](auto& a) { return SameText(a, item.name); });
                if (found == agg_aliases_.end()) {
                    error_ = AnsiString("Sortowanie odwołuje się do aliasu \""_w) + item.name +
                             AnsiString("\", którego nie ma wśród agregatów tego zapytania (dostępne: "_w) +
                             AggregateAliases() + ").";
                    return false;
                }
                order_.push_back(IntToStr(static_cast<int64_t>(output_.size() + (found - agg_aliases_.begin()) + 1)) +
                                 desc);
                continue;
            }
            const TAIDataColumn* column = view_.FindColumn(item.name);
            auto position = std::find(output_.begin(), output_.end(), column);
            if (column == nullptr || position == output_.end()) {
                error_ =
                    AnsiString(
                        "W trybie agregatów sortować po kolumnie można wyłącznie po tej podanej w \"columns\" (czyli "
                        "po kolumnie grupującej) - \""_w) +
                    item.name +
                    AnsiString(
                        "\" tam nie ma. Żeby posortować po wyniku agregatu, podaj w \"sort\" pole \"alias\" zamiast "
                        "\"column\"."_w);
                return false;
            }
            if (!column->sortable) {
                error_ = "Kolumna \"" + item.name +
                         AnsiString("\" nie nadaje się do sortowania (\"sortable\":false w data_describe_view)."_w);
                return false;
            }
            order_.push_back(IntToStr(static_cast<int64_t>(position - output_.begin() + 1)) + desc);
        }
    } else {
        for (const TAIDataSortItem& item : sort) {
            if (item.is_alias) {
                error_ = AnsiString(
                    "Sortowanie po \"alias\" wymaga niepustego \"aggregates\" - bez agregatów nie ma żadnych "
                    "aliasów. Posortuj po \"column\"."_w);
                return false;
            }
            const TAIDataColumn* column = Resolve(item.name, kSort);
            if (column == nullptr) return false;
            NeedAliases(*column);
            order_.push_back(column->sql + (item.descending ? " DESC" : ""));
        }
        if (sort.empty() && prefix_.empty()) {
            AnsiString default_order = view_.DefaultOrder();
            if (!Trim(default_order).empty()) order_.push_back(default_order);
        }
    }
    return true;
}

// The view's base condition, the row rule and the filters; the joins the first two name are needed.
void Compiler::CompileWhere() {
    AnsiString rule = view_.RowRuleCondition(context_);
    AnsiString base = view_.BaseCondition();
    AnsiString conditions_upper = UpperCase(base) + "\n" + UpperCase(rule);
    for (int i = 0; i < view_.TableCount(); ++i) {
        const TAIDataJoin& join = view_.Tables(i);
        if (TextUsesAlias(conditions_upper, join.alias)) needed_.insert(UpperCase(join.alias));
    }
    if (!Trim(base).empty()) {
        where_.push_back("(" + base + ")");
        display_where_.push_back(DisplayCondition(base));
    }
    if (!Trim(rule).empty()) {
        where_.push_back("(" + rule + ")");
        display_where_.push_back(DisplayCondition(rule));
    }
    for (const Part& part : conditions_) {
        where_.push_back(part.sql);
        display_where_.push_back(part.display);
    }
}

// Joins: always, needed, and the parents of used ones.
void Compiler::JoinTables() {
    std::vector<bool> used(static_cast<size_t>(view_.TableCount()));
    for (int i = 0; i < view_.TableCount(); ++i)
        used[i] = view_.Tables(i).always || needed_.count(UpperCase(view_.Tables(i).alias)) > 0;
    for (bool changed = true; changed;) {
        changed = false;
        for (int i = 0; i < view_.TableCount(); ++i) {
            if (!used[i]) continue;
            AnsiString parent = Trim(view_.Tables(i).parent_alias);
            if (parent.empty() || SameText(parent, view_.BaseAlias())) continue;
            for (int j = 0; j < view_.TableCount(); ++j)
                if (!used[j] && SameText(view_.Tables(j).alias, parent)) {
                    used[j] = true;
                    changed = true;
                }
        }
    }
    from_ = view_.BaseTable() + " " + view_.BaseAlias();
    display_from_ = from_;
    for (int i = 0; i < view_.TableCount(); ++i) {
        if (!used[i]) continue;
        AnsiString join = view_.Tables(i).FromText();
        (from_ += " ") += join;
        (display_from_ += kCrLf) += join;
    }
}

void Compiler::Assemble(int limit, int offset) {
    std::vector<AnsiString> group_by;
    if (aggregate_mode_)
        for (size_t i = 0; i < output_.size(); ++i) group_by.push_back(IntToStr(static_cast<int64_t>(i + 1)));
    if (aggregate_mode_ && output_.empty()) limit = offset = 0;
    AnsiString head = "SELECT";
    if (limit > 0) head += " FIRST " + IntToStr(limit);
    if (offset > 0) head += " SKIP " + IntToStr(offset);
    AnsiString sql = head + " " + Join(select_, ", ") + " FROM " + from_;
    AnsiString display = head + AnsiString(kCrLf) + "  " + Join(display_select_, "," + AnsiString(kCrLf) + "  ") +
                         AnsiString(kCrLf) + "FROM " + display_from_;
    if (!where_.empty()) {
        sql += " WHERE " + Join(where_, " AND ");
        display += AnsiString(kCrLf) + "WHERE " + Join(display_where_, AnsiString(kCrLf) + "  AND ");
    }
    if (!group_by.empty()) {
        sql += " GROUP BY " + Join(group_by, ", ");
        display += AnsiString(kCrLf) + "GROUP BY " + Join(group_by, ", ");
    }
    if (!having_.empty()) {
        sql += " HAVING " + Join(having_, " AND ");
        display += AnsiString(kCrLf) + "HAVING " + Join(having_, " AND ");
    }
    if (!order_.empty()) {
        sql += " ORDER BY " + Join(order_, ", ");
        display += AnsiString(kCrLf) + "ORDER BY " + Join(order_, ", ");
    }
    result_->sql = std::move(sql);
    result_->display_sql = std::move(display);
    result_->params = std::move(params_);
}

}  // namespace

std::unique_ptr<TAIDataCompiledQuery> TAIDataView::CompileQuery(
    const TStringList& columns, const std::vector<std::unique_ptr<TAIDataFilterNode>>& filters,
    const std::vector<TAIDataSortItem>& sort, int limit, int offset, const IKontekstOperatora& context,
    AnsiString& error, std::string_view binary_column, const std::vector<TAIDataAggItem>& aggregates,
    const std::vector<TAIDataHavingItem>& having, std::string_view param_prefix) {
    Compiler compiler(*this, context, param_prefix);
    return compiler.Run(columns, filters, sort, limit, offset, binary_column, aggregates, having, error);
}

const TAIDataOutColumn* TAIDataCompiledQuery::FindOutColumn(std::string_view name) const {
    for (const auto& column : out_columns)
        if (SameText(column.name, name)) return &column;
    return nullptr;
}

AnsiString TAIDataCompiledQuery::SQLWithValues() const {
    AnsiString text = display_sql;
    for (auto param = params.rbegin(); param != params.rend(); ++param) {
        AnsiString literal;
        AnsiString value = Trim(param->value);
        int kind = AIDataKindOfType(param->field_type);
        if (kind == 1) {
            literal = IntToStr(AIDataIntegerValue(value));
        } else if (kind == 2) {
            double number = 0;
            AnsiString dotted = StringReplace(value, ",", ".", rfReplaceAll);
            TFormatSettings fs = FormatSettings();
            fs.DecimalSeparator = '.';
            if (!TryStrToFloat(dotted, number, fs)) number = 0;
            AppendFloatGeneral(literal, number, '.');
        } else if (kind == 3) {
            AnsiString upper = UpperCase(value);
            literal = upper == "1" || upper == "TRUE" || upper == "TAK" ? "1" : "0";
        } else {
            literal = QuotedStr(param->value);
        }
        text = StringReplace(text, ":" + param->name, literal, rfReplaceAll);
    }
    return text;
}

}  // namespace orvix
