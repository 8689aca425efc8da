// The data view of the documents exchanged with KSeF, the national e-invoicing system (ksef), with
// the stored XML, PDF and HTML files as binary columns.
#pragma once

#include "ai/data/AIDataView.h"

namespace orvix {

void RegisterKSeFViews(TAIDataViewRegistry& registry);

}  // namespace orvix
