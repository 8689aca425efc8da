// The compact style the view units are written in: one call per column with a five-letter flag
// string, the search column SZUKAJ, the text cut of long columns, the name-presentation columns,
// the record link, and the shared column blocks (document contractor, project stage).
#pragma once

#include <string_view>
#include <vector>

#include "ai/data/AIDataView.h"

namespace orvix {

// One column in the compact style; a field left out is empty (no right, no normalizing function,
// no SQL of its own, any operator).
struct AIDataColDef {
    std::string_view key;
    int type = 0;  // ft::k...
    int32_t max_length = 0;
    std::string_view aliases;
    // "SWOGD": an upper-case letter in its own position switches selectable, filterable, sortable,
    // groupable, default on.
    std::string_view flags;
    std::string_view requires_right;
    std::string_view char_case;  // "AA" upper, "aa" lower, anything else as given
    std::string_view normalize_func;
    std::string_view sql;
    std::string_view caption;
    std::string_view description;
    std::string_view allowed_values;
    TAIDataOpSet allowed_ops = 0;
};

TAIDataColumn& AddCol(TAIDataView& view, const AIDataColDef& column);
void AddSearchCol(TAIDataView& view, const std::vector<std::string_view>& keys, std::string_view char_case);

// The text-length setting of the context, 50..4000 (500 when not a number).
int AIDataTextMax(const IKontekstOperatora& context);
AnsiString AIDataTextCutSQL(std::string_view sql, int length, bool via_utf8);
void AIDataCutTextColumn(TAIDataView& view, const IKontekstOperatora& context, std::string_view key, bool via_utf8,
                         std::string_view description, std::string_view sql);

void AddKontrahentNameCol(TAIDataView& view, std::string_view key, std::string_view alias, std::string_view flags,
                          std::string_view caption, std::string_view description);
void AddTowarNameCol(TAIDataView& view, std::string_view key, std::string_view alias, std::string_view flags,
                     std::string_view caption, std::string_view description);
// The name-presentation step every view runs before its own preparation.
void AIDataPrepareNames(TAIDataView& view, const IKontekstOperatora& context);

// Document-contractor block on document alias a; recipient_column empty when none.
void AddKontrahentTables(TAIDataView& view, std::string_view a, std::string_view recipient_column);
void AddKontrahentCols(TAIDataView& view, std::string_view a, std::string_view recipient_column);
// Project-stage block.
void AddEtapTables(TAIDataView& view, std::string_view a);
void AddEtapCols(TAIDataView& view, std::string_view a);
void AddProjektCols(TAIDataView& view);
void AIDataPrepareEtapColumn(TAIDataView& view, const IKontekstOperatora& context);
AnsiString AIDataValidDateSQL(std::string_view sql);

}  // namespace orvix
