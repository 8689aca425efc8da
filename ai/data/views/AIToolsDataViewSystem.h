// The data views of the CRM's system tables: program connections (polaczenia), operator sessions
// (sesje), the operator register (operator) and this service's own tasks, schedules and log
// (zwzadania, zwharmonogramy, zwlog).
#pragma once

#include <string_view>

#include "ai/data/AIDataView.h"

namespace orvix {

void RegisterSystemViews(TAIDataViewRegistry& registry);

// Row rule of the operator register: none without an operator, all with a2, else his own row.
AnsiString OperatorPermissionWhere(int table_id, const IKontekstOperatora& context, std::string_view alias, int mode);
void PrepareZwlogView(TAIDataView& view, const IKontekstOperatora& context);

}  // namespace orvix
