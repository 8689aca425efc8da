// The data views of sales plans and commissions: plans with their stored results (plany), the items
// of their results (planypozycje), their additional conditions and multipliers (planywagi) and the
// thresholds of the basic multipliers (planymnozniki).
#pragma once

#include "ai/data/AIDataView.h"

namespace orvix {

void RegisterPlanyViews(TAIDataViewRegistry& registry);

}  // namespace orvix
