// The data views of the document register (dokumenty: every version of a document kept in binders)
// and of attachments of any CRM object (zalaczniki), both with a file column for data_save_column
// and row rules of their own.
#pragma once

#include <string_view>

#include "ai/data/AIDataView.h"

namespace orvix {

void RegisterDokumentyViews(TAIDataViewRegistry& registry);

// Row rules (table id, context, alias, mode); the mode goes on unchanged to the per-table rules.
AnsiString DokumentyPermissionWhere(int table_id, const IKontekstOperatora& context, std::string_view alias, int mode);
AnsiString ZalacznikiPermissionWhere(int table_id, const IKontekstOperatora& context, std::string_view alias, int mode);
// The attachment (alias) hangs on a parent of one kind (field, its table and table id, key field,
// alias of the parent in the subquery, extra condition) that the operator may see.
AnsiString ZalacznikiParentRule(std::string_view alias, std::string_view field, std::string_view table, int table_id,
                                std::string_view key, std::string_view parent_alias, std::string_view extra,
                                const IKontekstOperatora& context, int mode);
void PrepareDokumentyView(TAIDataView& view, const IKontekstOperatora& context);
void PrepareZalacznikiView(TAIDataView& view, const IKontekstOperatora& context);

}  // namespace orvix
