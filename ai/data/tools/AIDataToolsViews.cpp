// data_list_views, data_describe_view and data_query_view.
#include <algorithm>

#include "ai/data/AIDataExec.h"
#include "ai/data/tools/AIDataTools.h"
#include "ai/data/tools/AIDataToolsInternal.h"
#include "ai/tools/AIToolsCommon.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Win1250.h"

namespace orvix {

using datatools::ClampLimit;
using datatools::CompileAndRun;
using datatools::kKindBoolean;
using datatools::kKindInteger;
using datatools::kKindNumber;
using datatools::ReadQueryArgs;
using datatools::ShowSQL;
using datatools::TQueryArgs;
using datatools::Truncated;
using datatools::TypedValue;

namespace {

// A "list" aggregate is cut here in the answer, whatever the database gave.
constexpr size_t kListValueLimit = 32000;

void AddText(TlkJSONobject& object, std::u16string_view name, std::string_view text) {
    object.AddString(name, Win1250ToWide(text));
}

void AddTextItem(TlkJSONlist& list, std::string_view text) { list.AddString(Win1250ToWide(text)); }

// The allowed values of a column as the model reads them: codes typed by the column's kind (the
// boolean kind counts as integer), and the labels, when any, appended to the description.
std::unique_ptr<TlkJSONlist> AllowedValues(const TAIDataColumn& column, AnsiString& description) {
    const int kind = AIDataKindOfType(column.field_type);
    auto values = TlkJSONlist::NewList();
    AnsiString labelled;
    std::string_view rest = column.allowed_values;
    while (true) {
        size_t comma = rest.find(',');
        std::string_view item = TrimView(rest.substr(0, comma));
        if (!item.empty()) {
            size_t equals = item.find('=');
            AnsiString code = Trim(item.substr(0, equals));
            if (equals != std::string_view::npos) {
                if (!labelled.empty()) labelled += ", ";
                labelled += code + " = " + Trim(item.substr(equals + 1));
            }
            if (kind == kKindInteger || kind == kKindBoolean)
                values->AddObject(TypedValue(code.empty() ? AnsiString("0") : code, ft::kInteger));
            else if (kind == kKindNumber)
                values->AddObject(TypedValue(code.empty() ? AnsiString("0") : code, ft::kFloat));
            else
                values->AddString(Win1250ToWide(code));
        }
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    if (!labelled.empty()) {
        if (!description.empty()) description += ' ';
        description += AnsiString("Wartości: "_w) + labelled + ".";
    }
    return values;
}

// One row of the executor as the model reads it: each entry typed by its column, a "list" value
// cut, then every aggregate the row lacks (NULL) as null.
std::unique_ptr<TlkJSONobject> RowObject(const TStringList& row, const TAIDataCompiledQuery& query,
                                         const TAIDataView& view) {
    auto object = TlkJSONobject::NewObject(false);
    for (int i = 0; i < row.Count(); ++i) {
        std::string_view entry = row[i];
        size_t equals = entry.find('=');
        std::string_view name = entry.substr(0, equals);
        std::string_view value = equals == std::string_view::npos ? std::string_view() : entry.substr(equals + 1);
        int field_type = ft::kString;
        AnsiString cut;
        if (const TAIDataOutColumn* out = query.FindOutColumn(name)) {
            field_type = out->field_type;
            if (out->aggregate && out->func == agList && value.size() > kListValueLimit) {
                cut = AnsiString(value.substr(0, kListValueLimit)) + "...";
                value = cut;
            }
        } else if (const TAIDataColumn* column = view.FindColumn(name)) {
            field_type = column->field_type;
        }
        object->AddObject(Win1250ToWide(name), TypedValue(value, field_type));
    }
    for (const TAIDataOutColumn& out : query.out_columns) {
        if (!out.aggregate) continue;
        std::u16string name = Win1250ToWide(out.name);
        if (object->IndexOfName(name) < 0) object->AddObject(name, std::make_unique<TlkJSONnull>());
    }
    return object;
}

std::unique_ptr<TlkJSONlist> RowList(const std::vector<TStringList>& rows, const TAIDataCompiledQuery& query,
                                     const TAIDataView& view) {
    auto list = TlkJSONlist::NewList();
    for (const TStringList& row : rows) list->AddObject(RowObject(row, query, view));
    return list;
}

// The one filter of a query that found nothing, when a broader search on SZUKAJ may help: a plain
// eq, contains or starting condition with a value, on a column that is part of the view's search
// column.
const TAIDataFilterNode* SuggestibleFilter(const TQueryArgs& query, const TAIDataView& view) {
    if (query.filters.size() != 1 || !query.aggregates.empty()) return nullptr;
    const TAIDataFilterNode& filter = *query.filters[0];
    if (filter.kind != TAIDataFilterNode::kCondition || filter.is_relation) return nullptr;
    if (filter.op != aoEq && filter.op != aoContains && filter.op != aoStarting) return nullptr;
    if (filter.values.Count() == 0 || SameText(Trim(filter.column), "SZUKAJ")) return nullptr;
    const TAIDataColumn* column = view.FindColumn(Trim(filter.column));
    return column != nullptr && column->in_search ? &filter : nullptr;
}

// The note on a search suggestion: the column as the model gave it goes between the two parts.
constexpr std::string_view kSuggestionNoteHead = "Dokladny warunek na polu \"";
constexpr std::string_view kSuggestionNoteTail =
    "\" nie zwrocil wynikow. Ponizsze \"searchSuggestion\" to wynik SZERSZEJ proby (kolumna SZUKAJ, operator "
    "contains) tej samej wartosci - MOZE, ale NIE MUSI, byc tym czego szukal user. NIE prezentuj ich jako "
    "dokladne dopasowanie - powiedz userowi ze dokladne pole nie dalo wyniku i zapytaj, czy o ktores z tych "
    "pozycji mu chodzilo.";

}  // namespace

bool TAIToolDataListViews::Execute(TAIToolArgs&, TAIToolResult& result, AnsiString& error) {
    IKontekstOperatoraPtr context = OperatorContext(error);
    if (!context) return false;
    TlkJSONlist* views = result.AddArrayField("views");
    for (int i = 0; i < Views().Count(); ++i) {
        const TAIDataView& view = Views().Views(i);
        if (!view.IsAccessible(context.get())) continue;
        auto item = TlkJSONobject::NewObject(false);
        AddText(*item, u"view", view.Code());
        AddText(*item, u"caption", view.Caption());
        AddText(*item, u"description", view.Description());
        AddText(*item, u"synonyms", view.Synonyms());
        views->AddObject(std::move(item));
    }
    return true;
}

bool TAIToolDataDescribeView::Execute(TAIToolArgs& base_args, TAIToolResult& result, AnsiString& error) {
    auto& args = static_cast<TAIToolDataDescribeViewArgs&>(base_args);
    IKontekstOperatoraPtr context;
    TAIDataView* view = CallView(args.View(), context, error);
    if (view == nullptr || !Prepare(*view, *context, error)) return false;

    result.SetParam("view", view->Code());
    TlkJSONlist* columns = result.AddArrayField("columns");
    TlkJSONlist* defaults = result.AddArrayField("defaultColumns");
    TlkJSONlist* not_selectable = result.AddArrayField("notSelectable");
    TlkJSONlist* not_filterable = result.AddArrayField("notFilterable");
    TlkJSONlist* not_sortable = result.AddArrayField("notSortable");
    TlkJSONlist* not_groupable = result.AddArrayField("notGroupable");
    for (int i = 0; i < view->ColumnCount(); ++i) {
        const TAIDataColumn& column = view->Columns(i);
        if (!column.IsAccessible(context.get())) continue;
        auto item = TlkJSONobject::NewObject(false);
        AddText(*item, u"column", column.key);
        AddText(*item, u"caption", column.caption);
        AnsiString description = column.description;
        std::unique_ptr<TlkJSONlist> allowed;
        if (!Trim(column.allowed_values).empty()) allowed = AllowedValues(column, description);
        AddText(*item, u"description", description);
        AddText(*item, u"dataType",
                column.binary ? AnsiString("binary") : AIDataKindName(AIDataKindOfType(column.field_type)));
        if (column.binary) item->AddBool(u"binary", true);
        if (column.max_length > 0) item->AddInt(u"maxLength", column.max_length);
        if (allowed) item->AddObject(u"allowedValues", std::move(allowed));
        if (column.allowed_ops != 0) {
            auto ops = TlkJSONlist::NewList();
            for (int op = 0; op < 16; ++op)
                if (column.allowed_ops & AIDataOpBit(op)) AddTextItem(*ops, AIDataOpName(op));
            item->AddObject(u"allowedOps", std::move(ops));
        }
        columns->AddObject(std::move(item));
        if (column.is_default && column.selectable) AddTextItem(*defaults, column.key);
        if (!column.selectable) AddTextItem(*not_selectable, column.key);
        if (!column.filterable) AddTextItem(*not_filterable, column.key);
        if (!column.sortable) AddTextItem(*not_sortable, column.key);
        if (!column.groupable) AddTextItem(*not_groupable, column.key);
    }
    result.SetParam("labelColumn", view->LabelColumn());
    return true;
}

bool TAIToolDataQueryView::Execute(TAIToolArgs& base_args, TAIToolResult& result, AnsiString& error) {
    auto& args = static_cast<TAIToolDataQueryViewArgs&>(base_args);
    IKontekstOperatoraPtr context;
    TAIDataView* view = CallView(args.View(), context, error);
    if (view == nullptr) return false;
    TQueryArgs query;
    if (!ReadQueryArgs(*ArgsObject(args), query, error)) return false;
    const int limit = ClampLimit(args.Limit(), 100, 10000);
    const int offset = std::max(args.Offset(), 0);
    const bool show_sql = ShowSQL(*context);
    std::unique_ptr<TAIDataCompiledQuery> compiled;
    std::vector<TStringList> rows;
    if (!CompileAndRun(*view, query, limit, offset, *context, show_sql, compiled, rows, error)) return false;

    // A search that found nothing on one identifying field tries the view's search column once.
    std::unique_ptr<TAIDataCompiledQuery> suggestion_query;
    std::vector<TStringList> suggestion;
    const TAIDataFilterNode* missed = rows.empty() ? SuggestibleFilter(query, *view) : nullptr;
    if (missed != nullptr) {
        std::vector<std::unique_ptr<TAIDataFilterNode>> broader;
        broader.push_back(TAIDataFilterNode::Create("SZUKAJ", aoContains));
        broader.back()->AddValue(missed->values[0]);
        AnsiString ignored;
        suggestion_query =
            view->CompileQuery(query.columns, broader, query.sort, limit, offset, *context, ignored, "", {}, {}, "");
        if (!suggestion_query || !AIDataExecQuery(*suggestion_query, suggestion, ignored)) suggestion.clear();
    }

    const bool aggregate_mode = !query.aggregates.empty();
    result.SetParam("count", static_cast<int32_t>(rows.size()));
    result.SetParam("truncated", Truncated(rows.size(), limit, aggregate_mode, query.columns.Count() > 0));
    result.SetParam("columnsMode", aggregate_mode ? "aggregate" : compiled->default_columns ? "default" : "explicit");
    if (!aggregate_mode && compiled->default_columns)
        result.SetParam(
            "columnsNote",
            AnsiString("Nie podałeś \"columns\", więc wiersze zawierają DOMYŚLNY zestaw kolumn tego widoku ("_w) +
                IntToStr(compiled->OutColumnCount()) + " z " + IntToStr(compiled->accessible_column_count) +
                AnsiString(
                    " dostępnych). Brak kolumny w wyniku NIE znaczy, że jest pusta - znaczy, że o nią nie prosiłeś. "
                    "Pełną listę pokaże data_describe_view; potrzebne kolumny dobierz, wymieniając je wprost w "
                    "\"columns\" (tylko te, których użyjesz)."_w));
    if (!aggregate_mode && !view->LabelColumn().empty()) result.SetParam("labelColumn", view->LabelColumn());
    if (!suggestion.empty()) {
        result.SetParam("searchSuggestionNote",
                        AnsiString(kSuggestionNoteHead) + missed->column + AnsiString(kSuggestionNoteTail));
        result.Result()->AddObject(u"searchSuggestion", RowList(suggestion, *suggestion_query, *view));
    }
    result.Result()->AddObject(u"rows", RowList(rows, *compiled, *view));
    if (show_sql) result.SetParam("sql", compiled->SQLWithValues());
    return true;
}

}  // namespace orvix
