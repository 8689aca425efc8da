// THTMLBuilder: HTML documents built element by element (printouts/html).

#include "printouts/ReportHelper.h"
#include "scripting/Families.h"

namespace orvix::scripting {

void RegisterHtmlBuilderFamily(script::Engine& e) { printouts::RegisterHTMLBuilderClass(e); }

}  // namespace orvix::scripting
