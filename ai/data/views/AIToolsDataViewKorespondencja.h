// The data views of correspondence: the correspondence journal, one row per event and contractor
// (korespondencja), and the operator's own internal messages (wiadomoschead).
#pragma once

#include <string_view>

#include "ai/data/AIDataView.h"

namespace orvix {

void RegisterKorespondencjaViews(TAIDataViewRegistry& registry);

// The row rule of wiadomoschead: the messages the operator sent or received, none without one.
AnsiString WiadomosciOperatoraWhere(int table, const IKontekstOperatora& context, std::string_view alias, int mode);

}  // namespace orvix
