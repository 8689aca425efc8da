// What the data tools share inside their library: the reading of the query arguments and their
// schema declarations (data_query_view and data_export_view take the same ones), the SQL display
// switch, the typing of values for the model and the "truncated" rule.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "ai/data/AIDataQuery.h"
#include "json/JSONSchema.h"
#include "json/uLkJSON.h"
#include "platform/rtl/Classes.h"
#include "service/config/KontekstOperatoraU.h"

namespace orvix::datatools {

// The data kinds of AIDataKindOfType the tools type values by.
inline constexpr int kKindInteger = 1, kKindNumber = 2, kKindBoolean = 3;

// The query of one call, read in the order columns, filters, aggregates, having, sort.
struct TQueryArgs {
    TStringList columns;
    std::vector<std::unique_ptr<TAIDataFilterNode>> filters;
    std::vector<TAIDataAggItem> aggregates;
    std::vector<TAIDataHavingItem> having;
    std::vector<TAIDataSortItem> sort;
};
// False with the first error text of the reader.
bool ReadQueryArgs(const TlkJSONobject& args, TQueryArgs& query, AnsiString& error);

// The "view" argument: required, one of the registry's codes.
void DefineViewArg(TJSONSchema& schema, const AnsiString& view_codes);
// "filters", "aggregates", "having" and "sort", every level closed to undeclared properties.
void DefineQueryArgs(TJSONSchema& schema, const AnsiString& view_codes);

// The context's C_KNF_AI_DATA_SHOWSQL, read on every call.
bool ShowSQL(const IKontekstOperatora& context);

// Compiles the query for the view and runs it: false with the compiler's text as it is, or with the
// executor's text and the SQL (when shown) or the hint that it is hidden.
bool CompileAndRun(TAIDataView& view, const TQueryArgs& query, int limit, int offset, const IKontekstOperatora& context,
                   bool show_sql, std::unique_ptr<TAIDataCompiledQuery>& compiled, std::vector<TStringList>& rows,
                   AnsiString& error);

// A limit below 1 (or none) gives the default, one above the maximum the maximum.
inline int ClampLimit(int limit, int default_limit, int maximum) {
    return limit < 1 ? default_limit : limit > maximum ? maximum : limit;
}

// More rows may exist: as many came back as the limit, in row mode or with grouping columns.
bool Truncated(size_t row_count, int limit, bool aggregate_mode, bool grouped);

// A value for the model by its field type: integer kinds as integers (0 when no number), number
// kinds with "," read as "." (0 when no number), the boolean kind true for "1" and "TRUE", the
// rest as text; an empty text is null.
std::unique_ptr<TlkJSONbase> TypedValue(std::string_view text, int field_type);

}  // namespace orvix::datatools
