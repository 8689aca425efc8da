// The prog domain: Python code in a single-use container without network. Declared with its full
// contract; its work comes with the process-runner part of the service.
#pragma once

#include "ai/tools/AIToolsCommon.h"

namespace orvix {

ORVIX_AI_TOOL_ARGS(TAIToolProgRunPyArgs);
ORVIX_AI_TOOL(TAIToolProgRunPy, TAIToolNotAvailable);

}  // namespace orvix
