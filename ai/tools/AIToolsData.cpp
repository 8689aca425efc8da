#include "ai/tools/AIToolsData.h"

namespace orvix {

// The arguments of these tools are declared with their work; until then any object passes.
#define ORVIX_AI_DATA_TOOL(Name, code, caption, risk, args, work_dir)                                       \
    Name::Name() { Init(code, caption, caption, risk, args, nullptr, false, kRequiresOperator, work_dir); } \
    void Name::DefineArgs(TJSONSchema&) {}

ORVIX_AI_DATA_TOOL(TAIToolBriefGetData, "brief_get_data", "Dane do podsumowania kartoteki", 2,
                   ArgsClassOf<TAIToolBriefGetDataArgs>(), false)
ORVIX_AI_DATA_TOOL(TAIToolResourceCheckAvailability, "resource_check_availability", "Sprawdź dostępność zasobów"_wa, 1,
                   ArgsClassOf<TAIToolResourceCheckAvailabilityArgs>(), false)

#undef ORVIX_AI_DATA_TOOL

}  // namespace orvix
