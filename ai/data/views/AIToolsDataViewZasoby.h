// The data views of bookable resources: the resource register (zasoby), reservation headers
// (zasobyrezerwacje) and one resource booked in one reservation with its collision state
// (zasobyrezerwacjedetail).
#pragma once

#include "ai/data/AIDataView.h"

namespace orvix {

void RegisterZasobyViews(TAIDataViewRegistry& registry);

}  // namespace orvix
