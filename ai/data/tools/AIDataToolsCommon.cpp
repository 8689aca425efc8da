#include "ai/data/AIDataExec.h"
#include "ai/data/brief/AIToolsBrief.h"
#include "ai/data/check/AIToolsDataCheck.h"
#include "ai/data/tools/AIDataTools.h"
#include "ai/data/tools/AIDataToolsInternal.h"
#include "ai/tools/AIToolsAI.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variant.h"
#include "platform/rtl/Win1250.h"

namespace orvix {

void RegisterAIDataTools() {
    BindAIToolClass("data_list_views", ToolClassOf<TAIToolDataListViews>());
    BindAIToolClass("data_describe_view", ToolClassOf<TAIToolDataDescribeView>());
    BindAIToolClass("data_query_view", ToolClassOf<TAIToolDataQueryView>());
    BindAIToolClass("data_save_column", ToolClassOf<TAIToolDataSaveColumn>());
    BindAIToolClass("data_export_view", ToolClassOf<TAIToolDataExportView>());
    BindAIToolClass("data_check_views", ToolClassOf<TAIToolDataCheckViews>());
    BindAIToolClass("brief_get_data", ToolClassOf<TAIToolBriefGetData>());
    BindAIToolClass("resource_check_availability", ToolClassOf<TAIToolResourceCheckAvailability>());
}

IKontekstOperatoraPtr TAIDataTool::OperatorContext(AnsiString& error) const {
    if (IdOperatora() <= 0) {
        error = AnsiString("To narzędzie wymaga kontekstu operatora."_w);
        return nullptr;
    }
    try {
        return UtworzKontekstOperatora(IdOperatora());
    } catch (const std::exception& e) {
        error = ExceptionText(e);
        return nullptr;
    }
}

TAIDataView* TAIDataTool::CallView(const AnsiString& code, IKontekstOperatoraPtr& context, AnsiString& error) const {
    context = OperatorContext(error);
    if (!context) return nullptr;
    TAIDataView* view = registry_.FindView(code);
    if (view != nullptr && view->IsAccessible(context.get())) return view;
    error = "Nieznany widok \"" + code + "\".";
    return nullptr;
}

bool TAIDataTool::Prepare(TAIDataView& view, const IKontekstOperatora& context, AnsiString& error) {
    try {
        view.EnsurePrepared(context);
        return true;
    } catch (const std::exception& e) {
        error = ExceptionText(e);
        return false;
    }
}

namespace datatools {

namespace {

AnsiString ElementText(const TlkJSONbase* value) {
    if (value == nullptr) return {};
    switch (value->SelfType()) {
        case jsString:
            return WideToWin1250(static_cast<const TlkJSONstring*>(value)->Value());
        case jsBoolean:
            return static_cast<const TlkJSONboolean*>(value)->Value() ? "true" : "false";
        case jsNumber:
            return VarToStr(value->Value());
        default:
            return {};
    }
}

// An execution error with the SQL (when shown) or the hint that it is hidden.
AnsiString WithSQLOrHint(const AnsiString& error, const TAIDataCompiledQuery& query, bool show_sql) {
    if (show_sql) return error + "\r\nSQL: " + query.SQLWithValues();
    return error + AnsiString(
                       "\r\n(Kod SQL zapytania jest ukryty - włącz parametr \"Umieść kod SQL w odpowiedzi na "
                       "data_query_view\", żeby go zobaczyć.)"_w);
}

}  // namespace

bool ReadQueryArgs(const TlkJSONobject& args, TQueryArgs& query, AnsiString& error) {
    const TlkJSONbase* columns = args.FieldByName(u"columns");
    if (columns != nullptr && columns->SelfType() == jsList)
        for (int i = 0; i < columns->Count(); ++i) query.columns.Add(ElementText(columns->Child(i)));
    return AIDataReadFilters(&args, query.filters, error) && AIDataReadAggregates(&args, query.aggregates, error) &&
           AIDataReadHaving(&args, query.having, error) && AIDataReadSort(&args, query.sort, error);
}

bool ShowSQL(const IKontekstOperatora& context) { return context.GetParam("C_KNF_AI_DATA_SHOWSQL").AsBoolean(); }

bool CompileAndRun(TAIDataView& view, const TQueryArgs& query, int limit, int offset, const IKontekstOperatora& context,
                   bool show_sql, std::unique_ptr<TAIDataCompiledQuery>& compiled, std::vector<TStringList>& rows,
                   AnsiString& error) {
    compiled = view.CompileQuery(query.columns, query.filters, query.sort, limit, offset, context, error, "",
                                 query.aggregates, query.having, "");
    if (!compiled) return false;
    // The rows stay in memory until the answer is built; growing the list would copy them again.
    rows.reserve(static_cast<size_t>(limit));
    if (AIDataExecQuery(*compiled, rows, error)) return true;
    error = WithSQLOrHint(error, *compiled, show_sql);
    return false;
}

bool Truncated(size_t row_count, int limit, bool aggregate_mode, bool grouped) {
    if (row_count < static_cast<size_t>(limit)) return false;
    return !aggregate_mode || grouped;
}

std::unique_ptr<TlkJSONbase> TypedValue(std::string_view text, int field_type) {
    switch (AIDataKindOfType(field_type)) {
        case kKindInteger: {
            if (text.empty()) return std::make_unique<TlkJSONnull>();
            int64_t number = 0;
            if (!TryStrToInt64(TrimView(text), number)) number = 0;
            return std::make_unique<TlkJSONnumber>(static_cast<double>(number));
        }
        case kKindNumber: {
            if (text.empty()) return std::make_unique<TlkJSONnull>();
            TFormatSettings settings = FormatSettings();
            settings.DecimalSeparator = '.';
            double number = 0;
            if (!TryStrToFloat(StringReplace(Trim(text), ",", ".", rfReplaceAll), number, settings)) number = 0;
            return std::make_unique<TlkJSONnumber>(number);
        }
        case kKindBoolean: {
            std::string_view trimmed = TrimView(text);
            return std::make_unique<TlkJSONboolean>(trimmed == "1" || UpperCase(trimmed) == "TRUE");
        }
        default:
            if (text.empty()) return std::make_unique<TlkJSONnull>();
            return std::make_unique<TlkJSONstring>(Win1250ToWide(text));
    }
}

}  // namespace datatools

}  // namespace orvix
