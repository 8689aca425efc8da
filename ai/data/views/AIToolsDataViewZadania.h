// The data views of the task register: tasks (zadania), the work registered on them
// (zadaniaprace), their goods lines (zadaniatowary) and the operator's own notes (notatki).
#pragma once

#include <string_view>

#include "ai/data/AIDataView.h"

namespace orvix {

void RegisterZadaniaViews(TAIDataViewRegistry& registry);

// The row rule of notatki: the operator's own notes, none without an operator.
AnsiString NotatkiOperatoraWhere(int table, const IKontekstOperatora& context, std::string_view alias, int mode);

}  // namespace orvix
