// The structured query the model sends instead of SQL: its objects, the reader that turns the
// JSON arguments of the data tools into them (with the error texts addressed to the model), and
// the compiled form (one Firebird SELECT with named parameters, plus a display form for people).
// The compiler itself is TAIDataView::CompileQuery.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ai/data/AIDataView.h"
#include "json/uLkJSON.h"
#include "platform/rtl/Classes.h"

namespace orvix {

struct TAIDataFilterNode {
    enum Kind { kCondition = 0, kGroup = 1 };
    int kind = kCondition;
    AnsiString column;
    int op = aoEq;
    TStringList values;
    bool is_or = false;
    std::vector<std::unique_ptr<TAIDataFilterNode>> children;
    bool is_relation = false;
    AnsiString view;
    AnsiString on;
    std::vector<std::unique_ptr<TAIDataFilterNode>> sub_filters;

    static std::unique_ptr<TAIDataFilterNode> Create(std::string_view column, int op);
    static std::unique_ptr<TAIDataFilterNode> CreateGroup(bool is_or);
    static std::unique_ptr<TAIDataFilterNode> CreateRelation(std::string_view column, int op, std::string_view view,
                                                             std::string_view on);
    void AddValue(std::string_view value) { values.Add(value); }
    void AddChild(std::unique_ptr<TAIDataFilterNode> child) { children.push_back(std::move(child)); }
    void AddSubFilter(std::unique_ptr<TAIDataFilterNode> sub) { sub_filters.push_back(std::move(sub)); }
};

struct TAIDataSortItem {
    AnsiString name;
    bool is_alias = false;
    bool descending = false;
};

struct TAIDataAggItem {
    int func = agCount;
    AnsiString column;
    bool distinct = false;
    AnsiString alias;
};

struct TAIDataHavingItem {
    AnsiString alias;
    int op = aoEq;
    TStringList values;
};

struct TAIDataParam {
    AnsiString name;  // without the colon
    AnsiString value;
    int field_type = 0;
};

struct TAIDataOutColumn {
    AnsiString name;
    int field_type = 0;
    bool aggregate = false;
    int func = 0;
};

class TAIDataCompiledQuery {
public:
    AnsiString sql;
    AnsiString display_sql;
    std::vector<TAIDataParam> params;
    std::vector<TAIDataOutColumn> out_columns;
    bool default_columns = false;
    int accessible_column_count = 0;

    int OutColumnCount() const { return static_cast<int>(out_columns.size()); }
    // The output column at a position (0 to OutColumnCount() - 1); std::out_of_range outside.
    const TAIDataOutColumn& OutColumns(int index) const { return out_columns.at(static_cast<std::size_t>(index)); }
    const TAIDataOutColumn* FindOutColumn(std::string_view name) const;
    // The display SQL with literal values in place of the parameters.
    AnsiString SQLWithValues() const;
};

// The reader: each step reads its array ("filters", "aggregates", "having", "sort") from the
// tool's arguments, appends to the list and answers false with one error text at the first fault.
bool AIDataReadFilters(const TlkJSONbase* args, std::vector<std::unique_ptr<TAIDataFilterNode>>& filters,
                       AnsiString& error);
bool AIDataReadAggregates(const TlkJSONbase* args, std::vector<TAIDataAggItem>& aggregates, AnsiString& error);
bool AIDataReadHaving(const TlkJSONbase* args, std::vector<TAIDataHavingItem>& having, AnsiString& error);
bool AIDataReadSort(const TlkJSONbase* args, std::vector<TAIDataSortItem>& sort, AnsiString& error);

// The identifier form of a text: ASCII capitals, digits and "_", a letter first, at most 31.
AnsiString AIDataSanitizeName(std::string_view text);
// The trimmed, upper-cased text is a reserved word of Firebird's SQL.
bool AIDataIsReservedWord(std::string_view text);

}  // namespace orvix
