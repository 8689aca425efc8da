// THTMLBuilder: HTML documents built element by element (scriptlib/html).

#include "scripting/Families.h"
#include "scriptlib/ReportHelper.h"

namespace orvix::scripting {

void RegisterHtmlBuilderFamily(script::Engine& e) { printouts::RegisterHTMLBuilderClass(e); }

}  // namespace orvix::scripting
