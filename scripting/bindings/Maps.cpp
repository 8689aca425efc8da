// TLeafletMap and TLeafletMap2: map pages with markers, shapes, routes and layers (printouts/maps).

#include "printouts/ReportHelper.h"
#include "scripting/Families.h"

namespace orvix::scripting {

void RegisterMapFamily(script::Engine& e) { printouts::RegisterLeafletMapClasses(e); }

}  // namespace orvix::scripting
