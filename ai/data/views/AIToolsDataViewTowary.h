// The data views of the goods register: goods with prices and the firm-wide stock (towary) and the
// stock per warehouse (stanymag).
#pragma once

#include "ai/data/AIDataView.h"

namespace orvix {

void RegisterTowaryViews(TAIDataViewRegistry& registry);

}  // namespace orvix
