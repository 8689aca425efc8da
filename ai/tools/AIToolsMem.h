// The mem domain: the operator's lasting memory (AIMEM). Declared with the full contracts; the
// work comes with the memory part of the service.
#pragma once

#include "ai/tools/AIToolsCommon.h"

namespace orvix {

ORVIX_AI_TOOL_ARGS(TAIToolMemCreateContentArgs);
ORVIX_AI_TOOL_ARGS(TAIToolMemUpdateContentArgs);
ORVIX_AI_TOOL_ARGS(TAIToolMemDeleteContentArgs);

ORVIX_AI_TOOL(TAIToolMemCreateContent, TAIToolNotAvailable);
ORVIX_AI_TOOL(TAIToolMemUpdateContent, TAIToolNotAvailable);
ORVIX_AI_TOOL(TAIToolMemDeleteContent, TAIToolNotAvailable);

}  // namespace orvix
