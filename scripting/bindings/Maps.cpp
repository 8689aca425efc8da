// TLeafletMap and TLeafletMap2: map pages with markers, shapes, routes and layers (scriptlib/maps).

#include "scripting/Families.h"
#include "scriptlib/ReportHelper.h"

namespace orvix::scripting {

void RegisterMapFamily(script::Engine& e) { printouts::RegisterLeafletMapClasses(e); }

}  // namespace orvix::scripting
