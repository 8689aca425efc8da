// The kb domain: the knowledge bases (AIKB, AIKBHEAD, AIKBDETAIL). Declared with the full
// contracts; the work comes with the knowledge-base part of the service.
#pragma once

#include "ai/tools/AIToolsCommon.h"

namespace orvix {

ORVIX_AI_TOOL_ARGS(TAIToolKbListTopicsArgs);
ORVIX_AI_TOOL_ARGS(TAIToolKbSearchTopicsArgs);
ORVIX_AI_TOOL_ARGS(TAIToolKbReadTopicsArgs);

ORVIX_AI_TOOL(TAIToolKbListTopics, TAIToolNotAvailable);
ORVIX_AI_TOOL(TAIToolKbSearchTopics, TAIToolNotAvailable);
ORVIX_AI_TOOL(TAIToolKbReadTopics, TAIToolNotAvailable);

}  // namespace orvix
