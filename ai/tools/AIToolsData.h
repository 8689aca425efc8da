// The data-view tools whose work this build does not carry yet: the customer brief and the
// resource availability. Declared here with their codes, captions, risk levels and
// requirements. The tools that list, describe, query, save, export and check views live with the
// data views (ai/data/tools, ai/data/check) and are bound to their registry rows at start.
#pragma once

#include "ai/tools/AIToolsCommon.h"

namespace orvix {

ORVIX_AI_TOOL_ARGS(TAIToolBriefGetDataArgs);
ORVIX_AI_TOOL_ARGS(TAIToolResourceCheckAvailabilityArgs);

ORVIX_AI_TOOL(TAIToolBriefGetData, TAIToolNotAvailable);
ORVIX_AI_TOOL(TAIToolResourceCheckAvailability, TAIToolNotAvailable);

}  // namespace orvix
