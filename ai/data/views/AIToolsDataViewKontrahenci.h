// The data views of the customer register: contact persons (kontakty), contractors (kontrahenci)
// and the goods assigned to a contractor with individual terms (kontrahenttowary).
#pragma once

#include "ai/data/AIDataView.h"

namespace orvix {

void RegisterKontrahenciViews(TAIDataViewRegistry& registry);

}  // namespace orvix
